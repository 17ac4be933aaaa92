// The frame memories besides the fields: alpha stabiliser and motion reveal (section "stab"),
// past frames ("hist"), the effect's pre-pass ("pre") and its state ("state").
#include <algorithm>
#include <cmath>

#include "ffglex/ScopedBindings.h"
#include "framework/FXBase.h"
#include "framework/MemorySizes.h"
#include "framework/TextureUnits.h"

namespace {

// Drops both targets and makes them again at this size and format. It returns true only when both
// exist. On any failure it releases both, so a half-made pair is never left, and the pair's index
// is not touched.
bool RecreatePair(TargetPair& pair, int width, int height, GLenum format) {
    pair.Release();
    if (pair.targets[0].Create(width, height, format) && pair.targets[1].Create(width, height, format)) {
        // New targets start transparent: a memory's first frames never read undefined contents.
        fxpass::ClearTarget(pair.targets[0]);
        fxpass::ClearTarget(pair.targets[1]);
        return true;
    }
    pair.Release();
    return false;
}

}  // namespace

// Returns the texture the later sections read as the frame's input. That is the host's texture
// when neither the stabiliser nor the reveal is wanted or the stabiliser pair can't be made, else
// the stabiliser's current target.
GLuint FXBase::RunStabiliserSection(const FFGLTextureStruct& hostInput, const FrameSizes& sizes, float edgeSmooth,
                                    float edgeHold) {
    const auto scope = GetParam("Scope");
    const bool stabiliserWanted = (!scope || scope->GetValue() >= 0.5f) && edgeSmooth > 0.001f;
    const bool revealWanted = motionReveal && ControlValue("Motion_Mode", 0.0f) > 0.5f &&
                              ControlValue("Motion", 1.0f) > 0.001f;
    if (!stabiliserWanted && !revealWanted) {
        stabActive = revealActive = false;
        return hostInput.Handle;
    }
    // Switched back on: a fresh start, no blend with a stale picture.
    if (!stabActive) {
        stabWarmUp.Restart();
        revealWarmUp.Restart();
    }
    // The reveal switched on while the stabiliser kept running: only the reveal starts afresh.
    if (revealWanted && !revealActive)
        revealWarmUp.Restart();
    stabActive = true;
    revealActive = revealWanted;

    const auto [width, height] = vyrfx::StabiliserSize(hostInput.HardwareWidth, hostInput.HardwareHeight,
                                                       sizes.renderScale, sizes.renderWidth, sizes.renderHeight);
    // A new size also drops the reveal pair, which must match the stabiliser's size; it is made
    // again below. The recorded size stays 0 until creation succeeds, so a failure is retried next
    // frame.
    if (width != stabWidth || height != stabHeight || !stabPair.targets[0].GetFramebuffer()) {
        revealPair.Release();
        stabWarmUp.Restart();
        revealWarmUp.Restart();
        stabWidth = stabHeight = 0;
        if (!RecreatePair(stabPair, width, height, GL_RGBA8))
            return hostInput.Handle;  // retried next frame
        stabWidth = width;
        stabHeight = height;
    }

    bool revealRuns = false;
    if (revealWanted) {
        // The reveal pair is made only once its program is ready. Its failure leaves the
        // stabiliser running with revealRuns false, and the main pass then sees no reveal
        // framebuffer.
        if (motionRevealPass.IsReady() && !revealPair.targets[0].GetFramebuffer()) {
            if (RecreatePair(revealPair, stabWidth, stabHeight, GL_RGBA8))
                revealWarmUp.Restart();
        }
        revealRuns = motionRevealPass.IsReady() && revealPair.targets[0].GetFramebuffer() != 0;
    }

    // A NaN edge hold becomes 0.
    stabiliserPass.Run(quad, stabPair, stabWarmUp, hostInput.Handle, std::isnan(edgeHold) ? 0.0f : edgeHold);
    if (revealRuns) {
        const float decay = std::clamp(ControlValue("Motion_Decay", 0.92f), 0.0f, 0.999f);
        // The reveal stays cold while either warm-up is still counting: this is 1 only once the
        // stabiliser's counter has reached 0.
        const float stabiliserWarm = stabWarmUp.counter == 0 ? 1.0f : 0.0f;
        const float warm = std::min(revealWarmUp.Take(), stabiliserWarm);
        // The decay is per 1/60 s, raised to 60 × frameDt: 0.92 at 30 fps (frameDt 1/30) gives
        // 0.92² ≈ 0.846. std::clamp passes NaN through, hence the explicit NaN test.
        motionRevealPass.Run(quad, revealPair, stabPair,
                             {warm, ControlValue("Motion_Sens", 0.6f),
                              std::pow(std::isnan(decay) ? 0.0f : decay, 60.0f * frameDt)});
    }
    // The passes set their own viewports; the host's is put back for the sections after.
    glViewport(sizes.viewport[0], sizes.viewport[1], sizes.viewport[2], sizes.viewport[3]);
    return stabPair.Current().GetTexture();
}

void FXBase::CaptureHistory(const FrameInput& input, const FrameSizes& sizes) {
    const auto [width, height] = vyrfx::ScaledMemorySize(sizes.viewport[2], sizes.viewport[3], historyScale);
    bool fresh = false;
    // A failed slot leaves the width at 0, so the next frame releases every slot and tries again.
    if (width != historyWidth || height != historyHeight || !historyTargets[0].GetFramebuffer()) {
        for (ffglex::RenderTarget& target : historyTargets)
            target.Release();
        historyWidth = historyHeight = 0;
        for (int i = 0; i < historyCount; ++i)
            if (!historyTargets[i].Create(width, height, GL_RGBA8))
                return;  // retried next frame
        historyWidth = width;
        historyHeight = height;
        fresh = true;
    }

    const double now = GetHostTime();
    // The ring is filled with this frame on the first capture, when host time goes back, after a
    // gap over 1.5 s or with new targets, so stale frames never show as echoes.
    const bool fill = historyLast < 0.0 || now < historyLast || now - historyLast > 1.5 || fresh;
    // The Delay control sets the capture interval in seconds, never below 0.02; without that
    // control historyInterval is used.
    const double interval =
        GetParam("Delay") ? std::max(0.02, static_cast<double>(ControlValue("Delay", 0.0f))) : historyInterval;
    if (!fill && !(now - historyLast >= interval))
        return;

    if (fill) {
        for (int slot = 0; slot < historyCount; ++slot) {
            historyPass.Capture(quad, historyTargets[slot], {input.texture, input.maxU, input.maxV});
            historyTimes[slot] = now;
        }
        historyWrite = 0;
    } else {
        historyPass.Capture(quad, historyTargets[historyWrite], {input.texture, input.maxU, input.maxV});
        historyTimes[historyWrite] = now;
        // historyWrite ends on the oldest slot, the next to be overwritten. The main pass reads
        // the newest at historyWrite − 1: with 3 slots and historyWrite 2, the newest is slot 1.
        historyWrite = (historyWrite + 1) % historyCount;
    }
    historyLast = now;
    glViewport(sizes.viewport[0], sizes.viewport[1], sizes.viewport[2], sizes.viewport[3]);
}

// A fixed pre-pass size gets a 32-bit float target, else 16-bit. Its inputs leave out the pre
// texture itself, and its resolution is the render size.
void FXBase::RunPrePass(const FrameInput& input, const FrameSizes& sizes) {
    const bool fixedSize = preFixedWidth > 0;
    const auto [width, height] = vyrfx::PrePassSize(sizes.renderWidth, sizes.renderHeight, sizes.renderHeightUnclamped,
                                                    preScale, prePixelBudget, preFixedWidth, preFixedHeight);
    if (width != preWidth || height != preHeight || !preTarget.GetFramebuffer()) {
        preTarget.Release();
        preWidth = preHeight = 0;
        if (!preTarget.Create(width, height, fixedSize ? GL_RGBA32F : GL_RGBA16F))
            return;  // skipped this frame, retried next frame
        preWidth = width;
        preHeight = height;
    }

    fxpass::TextureSet textures;
    AddEffectInputs(textures, input, false);
    fxpass::DrawPass(vyrfx::WithEffectSamplers(preProgram), preTarget, quad, textures,
                     [&](ffglex::ShaderProgram& program) {
        SendDefaultUniforms(program);
        SendParams(program);
        program.SetVec2("resolution", static_cast<float>(sizes.renderWidth), static_cast<float>(sizes.renderHeight));
        SendEffectInputUniforms(program, input);
    });
    glViewport(sizes.viewport[0], sizes.viewport[1], sizes.viewport[2], sizes.viewport[3]);
}

void FXBase::RunStatePasses(const FrameInput& input, const FrameSizes& sizes) {
    const auto [width, height] = vyrfx::ScaledMemorySize(sizes.viewport[2], sizes.viewport[3], stateScale);
    bool fresh = false;
    if (width != stateWidth || height != stateHeight || !statePair.targets[0].GetFramebuffer()) {
        stateWidth = stateHeight = 0;
        if (RecreatePair(statePair, width, height, GL_RGBA16F)) {
            stateWidth = width;
            stateHeight = height;
            fresh = true;
        }
    }

    const double now = GetHostTime();
    const double step = now - stateLast;
    // A first frame, time going back, a gap over 1 s, new targets or a NaN step clears the state
    // and uses a 60 Hz step. Otherwise the step is clamped to 1/240–1/15 s: at 10 fps a 0.1 s step
    // becomes about 0.0667 s.
    if (stateLast < 0.0 || now < stateLast || step > 1.0 || fresh || std::isnan(step)) {
        stateDt = 1.0f / 60.0f;
        if (stateWidth > 0) {
            fxpass::ClearTarget(statePair.targets[0]);
            fxpass::ClearTarget(statePair.targets[1]);
        }
    } else {
        stateDt = static_cast<float>(std::clamp(step, 1.0 / 240.0, 1.0 / 15.0));
    }
    // The clock advances even without targets, so the gap test next frame measures from this
    // frame.
    stateLast = now;
    if (stateWidth == 0)
        return;

    for (int iteration = 0; iteration < stateIterations; ++iteration) {
        fxpass::TextureSet textures;
        // The state passes may read the pre-pass drawn earlier in this frame.
        AddEffectInputs(textures, input, true);
        textures.Add({vyrfx::kStateUnit, statePair.Current().GetTexture()});
        fxpass::DrawPass(vyrfx::WithEffectSamplers(stateProgram), statePair.Other(), quad, textures,
                         [&](ffglex::ShaderProgram& program) {
            program.SetInt("stateIter", iteration);
            SendDefaultUniforms(program);
            SendParams(program);
            program.SetVec2("resolution", static_cast<float>(sizes.viewport[2]), static_cast<float>(sizes.viewport[3]));
            SendEffectInputUniforms(program, input);
            program.SetVec2("stateTexel", 1.0f / static_cast<float>(stateWidth), 1.0f / static_cast<float>(stateHeight));
            program.SetFloat("stateDt", stateDt);
        });
        // Each iteration reads what the previous one wrote. After the loop, Current holds the
        // newest state, which the main pass reads.
        statePair.Flip();
    }
    glViewport(sizes.viewport[0], sizes.viewport[1], sizes.viewport[2], sizes.viewport[3]);
}
