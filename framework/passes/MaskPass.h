#pragma once

#include "framework/passes/PassSupport.h"

// Coverage and luma of the frame input at field resolution, into fieldRaw.
class MaskPass {
public:
    bool Compile();
    void Release() { program.Release(); }
    // maskMode: 0 alpha, 1 luma key, 2 full frame (a float, as the control holds it).
    void Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& fieldRaw, GLuint input, float maxU, float maxV,
             float maskMode, float lumaKey);

private:
    ffglex::ShaderProgram program;
};
