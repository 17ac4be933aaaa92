#include "framework/FrameControls.h"

#include <algorithm>
#include <cmath>

#include "framework/MainPrograms.h"
#include "framework/SharedControls.h"

namespace {

enum class Reading {
    // Not a number in a range control is above no threshold: it reads as the bottom of the range.
    Acting,
    // The value as it is set.
    AsSet,
};

struct ControlRow {
    const char* name;
    float fallback;
    float FrameControls::*value;
    Reading reading;
    bool FrameControls::*present;  // set to whether the control exists; null when nobody asks
};

namespace shared = vyrfx::shared;

// Every control the framework reads, once per frame. A shared control falls back to its default
// unless its use names another fallback; a control read for two uses with different fallbacks
// has a row per use.
constexpr ControlRow kControls[] = {
    {shared::kMaskSource.name, shared::kMaskSource.defaultValue, &FrameControls::maskSource, Reading::Acting, nullptr},
    {shared::kLumaKey.name, shared::kLumaKey.defaultValue, &FrameControls::lumaKey, Reading::Acting, nullptr},
    {shared::kEdgeSmooth.name, shared::kEdgeSmooth.defaultValue, &FrameControls::edgeSmooth, Reading::Acting, nullptr},
    {shared::kMotionMode.name, shared::kMotionMode.defaultValue, &FrameControls::motionMode, Reading::Acting, nullptr},
    {shared::kMotion.name, shared::kMotion.defaultValue, &FrameControls::motion, Reading::Acting, nullptr},
    {shared::kMotion.name, 0.0f, &FrameControls::motionStage, Reading::Acting, nullptr},
    // An effect without the framework's motion controls keeps the motion pass's own fallbacks.
    {shared::kMotionSens.name, 0.5f, &FrameControls::motionSens, Reading::Acting, nullptr},
    {shared::kMotionDecay.name, 0.9f, &FrameControls::motionDecay, Reading::Acting, nullptr},
    {shared::kMotionSens.name, shared::kMotionSens.defaultValue, &FrameControls::revealSens, Reading::Acting, nullptr},
    {shared::kMotionDecay.name, shared::kMotionDecay.defaultValue, &FrameControls::revealDecay, Reading::Acting,
     nullptr},
    {shared::kInertia.name, shared::kInertia.defaultValue, &FrameControls::inertia, Reading::Acting, nullptr},
    // Without the control the stage is not in the general program either.
    {shared::kInertia.name, 0.0f, &FrameControls::inertiaStage, Reading::Acting, nullptr},
    {shared::kStudio3D.name, shared::kStudio3D.defaultValue, &FrameControls::studio3D, Reading::Acting, nullptr},
    // Lighting is kept without the control.
    {"Volume_3D", 1.0f, &FrameControls::volume3D, Reading::Acting, nullptr},
    {"Mix", 0.0f, &FrameControls::mix, Reading::Acting, nullptr},
    // Without the controls there is no debris.
    {shared::kDebris.name, 0.0f, &FrameControls::debris, Reading::Acting, nullptr},
    {shared::kMaterial.name, shared::kMaterial.defaultValue, &FrameControls::material, Reading::Acting, nullptr},
    {shared::kCollide.name, shared::kCollide.defaultValue, &FrameControls::collide, Reading::Acting, nullptr},
    {shared::kGround.name, shared::kGround.defaultValue, &FrameControls::ground, Reading::Acting, nullptr},
    // Without it the history keeps its own interval.
    {"Delay", 0.0f, &FrameControls::delay, Reading::Acting, &FrameControls::hasDelay},
    {shared::kScope.name, 0.0f, &FrameControls::scope, Reading::AsSet, &FrameControls::hasScope},
    {shared::kRenderScale.name, shared::kRenderScale.defaultValue, &FrameControls::renderScale, Reading::AsSet,
     &FrameControls::hasRenderScale},
};

float ReadValue(const ffglqs::Param& param, Reading reading) {
    if (reading == Reading::AsSet)
        return param.GetValue();
    const float value = ffglqs::ActingValue(param);
    const auto* range = dynamic_cast<const ffglqs::ParamRange*>(&param);
    return std::isnan(value) && range ? std::min(range->GetRange().min, range->GetRange().max) : value;
}

}  // namespace

FrameControls FrameControls::Read(const ffglqs::Plugin& effect) {
    FrameControls controls{};
    for (const ControlRow& row : kControls) {
        const auto param = effect.GetParam(row.name);
        controls.*row.value = param ? ReadValue(*param, row.reading) : row.fallback;
        if (row.present)
            controls.*row.present = param != nullptr;
    }
    return controls;
}

double FrameControls::RenderScaleOption() const {
    return hasRenderScale && std::isfinite(renderScale) ? std::round(renderScale) : 0.0;
}

unsigned FrameControls::MainStagesOn() const {
    using vyrfx::MainPrograms;
    // The same comparisons as the main program's, on the same float values: a NaN control is
    // off in both. Mix is compiled in as 1 only when the program would receive exactly 1.
    return (mix == 1.0f ? 0u : MainPrograms::MixBlend) | (inertiaStage > 0.0f ? MainPrograms::Inertia : 0u) |
           (studio3D > 0.001f ? MainPrograms::Make3D : 0u) | (volume3D > 0.001f ? MainPrograms::Volume3D : 0u) |
           (motionMode > 0.5f && motionStage > 0.001f ? MainPrograms::MotionReveal : 0u);
}
