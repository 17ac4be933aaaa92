#pragma once

#include "framework/FrameMemory.h"
#include "framework/SharedControls.h"
#include "framework/passes/PassSupport.h"

// What changed between the last two stabilised frames, with a fading trail, into the other
// target of revealPair. Compiled by Init, for effects with a motion reveal.
class MotionRevealPass {
public:
    struct Params {
        // 1 only when both this memory and the stabiliser are past their warm-up.
        float warm = 0.0f;
        float sensitivity = vyrfx::shared::kMotionSens.defaultValue;
        float decayPerFrame = 0.0f;  // the trail's hold this frame
    };

    bool Compile();
    bool IsReady() const { return program.IsReady(); }
    void Release() { program.Release(); }
    // stabPair: its current target is this frame's stabilised picture, the other the previous.
    void Run(const ffglex::ScreenQuad& quad, TargetPair& revealPair, TargetPair& stabPair, const Params& params);

private:
    ffglex::ShaderProgram program;
};
