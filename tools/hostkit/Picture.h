#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace hostkit {

using Rgba = std::array<std::uint8_t, 4>;

// An RGBA8 picture, 4 bytes per pixel, premultiplied as a host hands it over.
// Rows run bottom-up: row 0 is the bottom row, the order OpenGL stores textures in and
// glReadPixels answers, so pictures go to and come from OpenGL without flipping.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    Picture() = default;
    Picture(std::uint32_t width, std::uint32_t height, Rgba fill = {0, 0, 0, 0});

    // True when both sizes are non-zero and the pixel data has exactly width * height * 4 bytes.
    bool IsValid() const;
    // (x, y) from the bottom-left corner; the caller keeps them inside the picture.
    Rgba At(std::uint32_t x, std::uint32_t y) const;
    void Set(std::uint32_t x, std::uint32_t y, Rgba colour);
};

}  // namespace hostkit
