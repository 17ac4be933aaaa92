#pragma once

#include "framework/FrameMemory.h"
#include "framework/passes/PassSupport.h"

// Body physics: optical flow of the mask field kept with momentum (bodyPair rg), and a damped
// spring pushed by the body's acceleration (springPair rg, displacement in bodyPair ba).
// The two pairs share one index and flip together. One draw writes both (two colour
// attachments of a framebuffer of the pass's own), so the costly solve runs once per frame.
// A pre-pass first stores the signal's gradient and time derivative per field texel (at float
// precision, in a target of the pass's own), which the solve's window reads.
class PhysicsPass {
public:
    bool Compile();
    void Release();
    // fieldPair: its current target is this frame's mask field. dt: this frame's frameDt.
    void Run(const ffglex::ScreenQuad& quad, TargetPair& fieldPair, TargetPair& bodyPair, TargetPair& springPair,
             WarmUp& warmUp, float dt, float inertia);

private:
    ffglex::ShaderProgram program;
    ffglex::ShaderProgram signalProgram;
    ffglex::RenderTarget signal;  // made at the field's size, again only when that changes
    GLuint framebuffer = 0;
};
