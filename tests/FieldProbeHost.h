// Test support: the field probe fixture (an effect of the framework that shows one of its
// fields as colour) driven through the test host, and the CPU side of reading its pictures.
// The probe's output is rgb = clamp(Bias + Gain * field value, 0, 1), alpha 1.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/TestHost.h"

namespace probe {

using hostkit::Picture;
using hostkit::Rgba;

// Entries of the probe's Show control.
enum Show { Mask = 0, MaskLuma = 1, Motion = 2, BodyVelocity = 3, Displacement = 4, PrefilteredDisplacement = 5 };

// Options of the framework's shared controls.
constexpr float kFullFrame = 0.0f, kPerson = 1.0f;  // Scope
constexpr float kAlpha = 0.0f, kLumaKey = 1.0f;     // Mask_Source
constexpr float kAuto = 0.0f, kFull = 1.0f, kThreeQuarters = 2.0f, kHalf = 3.0f;  // Render_Scale

inline float Channel(std::uint8_t value) { return value / 255.0f; }

inline float Smoothstep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

using testhost::PluginHost;

inline std::string ProbePlugin() { return testhost::PluginFile("FieldProbePlugin"); }

// The probe with the field shown as it is (Gain 1, Bias 0), the stabiliser off (it runs only
// with Scope at Person and Edge_Smooth above 0) and no inertia shift of the sampling position.
class ProbeHost : public PluginHost {
public:
    ProbeHost(std::uint32_t targetWidth, std::uint32_t targetHeight, const FFGLViewportStruct& viewport)
        : PluginHost(ProbePlugin(), targetWidth, targetHeight, viewport) {
        if (Ready()) {
            Set("Edge_Smooth", 0.0f);
            Set("Inertia", 0.0f);
        }
    }
    ProbeHost(std::uint32_t width, std::uint32_t height)
        : ProbeHost(width, height, FFGLViewportStruct{0, 0, width, height}) {}

    void Show(probe::Show show, float gain = 1.0f, float bias = 0.0f) {
        Set("Show", static_cast<float>(show));
        Set("Gain", gain);
        Set("Bias", bias);
        this->gain = gain;
        this->bias = bias;
    }
    // The field value a channel of the probe's output stands for (within its clamped range).
    float Value(const Picture& output, std::uint32_t x, std::uint32_t y, int channel) const {
        return (Channel(output.At(x, y)[channel]) - bias) / gain;
    }
    // The size of one output step in field units.
    float Step() const { return 1.0f / 255.0f / gain; }

private:
    float gain = 1.0f;
    float bias = 0.0f;
};

// A grid of floats sampled as OpenGL samples a linear-filtered, clamp-to-edge texture.
struct Grid {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    Grid(int width, int height) : width(width), height(height), values(static_cast<std::size_t>(width) * height) {}
    float& At(int x, int y) { return values[static_cast<std::size_t>(y) * width + x]; }
    float At(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
    float Sample(float u, float v) const {
        const float tx = u * width - 0.5f, ty = v * height - 0.5f;
        const float fx = std::floor(tx), fy = std::floor(ty);
        const float wx = tx - fx, wy = ty - fy;
        auto texel = [&](float x, float y) {
            return At(std::clamp(static_cast<int>(x), 0, width - 1), std::clamp(static_cast<int>(y), 0, height - 1));
        };
        return (texel(fx, fy) * (1 - wx) + texel(fx + 1, fy) * wx) * (1 - wy) +
               (texel(fx, fy + 1) * (1 - wx) + texel(fx + 1, fy + 1) * wx) * wy;
    }
};

// One channel of a picture as a grid of 0..1 values.
inline Grid ChannelGrid(const Picture& picture, int channel) {
    Grid grid(static_cast<int>(picture.width), static_cast<int>(picture.height));
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x)
            grid.At(x, y) = Channel(picture.At(x, y)[channel]);
    return grid;
}

}  // namespace probe
