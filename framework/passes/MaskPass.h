#pragma once

#include "framework/FrameMemory.h"
#include "framework/passes/PassSupport.h"

// Coverage and luma of the frame input at field resolution, into fieldRaw. For an effect with
// motion controls the same draw can write the motion field too (where the picture changes, with
// a fading trail, into the other target of motionPair): both read the same four input taps, and
// one draw reads them once. Without a reader of the motion field a program without it draws the
// mask alone, at half the cost. Full coverage has programs of its own, which finish the field:
// the blurs of a field of ones are ones (FullCoverage).
class MaskPass {
public:
    // withMotion: the effect has a motion field; a Run may then pass one.
    bool Compile(bool withMotion);
    void Release();

    struct Motion {
        TargetPair& pair;
        WarmUp& warmUp;
        float sensitivity;
        float decay;    // the Motion_Decay control, per 1/60 s
        float frameDt;  // the previous frame's clamped frame time
    };
    struct Params {
        fxpass::Picture input;        // the frame input
        float maskMode = 0.0f;        // 0 alpha, 1 luma key, 2 full frame (a float, as the control holds it)
        float lumaKey = 0.12f;        // Luma_Key
        const Motion* motion = nullptr;  // with the motion field
    };
    static bool FullCoverage(float maskMode);
    void Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& fieldRaw, const Params& params);

private:
    ffglex::ShaderProgram programs[2][2];  // [full coverage][with the motion field]
    fxpass::PassFramebuffer framebuffer;  // fieldRaw and the motion target together, with motion
};
