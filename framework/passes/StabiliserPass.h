#pragma once

#include "framework/FrameMemory.h"
#include "framework/passes/PassSupport.h"

// The alpha stabiliser: the host input, calmed against the previous stabilised frame, into the
// other target of stabPair, which then becomes the frame input of every later pass.
class StabiliserPass {
public:
    bool Compile();
    void Release() { program.Release(); }
    // edgeHold: the share of the old alpha kept this frame.
    void Run(const ffglex::ScreenQuad& quad, TargetPair& stabPair, WarmUp& warmUp, GLuint hostInput, float edgeHold);

private:
    ffglex::ShaderProgram program;
};
