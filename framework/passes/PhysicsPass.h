#pragma once

#include "ffglex/TexelBuffer.h"
#include "framework/FrameMemory.h"
#include "framework/passes/PassSupport.h"

// Body physics: optical flow of the mask field kept with momentum (bodyPair rg), and a damped
// spring pushed by the body's acceleration (springPair rg, displacement in bodyPair ba).
// The two pairs share one index and flip together. One draw writes both (two colour
// attachments of a framebuffer of the pass's own), so the costly solve runs once per frame.
// A pre-pass first stores, per field texel and at float precision, the signal's gradient and
// time derivative, which the solve's window reads, and the soft mask beside the body velocity,
// which the solve's neighbour ring then samples once per tap instead of twice. The window reads
// the gradient and derivative from a buffer copy of the pre-pass (ffglex::TexelBuffer).
class PhysicsPass {
public:
    struct Params {
        float dt = 1.0f / 60.0f;  // this frame's frameDt
        float inertia = 1.0f;     // Inertia
    };

    bool Compile();
    void Release();
    // fieldPair: its current target is this frame's mask field.
    void Run(const ffglex::ScreenQuad& quad, TargetPair& fieldPair, TargetPair& bodyPair, TargetPair& springPair,
             WarmUp& warmUp, const Params& params);

private:
    ffglex::ShaderProgram program;
    ffglex::ShaderProgram signalProgram;
    // The pre-pass's two targets, made at the field's size, again only when that changes.
    ffglex::RenderTarget signal;
    ffglex::RenderTarget neighbours;
    ffglex::TexelBuffer signalTexels;  // the signal target's copy the window reads
    fxpass::PassFramebuffer framebuffer;
};
