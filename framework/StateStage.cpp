/*
 * Each frame Run ensures the half-float state pair at the viewport size times the scale and
 * derives the step time from host time. It clears both targets when the state starts afresh. It
 * then runs the effect's state program once per iteration: each run reads the current target and
 * draws into the other before the pair flips. SendUniforms gives any program that reads the state
 * its texel size and step.
 */
#include "framework/StateStage.h"

#include <algorithm>
#include <cmath>

#include "framework/FrameClock.h"
#include "framework/MemorySizes.h"
#include "framework/TextureUnits.h"

void StateStage::Release() {
    program.Release();
    statePair.Release();
    // A negative last time means none, so the next Run resets.
    stateLast = -1.0;
}

void StateStage::Run(const ffglex::ScreenQuad& quad, const EffectInputs& inputs, ffglqs::Plugin& effect,
                     const Params& params) {
    const auto [width, height] = vyrfx::ScaledMemorySize(params.viewportWidth, params.viewportHeight, settings.scale);
    // New targets are cleared by the reset below.
    const bool fresh = statePair.Ensure(width, height, GL_RGBA16F, false) == ffglex::Ensured::Created;

    const double now = params.now;
    const double step = now - stateLast;
    // A reset happens on the first run, when time goes backwards, on a gap over one second, on new
    // targets, or on NaN. Example: last 10.0 and now 11.5 give a step of 1.5, so the targets are
    // cleared and the step is 1/60.
    if (stateLast < 0.0 || now < stateLast || step > 1.0 || fresh || std::isnan(step)) {
        stateDt = 1.0f / 60.0f;
        if (statePair.Exists()) {
            fxpass::ClearTarget(statePair.targets[0]);
            fxpass::ClearTarget(statePair.targets[1]);
        }
    } else {
        stateDt = ClampedFrameStep(step);
    }
    stateLast = now;
    // Time is recorded even without a pair; the pair's later creation then triggers a reset.
    if (!statePair.Exists())
        return;

    const vyrfx::EffectUniforms& uniforms = vyrfx::EffectUniformsOf(program.Get());
    for (int iteration = 0; iteration < settings.iterations; ++iteration) {
        fxpass::TextureSet textures;
        inputs.AddTextures(textures, true);
        // Iteration n reads what iteration n-1 drew into Other, because Flip swaps the pair after
        // each draw.
        textures.Add({vyrfx::kStateUnit, statePair.Current().GetTexture()});
        fxpass::DrawPass(program.Get(), statePair.Other(), quad, textures, [&](ffglex::ShaderProgram& p) {
            uniforms.stateIter.SetInt(iteration);
            effect.SendDefaultUniforms(p);
            effect.SendParams(p);
            uniforms.resolution.SetVec2(static_cast<float>(params.viewportWidth),
                                        static_cast<float>(params.viewportHeight));
            inputs.SendUniforms(uniforms);
            SendUniforms(uniforms);
        });
        statePair.Flip();
    }
}

void StateStage::SendUniforms(const vyrfx::EffectUniforms& uniforms) const {
    // One over the width and height of target 0; for example, 1000 pixels gives 0.001.
    uniforms.stateTexel.SetVec2(1.0f / static_cast<float>(statePair.targets[0].GetWidth()),
                                1.0f / static_cast<float>(statePair.targets[0].GetHeight()));
    uniforms.stateDt.SetFloat(stateDt);
}
