/*
 * Compares the two latest stabilised frames, reading stabPair's current as this frame and its
 * other as the previous, together with revealPair's current trail. It draws into revealPair's
 * other target and flips it. stabPair must already have flipped this frame.
 */
#include "framework/passes/MotionRevealPass.h"

#include "embedded/vyrfx.h"
#include "framework/TextureUnits.h"

namespace {

struct RevealUniforms {
    ffglex::Uniform thr, decay, warm;
    void Resolve(ffglex::UniformResolver& r) {
        r.Sampler("curTex", vyrfx::kSourceUnit);
        r.Sampler("prevTex", vyrfx::kPreviousUnit);
        r.Sampler("histTex", vyrfx::kRevealHistoryUnit);
        thr = r.Required("thr");
        decay = r.Required("decay");
        warm = r.Required("warm");
    }
};

}  // namespace

bool MotionRevealPass::Compile() {
    return fxpass::CompileWithHandles<RevealUniforms>(program, embedded::MotionReveal_glsl, "");
}

void MotionRevealPass::Run(const ffglex::ScreenQuad& quad, TargetPair& revealPair, TargetPair& stabPair,
                           const Params& params) {
    const ffglex::RenderTarget& target = revealPair.Other();
    fxpass::DrawPass(program, target, quad,
                     {{vyrfx::kSourceUnit, stabPair.Current().GetTexture()},
                      {vyrfx::kPreviousUnit, stabPair.Other().GetTexture()},
                      {vyrfx::kRevealHistoryUnit, revealPair.Current().GetTexture()}},
                     [&](ffglex::ShaderProgram& p) {
                         // The handles were resolved at Compile, so this lookup takes no
                         // arguments.
                         const RevealUniforms& u = p.Handles<RevealUniforms>();
                         // The threshold falls as sensitivity rises: 0 gives 0.14, 0.5 gives
                         // 0.085, and 1 gives 0.03.
                         u.thr.SetFloat(0.14f - 0.11f * params.sensitivity);
                         u.decay.SetFloat(params.decayPerFrame);
                         u.warm.SetFloat(params.warm);
                     });
    // The flip makes the new trail current, so the next frame reads it as histTex.
    revealPair.Flip();
}
