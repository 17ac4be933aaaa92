// The framework's shared controls, each declared once: name, range or option labels, default.
// SetupFX registers them from here and FrameControls reads them by these names, taking a
// control's default as its fallback unless a use says otherwise. A new shared control is a
// row here, its registration in SetupFX and its row in FrameControls.cpp.
#pragma once

#include <cstddef>

namespace vyrfx {

struct SharedControl {
    const char* name;
    float defaultValue;  // an option control's: the index of its default entry
    float minimum;
    float maximum;
    const char* const* labels;  // an option control's entries (values are their indices); null for a range
    std::size_t labelCount;
};

namespace shared {

inline constexpr const char* kMotionModeLabels[] = {"No Motion", "Motion"};
inline constexpr const char* kMaterialLabels[] = {"None",   "Auto",  "Fragment", "Solid",  "Leaf Paper", "Water",
                                                  "Viscous", "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"};
inline constexpr const char* kScopeLabels[] = {"Full Frame", "Person"};
inline constexpr const char* kMaskSourceLabels[] = {"Alpha (VyrAlpha)", "Luma Key"};
inline constexpr const char* kRenderScaleLabels[] = {"Auto", "Full", "75%", "50%"};

template <std::size_t N>
constexpr SharedControl Option(const char* name, float defaultIndex, const char* const (&labels)[N]) {
    return {name, defaultIndex, 0.0f, 1.0f, labels, N};
}
constexpr SharedControl Range(const char* name, float defaultValue, float minimum = 0.0f, float maximum = 1.0f) {
    return {name, defaultValue, minimum, maximum, nullptr, 0};
}

// In the order a host lists them.
inline constexpr SharedControl kMotionMode = Option("Motion_Mode", 0.0f, kMotionModeLabels);
inline constexpr SharedControl kMotion = Range("Motion", 1.0f);
inline constexpr SharedControl kMotionSens = Range("Motion_Sens", 0.6f);
inline constexpr SharedControl kMotionDecay = Range("Motion_Decay", 0.92f, 0.0f, 0.99f);
inline constexpr SharedControl kStudio3D = Range("Studio_3D", 0.0f);
inline constexpr SharedControl kDebris = Range("Debris", 0.35f);
inline constexpr SharedControl kCollide = Range("Collide", 1.0f);
inline constexpr SharedControl kGround = Range("Ground", 1.0f);
inline constexpr SharedControl kMaterial = Option("Material", 0.0f, kMaterialLabels);
inline constexpr SharedControl kEdgeSmooth = Range("Edge_Smooth", 0.8f);
inline constexpr SharedControl kInertia = Range("Inertia", 1.0f, 0.0f, 2.0f);
// Scope and Mask_Source take their defaults from SetupFX's scopeMode.
inline constexpr SharedControl kScope = Option("Scope", 1.0f, kScopeLabels);
inline constexpr SharedControl kMaskSource = Option("Mask_Source", 0.0f, kMaskSourceLabels);
inline constexpr SharedControl kLumaKey = Range("Luma_Key", 0.12f);
inline constexpr SharedControl kRenderScale = Option("Render_Scale", 0.0f, kRenderScaleLabels);

}  // namespace shared

}  // namespace vyrfx
