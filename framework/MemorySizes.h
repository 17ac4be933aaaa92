// The sizes the frame memories are rendered at, worked out on the CPU every frame from the
// output and the memory's settings. Pure functions: no OpenGL.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vyrfx {

struct MemorySize {
    int width;
    int height;
};

// Both sides shrunk alike until width x height fits `maxPixels`, each truncated and at least 8.
inline MemorySize FitPixels(MemorySize size, double maxPixels) {
    const double pixels = static_cast<double>(size.width) * size.height;
    if (pixels <= maxPixels)
        return size;
    const double factor = 1.0 / std::sqrt(pixels / maxPixels);
    return {std::max(8, static_cast<int>(size.width * factor)), std::max(8, static_cast<int>(size.height * factor))};
}

// History and state: a share of the host viewport, at least 8 x 8 and at most the pixels of
// 1920 x 1080.
inline MemorySize ScaledMemorySize(int viewportWidth, int viewportHeight, float scale) {
    const MemorySize scaled{std::max(8, static_cast<int>(std::lround(viewportWidth * static_cast<double>(scale)))),
                            std::max(8, static_cast<int>(std::lround(viewportHeight * static_cast<double>(scale))))};
    return FitPixels(scaled, 2073600.0);
}

// The pre-pass: `scale` of the render size, never lower than min(720, render height) lines
// (judged on the render height before its minimum of 16), within the pixel budget (at least
// 4096); a fixed width above 0 replaces all of it.
inline MemorySize PrePassSize(int renderWidth, int renderHeight, int renderHeightUnclamped, float scale,
                              double pixelBudget, int fixedWidth, int fixedHeight) {
    if (fixedWidth > 0)
        return {fixedWidth, fixedHeight};
    double s = scale;
    if (renderHeightUnclamped > 720 && renderHeight * s < 720.0)
        s = 720.0 / renderHeight;
    if (renderHeightUnclamped <= 720 && s < 1.0)
        s = 1.0;
    const MemorySize scaled{std::max(8, static_cast<int>(std::lround(renderWidth * s))),
                            std::max(8, static_cast<int>(std::lround(renderHeight * s)))};
    return FitPixels(scaled, std::max(4096.0, pixelBudget));
}

// The stabiliser and the reveal: the input's allocated size, so they keep its layout; at most
// the render size when rendering scaled.
inline MemorySize StabiliserSize(std::uint32_t hardwareWidth, std::uint32_t hardwareHeight, float renderScale,
                                 int renderWidth, int renderHeight) {
    MemorySize size{std::max(1, static_cast<int>(std::min<std::uint32_t>(hardwareWidth, 1u << 30))),
                    std::max(1, static_cast<int>(std::min<std::uint32_t>(hardwareHeight, 1u << 30)))};
    if (renderScale < 0.999f) {
        size.width = std::min(size.width, renderWidth);
        size.height = std::min(size.height, renderHeight);
    }
    return size;
}

}  // namespace vyrfx
