// What rendering tests compute on the CPU and compare read-back pixels with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tools/hostkit/Picture.h"

namespace pixels {

// Luma of a colour, the weights the effect and the framework use.
inline float Luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

// A 0..1 value as the 8-bit channel a target stores.
inline std::uint8_t Byte(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Every channel within `tolerance` 1/255 steps.
inline ::testing::AssertionResult Near(hostkit::Rgba actual, hostkit::Rgba expected, int tolerance) {
    for (int c = 0; c < 4; ++c)
        if (std::abs(actual[c] - expected[c]) > tolerance)
            return ::testing::AssertionFailure()
                   << "(" << +actual[0] << "," << +actual[1] << "," << +actual[2] << "," << +actual[3]
                   << ") vs expected (" << +expected[0] << "," << +expected[1] << "," << +expected[2] << ","
                   << +expected[3] << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace pixels
