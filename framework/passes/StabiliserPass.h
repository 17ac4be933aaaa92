#pragma once

#include "framework/FrameMemory.h"
#include "framework/passes/PassSupport.h"

// The alpha stabiliser: the host input, calmed against the previous stabilised frame, into the
// other target of stabPair, which then becomes the frame input of every later pass. An input of
// the targets' size is read texel for texel; a scaled one through the filter.
class StabiliserPass {
public:
    bool Compile();
    void Release();
    // edgeHold: the share of the old alpha kept this frame. inputScaled: the host input's texture
    // is not the size of stabPair's targets.
    void Run(const ffglex::ScreenQuad& quad, TargetPair& stabPair, WarmUp& warmUp, GLuint hostInput, float edgeHold,
             bool inputScaled);

private:
    ffglex::ShaderProgram programs[2];  // [input scaled]
};
