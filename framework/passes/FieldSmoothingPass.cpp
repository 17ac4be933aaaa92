/*
 * Eases this frame's raw mask field in against the current field of fieldPair, draws the result
 * into the pair's other target, then flips the pair so that result is the current mask field from
 * here on.
 */
#include "framework/passes/FieldSmoothingPass.h"

#include "framework/passes/PassShaders.h"

bool FieldSmoothingPass::Compile() { return fxpass::CompileFramework(program, embedded::FieldSmoothing_glsl); }

void FieldSmoothingPass::Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& fieldRaw,
                             TargetPair& fieldPair, WarmUp& warmUp, float edgeSmooth, float edgeHold) {
    // The smallest share of the new value: with smoothing on, edgeHold 0.7 gives 0.3; with
    // edgeSmooth at or below 0.001 it is 1 whatever edgeHold holds.
    const float amin = edgeSmooth > 0.001f ? 1.0f - edgeHold : 1.0f;
    const float warm = warmUp.Take();
    fxpass::DrawPass(program, fieldPair.Other(), quad,
                     {{0, fieldRaw.GetTexture(), "curTex"}, {1, fieldPair.Current().GetTexture(), "prevTex"}},
                     [&](ffglex::ShaderProgram& p) {
                         p.SetFloat("amin", amin);
                         p.SetFloat("warm", warm);
                     });
    // Flipping only after the draw keeps prevTex and the written target apart within the draw.
    fieldPair.Flip();
}
