/*
 * Each frame Run switches the stabiliser and reveal on or off from the wanted flags and restarts
 * their warm-ups on switch-on or resize. It ensures both target pairs at the stabiliser size and
 * runs the stabiliser, then runs the reveal, which reads the stabiliser's pair. It returns the
 * stabilised texture or the host's input. Release clears both active flags, so the next Run starts
 * both memories afresh.
 */
#include "framework/StabiliserStage.h"

#include <algorithm>
#include <cmath>

#include "framework/FrameClock.h"
#include "framework/MemorySizes.h"

bool StabiliserStage::Compile(bool withReveal) {
    // The reveal's compile result is ignored; Run checks IsReady instead.
    if (!stabiliserPass.Compile())
        return false;
    if (withReveal)
        motionRevealPass.Compile();
    return true;
}

void StabiliserStage::Release() {
    stabiliserPass.Release();
    motionRevealPass.Release();
    stabPair.Release();
    revealPair.Release();
    stabActive = revealActive = false;
}

GLuint StabiliserStage::Run(const ffglex::ScreenQuad& quad, const Params& params) {
    using ffglex::Ensured;
    if (!params.stabiliserWanted && !params.revealWanted) {
        stabActive = revealActive = false;
        return params.hostInput;
    }
    // Switched back on: a fresh start, no blend with a stale picture.
    if (!stabActive) {
        stabWarmUp.Restart();
        revealWarmUp.Restart();
    }
    // The reveal switching on alone restarts only its own warm-up, and the stabiliser's memory
    // carries on.
    if (params.revealWanted && !revealActive)
        revealWarmUp.Restart();
    stabActive = true;
    revealActive = params.revealWanted;

    const auto [width, height] = vyrfx::StabiliserSize(params.hardwareWidth, params.hardwareHeight, params.renderScale,
                                                       params.renderWidth, params.renderHeight);
    const Ensured stabiliser = stabPair.Ensure(width, height, GL_RGBA8, true);
    if (stabiliser != Ensured::Kept) {
        // A new size: the reveal is made again at it below, and both memories start afresh.
        revealPair.Release();
        stabWarmUp.Restart();
        revealWarmUp.Restart();
        if (stabiliser == Ensured::Failed)
            return params.hostInput;
    }

    bool revealRuns = false;
    if (params.revealWanted && motionRevealPass.IsReady()) {
        if (revealPair.Ensure(width, height, GL_RGBA8, true) == Ensured::Created)
            revealWarmUp.Restart();
        revealRuns = revealPair.Exists();
    }

    // Example: a 1920x1080 host texture stabilised at 960x540 makes this true, and the pass is
    // told its input is scaled.
    const bool inputScaled = static_cast<std::uint32_t>(width) != params.hardwareWidth ||
                             static_cast<std::uint32_t>(height) != params.hardwareHeight;
    // A NaN edge hold is passed as 0.
    stabiliserPass.Run(quad, stabPair, stabWarmUp, params.hostInput, std::isnan(params.edgeHold) ? 0.0f : params.edgeHold,
                       inputScaled);
    if (revealRuns) {
        // std::clamp passes a NaN through unchanged, which is why the NaN test comes at the
        // HoldOverFrame call.
        const float decay = std::clamp(params.revealDecay, 0.0f, 0.999f);
        // While the stabiliser's warm-up counter is non-zero, warm is 0 whatever the reveal's own
        // warm-up returns.
        const float stabiliserWarm = stabWarmUp.counter == 0 ? 1.0f : 0.0f;
        const float warm = std::min(revealWarmUp.Take(), stabiliserWarm);
        MotionRevealPass::Params reveal;
        reveal.warm = warm;
        reveal.sensitivity = params.revealSens;
        reveal.decayPerFrame = HoldOverFrame(std::isnan(decay) ? 0.0f : decay, params.frameDt);
        motionRevealPass.Run(quad, revealPair, stabPair, reveal);
    }
    // With or without the reveal, the stabilised texture is the frame input.
    return stabPair.Current().GetTexture();
}
