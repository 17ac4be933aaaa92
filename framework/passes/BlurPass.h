#pragma once

#include "framework/FrameMemory.h"
#include "framework/passes/PassSupport.h"

// The separable two-kernel blur of the mask: fieldRaw -> fieldBlur (horizontal) -> fieldRaw
// (vertical). Afterwards fieldRaw holds r mask, g small blur, b large blur, a luma. The vertical
// draw also smooths the finished field over time into the other target of fieldPair, which then
// becomes the current mask field: the smoothing reads one texel of it, so it needs no draw of
// its own. A field the mask pass finished (full coverage) is only smoothed.
class BlurPass {
public:
    bool Compile();
    void Release();
    // edgeHold: the share of the old value kept this frame (pow(0.9 Edge_Smooth, 60 frameDt));
    // edgeSmooth at or below 0.001 switches the smoothing off. finished: fieldRaw already holds
    // both blurs (MaskPass::FullCoverage).
    void Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& fieldRaw, const ffglex::RenderTarget& fieldBlur,
             TargetPair& fieldPair, WarmUp& warmUp, float edgeSmooth, float edgeHold, bool finished);

private:
    ffglex::ShaderProgram horizontal;
    ffglex::ShaderProgram vertical;
    ffglex::ShaderProgram smoothOnly;
    fxpass::PassFramebuffer framebuffer;  // fieldRaw and the smoothed field together
};
