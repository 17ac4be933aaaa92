#pragma once

#include "framework/FrameMemory.h"
#include "framework/passes/PassSupport.h"

// Where the picture changes, with a fading trail, into the other target of motionPair.
class MotionPass {
public:
    bool Compile();
    void Release() { program.Release(); }
    // frameDt: the previous frame's clamped frame time.
    void Run(const ffglex::ScreenQuad& quad, TargetPair& motionPair, WarmUp& warmUp, GLuint input, float maxU,
             float maxV, float sensitivity, float decay, float frameDt);

private:
    ffglex::ShaderProgram program;
};
