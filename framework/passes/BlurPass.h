#pragma once

#include "framework/passes/PassSupport.h"

// The separable two-kernel blur of the mask: fieldRaw -> fieldBlur (horizontal) -> fieldRaw
// (vertical). Afterwards fieldRaw holds r mask, g small blur, b large blur, a luma.
class BlurPass {
public:
    bool Compile();
    void Release() { program.Release(); }
    void Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& fieldRaw, const ffglex::RenderTarget& fieldBlur);

private:
    ffglex::ShaderProgram program;
};
