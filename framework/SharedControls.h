// The framework's shared controls, each declared once: name, range or option labels, default.
// SetupFX registers them from here and FrameControls reads them by these names, taking a
// control's default as its fallback unless a use says otherwise. A new shared control is a
// row here, its registration in SetupFX and its row in FrameControls.cpp.
#pragma once

#include <string>
#include <vector>

#include "framework/debris/DebrisMaterial.h"

namespace vyrfx {

using OptionLabels = std::vector<std::string> (*)();

struct SharedControl {
    const char* name;
    float defaultValue;  // an option control's: the index of its default entry
    float minimum;
    float maximum;
    OptionLabels labels;  // an option control's entries (values are their indices); null for a range
};

namespace shared {

constexpr SharedControl Option(const char* name, float defaultIndex, OptionLabels labels) {
    return {name, defaultIndex, 0.0f, 1.0f, labels};
}
constexpr SharedControl Range(const char* name, float defaultValue, float minimum = 0.0f, float maximum = 1.0f) {
    return {name, defaultValue, minimum, maximum, nullptr};
}

// In the order a host lists them.
inline constexpr SharedControl kMotionMode =
    Option("Motion_Mode", 0.0f, [] { return std::vector<std::string>{"No Motion", "Motion"}; });
inline constexpr SharedControl kMotion = Range("Motion", 1.0f);
inline constexpr SharedControl kMotionSens = Range("Motion_Sens", 0.6f);
inline constexpr SharedControl kMotionDecay = Range("Motion_Decay", 0.92f, 0.0f, 0.99f);
inline constexpr SharedControl kStudio3D = Range("Studio_3D", 0.0f);
inline constexpr SharedControl kDebris = Range("Debris", 0.35f);
inline constexpr SharedControl kCollide = Range("Collide", 1.0f);
inline constexpr SharedControl kGround = Range("Ground", 1.0f);
// "None", "Auto" and the debris material rows' labels.
inline constexpr SharedControl kMaterial = Option("Material", 0.0f, DebrisMaterialEntries);
inline constexpr SharedControl kEdgeSmooth = Range("Edge_Smooth", 0.8f);
inline constexpr SharedControl kInertia = Range("Inertia", 1.0f, 0.0f, 2.0f);
// Scope and Mask_Source take their defaults from SetupFX's scopeMode.
inline constexpr SharedControl kScope =
    Option("Scope", 1.0f, [] { return std::vector<std::string>{"Full Frame", "Person"}; });
inline constexpr SharedControl kMaskSource =
    Option("Mask_Source", 0.0f, [] { return std::vector<std::string>{"Alpha (VyrAlpha)", "Luma Key"}; });
inline constexpr SharedControl kLumaKey = Range("Luma_Key", 0.12f);
inline constexpr SharedControl kRenderScale =
    Option("Render_Scale", 0.0f, [] { return std::vector<std::string>{"Auto", "Full", "75%", "50%"}; });

}  // namespace shared

}  // namespace vyrfx
