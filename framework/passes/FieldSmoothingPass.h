#pragma once

#include "framework/FrameMemory.h"
#include "framework/passes/PassSupport.h"

// Temporal smoothing of the mask field into the other target of fieldPair, which then becomes
// the current mask field.
class FieldSmoothingPass {
public:
    bool Compile();
    void Release() { program.Release(); }
    // edgeHold: the share of the old value kept this frame (pow(0.9 Edge_Smooth, 60 frameDt));
    // edgeSmooth at or below 0.001 switches the smoothing off.
    void Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& fieldRaw, TargetPair& fieldPair,
             WarmUp& warmUp, float edgeSmooth, float edgeHold);

private:
    ffglex::ShaderProgram program;
};
