// The "stab" section's stage: the alpha stabiliser, whose picture replaces the host's texture
// as the frame input, and the motion reveal that compares stabilised frames. Both run at the
// input's allocated size (the render size at most when scaling) in 8-bit targets that keep
// the input texture's layout.
#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "ffglex/RenderTarget.h"
#include "ffglex/ScreenQuad.h"
#include "framework/FrameMemory.h"
#include "framework/passes/MotionRevealPass.h"
#include "framework/passes/StabiliserPass.h"

class StabiliserStage {
public:
    // False when the stabiliser does not compile. withReveal: the motion reveal too, whose
    // failure only leaves its pass out.
    bool Compile(bool withReveal);
    // Programs and targets; both passes count as off afterwards.
    void Release();

    struct Params {
        GLuint hostInput;
        std::uint32_t hardwareWidth;  // the host texture's allocated size
        std::uint32_t hardwareHeight;
        float renderScale;
        int renderWidth;
        int renderHeight;
        bool stabiliserWanted;
        bool revealWanted;
        float edgeHold;     // the share of the old alpha kept this frame
        float revealSens;   // Motion_Sens
        float revealDecay;  // Motion_Decay, per 1/60 s
        float frameDt;      // the previous frame's
    };
    // The frame input for every later pass: the stabilised picture, or the host's texture when
    // the stabiliser does not run (not wanted, or its targets cannot be made: retried next frame).
    GLuint Run(const ffglex::ScreenQuad& quad, const Params& params);

    // Read-only views.
    bool StabActive() const { return stabActive; }
    bool RevealActive() const { return revealActive; }
    const TargetPair& StabPair() const { return stabPair; }
    const TargetPair& RevealPair() const { return revealPair; }
    const WarmUp& StabWarmUp() const { return stabWarmUp; }
    // The reveal field the main pass binds, or null while there is none.
    const ffglex::RenderTarget* RevealField() const {
        return revealPair.Current().Exists() ? &revealPair.Current() : nullptr;
    }

private:
    StabiliserPass stabiliserPass;
    MotionRevealPass motionRevealPass;
    TargetPair stabPair;
    TargetPair revealPair;
    WarmUp stabWarmUp;
    WarmUp revealWarmUp;
    bool stabActive = false;
    bool revealActive = false;
};
