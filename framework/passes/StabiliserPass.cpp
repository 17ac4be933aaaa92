/*
 * Compiles the stabiliser with and without FX_INPUT_SCALED. Each frame it draws the host input
 * against stabPair's current target into the other target, then flips the pair.
 */
#include "framework/passes/StabiliserPass.h"

#include "embedded/vyrfx.h"
#include "framework/TextureUnits.h"

bool StabiliserPass::Compile() {
    for (const bool scaled : {false, true})
        if (!fxpass::CompileWithHandles<fxpass::SmoothingUniforms>(
                programs[scaled], embedded::Stabiliser_glsl, scaled ? "#define FX_INPUT_SCALED\n" : "", "inputTexture"))
            return false;
    return true;
}

void StabiliserPass::Release() {
    for (ffglex::ShaderProgram& program : programs)
        program.Release();
}

void StabiliserPass::Run(const ffglex::ScreenQuad& quad, TargetPair& stabPair, WarmUp& warmUp, GLuint hostInput,
                         float edgeHold, bool inputScaled) {
    const float warm = warmUp.Take();
    // inputScaled picks the variant: false reads texel for texel, true reads through the filter.
    fxpass::DrawPass(programs[inputScaled], stabPair.Other(), quad,
                     {{vyrfx::kSourceUnit, hostInput}, {vyrfx::kPreviousUnit, stabPair.Current().GetTexture()}},
                     [&](ffglex::ShaderProgram& p) {
                         const fxpass::SmoothingUniforms& u = p.Handles<fxpass::SmoothingUniforms>("inputTexture");
                         // Unlike the field smoothing pass, this has no off switch: edgeHold 0.25
                         // gives amin 0.75, and edgeHold 0 takes the new alpha whole.
                         u.amin.SetFloat(1.0f - edgeHold);
                         u.warm.SetFloat(warm);
                     });
    stabPair.Flip();
}
