// The scaled output route: the main pass draws into a pooled target at the render size, which
// the scale-up copy then draws over the host's viewport (the target's linear filter scales).
#pragma once

#include <GL/glew.h>

#include "ffglex/RenderTarget.h"
#include "ffglex/ScreenQuad.h"
#include "ffglex/ShaderProgram.h"
#include "framework/SharedTargetPool.h"

class ScaledOutput {
public:
    // A failure only leaves the route out: frames then draw at full size.
    void Compile();
    // The program, and the pooled target back to the pool.
    void Release();

    // The pooled target at the render size, or null when the route cannot be taken this frame
    // (the copy did not compile, or the pool has no target): the main pass then draws directly.
    const ffglex::RenderTarget* Acquire(int renderWidth, int renderHeight);
    // The target over the host's framebuffer at its viewport, set by the caller.
    void ScaleUp(const ffglex::ScreenQuad& quad);

private:
    ffglex::ShaderProgram outputCopyProgram;
    SharedTargetPool::Slot scaledTarget = nullptr;
};
