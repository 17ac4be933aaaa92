#include "framework/passes/MotionRevealPass.h"

#include "embedded/vyrfx.h"

bool MotionRevealPass::Compile() { return fxpass::CompileFramework(program, embedded::MotionReveal_glsl); }

void MotionRevealPass::Run(const ffglex::ScreenQuad& quad, TargetPair& revealPair, TargetPair& stabPair, float warm,
                           float sensitivity, float decayPerFrame) {
    const ffglex::RenderTarget& target = revealPair.Other();
    fxpass::DrawPass(program, target, quad,
                     {{0, stabPair.Current().GetTexture(), "curTex"},
                      {1, stabPair.Other().GetTexture(), "prevTex"},
                      {2, revealPair.Current().GetTexture(), "histTex"}},
                     [&](ffglex::ShaderProgram& p) {
                         p.SetVec2("texel", 1.0f / static_cast<float>(target.GetWidth()),
                                   1.0f / static_cast<float>(target.GetHeight()));
                         p.SetFloat("thr", 0.14f - 0.11f * sensitivity);
                         p.SetFloat("decay", decayPerFrame);
                         p.SetFloat("warm", warm);
                     });
    revealPair.Flip();
}
