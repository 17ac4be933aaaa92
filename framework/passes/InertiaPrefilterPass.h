#pragma once

#include "framework/passes/PassSupport.h"

// The displacement's disc average once per frame at field resolution, which the main pass reads
// at every output size in place of nine taps at every output pixel.
class InertiaPrefilterPass {
public:
    bool Compile();
    void Release() { program.Release(); }
    void Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& body, const ffglex::RenderTarget& inertiaTarget,
             int viewportWidth, int viewportHeight);

private:
    ffglex::ShaderProgram program;
};
