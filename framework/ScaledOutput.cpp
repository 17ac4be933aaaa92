/*
 * Compiles the copy program and, each frame while it is ready, hands out a pooled target at the
 * render size, then draws that filled target over the host's framebuffer; Release returns both the
 * program and the pool share.
 */
#include "framework/ScaledOutput.h"

#include "embedded/vyrfx.h"
#include "framework/TextureUnits.h"
#include "framework/passes/PassSupport.h"

void ScaledOutput::Compile() { fxpass::CompileWithHandles<fxpass::SourceSampler>(outputCopyProgram, embedded::OutputCopy_glsl, ""); }

void ScaledOutput::Release() {
    outputCopyProgram.Release();
    SharedTargetPool::ReleaseShared(scaledTarget);
}

const ffglex::RenderTarget* ScaledOutput::Acquire(int renderWidth, int renderHeight) {
    // The program check comes first, so a failed compile never takes a share from the pool.
    if (outputCopyProgram.IsReady() && SharedTargetPool::AcquireShared(scaledTarget, renderWidth, renderHeight))
        return &scaledTarget->target;
    return nullptr;
}

void ScaledOutput::ScaleUp(const ffglex::ScreenQuad& quad) {
    // Needs a slot that Acquire filled this frame, since the target is read without a null check.
    fxpass::DrawWithTextures(outputCopyProgram, quad, {{vyrfx::kSourceUnit, scaledTarget->target.GetTexture()}},
                             [](ffglex::ShaderProgram&) {});
}
