#pragma once

#include "framework/FrameMemory.h"
#include "framework/passes/PassSupport.h"

// Body physics: optical flow of the mask field kept with momentum (bodyPair rg), and a damped
// spring pushed by the body's acceleration (springPair rg, displacement in bodyPair ba).
// The two pairs share one index and flip together. One draw writes both (two colour
// attachments of a framebuffer of the pass's own), so the costly solve runs once per frame.
// A pre-pass first stores, per field texel and at float precision, the signal's gradient and
// time derivative, which the solve's window reads, and the soft mask beside the body velocity,
// which the solve's neighbour ring then samples once per tap instead of twice. A second
// pre-pass averages those between texels, where every other window tap lies, so that each of
// the window's 25 taps is one fetch.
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
    ffglex::ShaderProgram halvesProgram;
    // The pre-passes' targets, made with the field (the halves one texel wider and taller),
    // again only when its size changes.
    ffglex::RenderTarget signal;
    ffglex::RenderTarget neighbours;
    ffglex::RenderTarget halves[3];  // halfway along x, along y, along both
    bool MakeTargets(int width, int height);
    void ReleaseTargets();
    fxpass::PassFramebuffer framebuffer;
};
