#include "framework/FieldStage.h"

#include <algorithm>
#include <cmath>

#include "framework/PassTimers.h"

namespace {

constexpr double kMaxFieldHeight = 4.0 * FieldStage::kFieldWidth;

}  // namespace

bool FieldStage::Compile(bool motion, bool inertia) {
    withMotion = motion;
    withInertia = inertia;
    return maskPass.Compile(withMotion) && blurPass.Compile() && physicsPass.Compile() &&
           (!withInertia || inertiaPrefilterPass.Compile());
}

void FieldStage::Release() {
    maskPass.Release();
    blurPass.Release();
    physicsPass.Release();
    inertiaPrefilterPass.Release();
    ReleaseTargets();
}

void FieldStage::ReleaseTargets() {
    fieldRaw.Release();
    fieldBlur.Release();
    fieldPair.Release();
    motionPair.Release();
    bodyPair.Release();
    springPair.Release();
    inertiaTarget.Release();
}

int FieldStage::HeightFor(const FFGLViewportStruct& viewport) {
    const double width = std::max(1.0, static_cast<double>(viewport.width));
    const double height = std::max(1.0, static_cast<double>(viewport.height));
    // Fields are never shorter than 16 texels, nor taller than four times their width: a tall,
    // narrow viewport (4 x 1024, say) would otherwise ask for fields beyond any texture size,
    // or for minutes of physics per frame.
    return std::max(16, static_cast<int>(std::lround(std::min(kFieldWidth * height / width, kMaxFieldHeight))));
}

bool FieldStage::CreateTargets(int height) {
    using ffglex::Ensured;
    const auto ensure = [height](ffglex::RenderTarget& target) {
        return target.Ensure(kFieldWidth, height, GL_RGBA16F) != Ensured::Failed;
    };
    // Motion and physics are memories: they start from rest.
    const auto ensurePair = [height](TargetPair& pair, bool clear) {
        return pair.Ensure(kFieldWidth, height, GL_RGBA16F, clear) != Ensured::Failed;
    };
    return ensure(fieldRaw) && ensure(fieldBlur) && ensurePair(fieldPair, false) &&
           (!withMotion || ensurePair(motionPair, true)) && (!withInertia || ensure(inertiaTarget)) &&
           ensurePair(bodyPair, true) && ensurePair(springPair, true);
}

ffglex::Ensured FieldStage::Allocate(int height) {
    // The targets are made and kept together, so the raw field stands for all of them.
    if (fieldRaw.GetWidth() == kFieldWidth && fieldRaw.GetHeight() == height && fieldRaw.Exists())
        return ffglex::Ensured::Kept;
    if (!CreateTargets(height)) {
        ReleaseTargets();
        return ffglex::Ensured::Failed;
    }
    fieldWarmUp.Restart();
    motionRan = false;
    physicsWarmUp.Restart();
    return ffglex::Ensured::Created;
}

void FieldStage::RunMask(const ffglex::ScreenQuad& quad, const MaskParams& params) {
    // The motion field comes from the mask pass's draw: it reads the input and its own last frame only.
    const bool motionRuns = withMotion && params.motionRead;
    if (motionRuns && !motionRan) {
        fxpass::ClearTarget(motionPair.Current());
        motionWarmUp.Restart();
    }
    motionRan = motionRuns;
    const MaskPass::Motion motion{motionPair, motionWarmUp, params.motionSens, params.motionDecay, params.frameDt};
    MaskPass::Params mask;
    mask.input = params.input;
    mask.maskMode = params.maskMode;
    mask.lumaKey = params.lumaKey;
    mask.motion = motionRuns ? &motion : nullptr;
    {
        const passtimers::PassScope timed("mask");
        maskPass.Run(quad, fieldRaw, mask);
    }
    BlurPass::Params blur;
    blur.edgeSmooth = params.edgeSmooth;
    blur.edgeHold = params.edgeHold;
    blur.finished = MaskPass::FullCoverage(params.maskMode);
    const passtimers::PassScope timed("blur");
    blurPass.Run(quad, fieldRaw, fieldBlur, fieldPair, fieldWarmUp, blur);
}

void FieldStage::RunPhysics(const ffglex::ScreenQuad& quad, const PhysicsParams& params) {
    {
        const passtimers::PassScope timed("physics");
        physicsPass.Run(quad, fieldPair, bodyPair, springPair, physicsWarmUp, {params.frameDt, params.inertia});
    }
    if (params.inertia > 0.0f && inertiaTarget.Exists()) {
        const passtimers::PassScope timed("inertia");
        inertiaPrefilterPass.Run(quad, bodyPair.Current(), inertiaTarget, params.viewportWidth, params.viewportHeight);
    }
}
