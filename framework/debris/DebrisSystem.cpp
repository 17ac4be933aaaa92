/*
 * Drives the debris stage each frame. Prepare decides which material is drawn, keeping the
 * previous one while the chosen one's programs compile, and acquires the frame-sized targets.
 * Simulate and Draw then use the pooled effect target, which exists only after a Prepare that
 * returned a material. When debris is off or a target is missing, Prepare gives the frame targets
 * back.
 */
#include "framework/debris/DebrisSystem.h"

#include "framework/PassTimers.h"

namespace vyrfx {

void DebrisSystem::Expect(const DebrisMaterial* chosen, CompileScheduler& compiles) {
    programs.Expect(chosen ? chosen->mShape : 0, compiles);
}

const DebrisMaterial* DebrisSystem::Prepare(const Params& params, CompileScheduler& compiles) {
    const bool on = Asked(params.material, params.amount);
    // The programs are asked for even while the amount is off; only the wait depends on `on`.
    const bool ready = params.material && programs.Need(params.material->mShape, compiles, params.wait && on);
    // The drawn material changes only once the chosen one's programs are ready. It is dropped if
    // its own programs stopped being ready, for instance after a failure released them.
    if (ready)
        drawn = params.material;
    else if (drawn && !programs.Ready(drawn->mShape))
        drawn = nullptr;
    if (!on || !drawn || !PrepareTargets(params, drawn->mShape)) {
        // Without debris its frame-sized targets are of no use: the memory goes back.
        ReleaseFrameTargets();
        return nullptr;
    }
    return drawn;
}

bool DebrisSystem::PrepareTargets(const Params& params, int shape) {
    if (params.renderWidth <= 0 || params.renderHeight <= 0 || params.outputWidth <= 0 || params.outputHeight <= 0)
        return false;
    // A target that could not be made is asked for again a second later, not every frame: a
    // driver out of memory may take long to say so.
    if (allocationFailed && params.now >= failedAt && params.now < failedAt + 1.0)
        return false;
    const DebrisLayers layers = DebrisShapeLayers(DebrisPrograms::ShapeIndex(shape));
    const int rows = DebrisBandRows(params.outputWidth, params.outputHeight, params.renderWidth, params.renderHeight,
                                    layers, bandRowsLimit);
    // The pieces do not depend on the picture size: a new size keeps them.
    allocationFailed = !SharedTargetPool::AcquireShared(effectTarget, params.renderWidth, params.renderHeight) ||
                       !pieces.Ensure() || !drawing.Ensure(params.outputWidth, params.outputHeight, rows, layers);
    if (allocationFailed)
        failedAt = params.now;
    return !allocationFailed;
}

float DebrisSystem::Aspect() const {
    const int width = effectTarget ? effectTarget->target.GetWidth() : 0;
    const int height = effectTarget ? effectTarget->target.GetHeight() : 0;
    // Without a target, or with a height below 1, a fixed fallback ratio is used instead of
    // dividing.
    return height < 1 ? 1.7778f : static_cast<float>(width) / static_cast<float>(height);
}

void DebrisSystem::Simulate(const ffglex::ScreenQuad& quad, DebrisStep step) {
    // These two fields of the caller's step are overwritten with the stage's own values.
    step.frameTexture = effectTarget->target.GetTexture();
    step.aspect = Aspect();
    const passtimers::PassScope timed("simulate");
    pieces.Simulate(quad, programs.Simulation(), step);
}

void DebrisSystem::Draw(const ffglex::ScreenQuad& quad, const DebrisMaterial& material, float dt,
                        const GLint viewport[4], ffglex::ScopedPassState& passState) {
    const float aspect = Aspect();
    {
        const passtimers::PassScope timed("atlas");
        // New pieces are textured into the atlas before the drawing reads it.
        pieces.TextureNewPieces(quad, programs.Atlas(), effectTarget->target.GetTexture(), aspect);
    }
    drawing.Draw(programs, quad, {&material, &effectTarget->target, pieces.Current(), dt, aspect, pieces.Clock(), viewport},
                 passState);
}

void DebrisSystem::ReleaseFrameTargets() {
    SharedTargetPool::ReleaseShared(effectTarget);
    drawing.Release();
}

void DebrisSystem::Release() {
    programs.Release();
    drawn = nullptr;
    allocationFailed = false;
    ReleaseFrameTargets();
    pieces.Release();
}

}  // namespace vyrfx
