/*
 * Draws the motion field: the input and the pair's current target are read, the other target is
 * written, then the pair flips so the result becomes current.
 */
#include "framework/passes/MotionPass.h"

#include <cmath>

#include "framework/passes/PassShaders.h"

bool MotionPass::Compile() { return fxpass::CompileFramework(program, embedded::Motion_glsl); }

void MotionPass::Run(const ffglex::ScreenQuad& quad, TargetPair& motionPair, WarmUp& warmUp, GLuint input, float maxU,
                     float maxV, float sensitivity, float decay, float frameDt) {
    // The trail's hold is given per 1/60 s; NaN counts as no trail.
    const float d = decay > 0.0f ? (decay < 0.999f ? decay : 0.999f) : 0.0f;
    // Turns the hold per 1/60 s into this frame's hold: d 0.9 at frameDt 1/30 gives 0.9^2 = 0.81.
    const float decayPerFrame = std::pow(d, 60.0f * frameDt);
    const float warm = warmUp.Take();
    const ffglex::RenderTarget& target = motionPair.Other();
    fxpass::DrawPass(program, target, quad,
                     {{0, input, "inputTexture"}, {1, motionPair.Current().GetTexture(), "prevTex"}},
                     [&](ffglex::ShaderProgram& p) {
                         p.SetVec2("maxUV", maxU, maxV);
                         // One texel of the written target, not of the input.
                         p.SetVec2("fieldTexel", 1.0f / static_cast<float>(target.GetWidth()),
                                   1.0f / static_cast<float>(target.GetHeight()));
                         p.SetFloat("sens", sensitivity);
                         p.SetFloat("decay", decayPerFrame);
                         p.SetFloat("warm", warm);
                     });
    motionPair.Flip();
}
