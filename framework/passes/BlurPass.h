#pragma once

#include "ffglex/TexelBuffer.h"
#include "framework/FrameMemory.h"
#include "framework/passes/PassSupport.h"

// The separable two-kernel blur of the mask: fieldRaw -> fieldBlur (horizontal) -> fieldRaw
// (vertical). Afterwards fieldRaw holds r mask, g small blur, b large blur, a luma. The vertical
// draw also smooths the finished field over time into the other target of fieldPair, which then
// becomes the current mask field: the smoothing reads one texel of it, so it needs no draw of
// its own. A field the mask pass finished (full coverage) is only smoothed. The blurs read
// buffer copies of what they blur (ffglex::TexelBuffer).
class BlurPass {
public:
    struct Params {
        // Edge_Smooth; at or below 0.001 the smoothing is off.
        float edgeSmooth = 0.8f;
        // The share of the old value kept this frame (pow(0.9 Edge_Smooth, 60 frameDt)).
        float edgeHold = 0.0f;
        // fieldRaw already holds both blurs (MaskPass::FullCoverage).
        bool finished = false;
    };

    bool Compile();
    void Release();
    void Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& fieldRaw, const ffglex::RenderTarget& fieldBlur,
             TargetPair& fieldPair, WarmUp& warmUp, const Params& params);

private:
    ffglex::ShaderProgram horizontal;
    ffglex::ShaderProgram vertical;
    ffglex::ShaderProgram smoothOnly;  // fxpass::SmoothingUniforms
    // What each blur reads, copied into buffers at the field's size when it changes.
    ffglex::TexelBuffer rawTexels;
    ffglex::TexelBuffer blurTexels;
    fxpass::PassFramebuffer framebuffer;  // fieldRaw and the smoothed field together
};
