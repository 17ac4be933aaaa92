#include "framework/FrameControls.h"

#include <algorithm>
#include <cmath>

#include "framework/MainPrograms.h"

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

// Every control the framework reads, once per frame. A control read for two uses with different
// fallbacks has a row per use.
constexpr ControlRow kControls[] = {
    {"Mask_Source", 0.0f, &FrameControls::maskSource, Reading::Acting, nullptr},
    {"Luma_Key", 0.12f, &FrameControls::lumaKey, Reading::Acting, nullptr},
    {"Edge_Smooth", 0.8f, &FrameControls::edgeSmooth, Reading::Acting, nullptr},
    {"Motion_Mode", 0.0f, &FrameControls::motionMode, Reading::Acting, nullptr},
    {"Motion", 1.0f, &FrameControls::motion, Reading::Acting, nullptr},
    {"Motion", 0.0f, &FrameControls::motionStage, Reading::Acting, nullptr},
    {"Motion_Sens", 0.5f, &FrameControls::motionSens, Reading::Acting, nullptr},
    {"Motion_Decay", 0.9f, &FrameControls::motionDecay, Reading::Acting, nullptr},
    {"Motion_Sens", 0.6f, &FrameControls::revealSens, Reading::Acting, nullptr},
    {"Motion_Decay", 0.92f, &FrameControls::revealDecay, Reading::Acting, nullptr},
    {"Inertia", 1.0f, &FrameControls::inertia, Reading::Acting, nullptr},
    // Without the control the stage is not in the general program either.
    {"Inertia", 0.0f, &FrameControls::inertiaStage, Reading::Acting, nullptr},
    {"Studio_3D", 0.0f, &FrameControls::studio3D, Reading::Acting, nullptr},
    // Lighting is kept without the control.
    {"Volume_3D", 1.0f, &FrameControls::volume3D, Reading::Acting, nullptr},
    {"Mix", 0.0f, &FrameControls::mix, Reading::Acting, nullptr},
    {"Debris", 0.0f, &FrameControls::debris, Reading::Acting, nullptr},
    {"Material", 0.0f, &FrameControls::material, Reading::Acting, nullptr},
    {"Collide", 1.0f, &FrameControls::collide, Reading::Acting, nullptr},
    {"Ground", 1.0f, &FrameControls::ground, Reading::Acting, nullptr},
    // Without it the history keeps its own interval.
    {"Delay", 0.0f, &FrameControls::delay, Reading::Acting, &FrameControls::hasDelay},
    {"Scope", 0.0f, &FrameControls::scope, Reading::AsSet, &FrameControls::hasScope},
    {"Render_Scale", 0.0f, &FrameControls::renderScale, Reading::AsSet, &FrameControls::hasRenderScale},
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
