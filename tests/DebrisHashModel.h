// The debris programs' hash h21 worked out on the CPU, step for step: the same integer
// operations on the arguments' bits, so CPU and GPU agree exactly.
#pragma once

#include <cstdint>
#include <cstring>

namespace debrishash {

inline std::uint32_t Mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

inline std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float H21(float x, float y) {
    return static_cast<float>(Mix(Bits(x) ^ Mix(Bits(y) + 0x9e3779b9u)) >> 8) * (1.0f / 16777216.0f);
}

}  // namespace debrishash
