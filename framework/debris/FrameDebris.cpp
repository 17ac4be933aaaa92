// FXBase's debris section: the controls that switch it on, and the passes that advance the
// pieces and composite them with the effect's frame into the host's framebuffer.
#include "framework/FXBase.h"

#include "ffglex/HostState.h"
#include "platform/Platform.h"

bool FXBase::DebrisSelected() const {
    return vyrfx::DebrisMaterialRow(ControlValue("Material", 0.0f), autoMaterial) >= 0 &&
           ControlValue("Debris", 0.0f) > 0.001f;
}

bool FXBase::PrepareDebris(const FrameSizes& sizes) {
    if (DebrisSelected()) {
        // The first frame since Init draws what it was asked for at once; later ones compile
        // beside, and the targets wait for the programs.
        const int shape = DebrisMaterialNow().mShape;
        if (!debris.PreparePrograms(shape, drawnMainProgram == 0))
            return false;
        if (debris.Prepare(sizes.renderWidth, sizes.renderHeight, sizes.viewport[2], sizes.viewport[3], shape,
                           platform::MonotonicSeconds()))
            return true;
    }
    // Without debris its frame-sized targets are of no use: the memory goes back.
    debris.ReleaseFrameTargets();
    return false;
}

const vyrfx::DebrisMaterial& FXBase::DebrisMaterialNow() const {
    // The route was taken with a material chosen, so the row is one of the table's.
    const int row = vyrfx::DebrisMaterialRow(ControlValue("Material", 0.0f), autoMaterial);
    return vyrfx::kDebrisMaterials[row < 0 ? autoMaterial : row];
}

void FXBase::SimulateDebris() {
    vyrfx::DebrisStep step;
    step.material = &DebrisMaterialNow();
    step.fieldTexture = fieldPair.Current().GetTexture();
    step.bodyTexture = bodyPair.Current().GetTexture();
    step.useMotion = motionControls;
    step.motionTexture = motionControls ? motionPair.Current().GetTexture() : step.fieldTexture;
    step.dt = frameDt;
    step.amount = ControlValue("Debris", 0.0f);
    step.inertia = ControlValue("Inertia", 1.0f);
    step.collide = ControlValue("Collide", 1.0f);
    step.ground = ControlValue("Ground", 1.0f);
    debris.Simulate(quad, step);
}

void FXBase::DrawDebris(const GLint viewport[4], ffglex::ScopedPassState& passState) {
    debris.Draw(quad, DebrisMaterialNow(), frameDt, viewport, passState);
}
