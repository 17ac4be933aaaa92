/*
 * Stores a Picture as one flat byte vector, four bytes per pixel, with row 0 first.
 */
#include "tools/hostkit/Picture.h"

#include <cstddef>

namespace hostkit {

namespace {

// Widened to size_t before multiplying. In a 4-wide picture, (1, 2) starts at (2*4 + 1)*4 = 36.
std::size_t Offset(const Picture& picture, std::uint32_t x, std::uint32_t y) {
    return (static_cast<std::size_t>(y) * picture.width + x) * 4;
}

}  // namespace

Picture::Picture(std::uint32_t width, std::uint32_t height, Rgba fill)
    : width(width), height(height), rgba(static_cast<std::size_t>(width) * height * 4) {
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        for (std::size_t c = 0; c < 4; ++c)
            rgba[i + c] = fill[c];
}

// A Picture whose rgba was filled or resized by hand fails here when the byte count does not
// match, e.g. 2x2 with 12 bytes.
bool Picture::IsValid() const {
    return width > 0 && height > 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4;
}

Rgba Picture::At(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = Offset(*this, x, y);
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

void Picture::Set(std::uint32_t x, std::uint32_t y, Rgba colour) {
    const std::size_t i = Offset(*this, x, y);
    for (std::size_t c = 0; c < 4; ++c)
        rgba[i + c] = colour[c];
}

}  // namespace hostkit
