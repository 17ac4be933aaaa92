// The GPU memory debris adds to an instance, worked out on the CPU from the output and render
// sizes. Pure functions: no OpenGL.
//
// What the pieces leave on each output pixel (their colour in front of the body and behind it,
// their glow, the floor shadow) is gathered in accumulators of half floats, up to 34 bytes a
// pixel: at 3840 x 2160 that would be some 280 MB. Only those the material's shape changes
// exist, and they hold one horizontal band of the output at a time, the band drawn and
// composited before the next: its rows are what is left of a budget of 7.5 bytes per output
// pixel (at least 15 MB, what 1920 x 1080 gets) after the effect's frame and the pieces' own
// targets, in whole rows of tiles.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vyrfx {

constexpr int kDebrisPieces = 96;
constexpr int kDebrisAtlasWidth = 384;   // 12 x 8 tiles of 32 x 32 pixels
constexpr int kDebrisAtlasHeight = 256;
constexpr int kDebrisBinTile = 16;       // output pixels per side of a binning tile

// The accumulators a shape's pieces change: all but the wholly glowing shapes (5 Light,
// 6 Sparks, whose colour is all glow) lie over what is behind them, and those two and 4 (Gas
// Fire) add light. Every shape casts floor shadows.
struct DebrisLayers {
    bool covers;  // colour in front and behind: two RGBA16F
    bool glows;   // glow in front and behind: two RGBA16F
};
inline DebrisLayers DebrisShapeLayers(int shape) { return {shape != 5 && shape != 6, shape >= 4 && shape <= 6}; }
// Those and the floor shadow's R16F.
inline std::int64_t DebrisAccumulatorBytesPerPixel(DebrisLayers layers) {
    return (layers.covers ? 16 : 0) + (layers.glows ? 16 : 0) + 2;
}
// Two copies of four 96 x 1 RGBA32F state textures and of the RGBA8 atlas: kept while the
// instance lives, so the pieces survive debris going off for a while.
constexpr std::int64_t kDebrisStateBytes =
    2 * (4 * kDebrisPieces * 16 + std::int64_t{kDebrisAtlasWidth} * kDebrisAtlasHeight * 4);
constexpr double kDebrisBytesPerOutputPixel = 7.5;
constexpr double kDebrisLeastBytes = 15e6;

// The tile map: one R8 texel per binning tile of the output.
inline std::int64_t DebrisTileMapBytes(int outputWidth, int outputHeight) {
    return std::int64_t{(outputWidth + kDebrisBinTile - 1) / kDebrisBinTile} *
           ((outputHeight + kDebrisBinTile - 1) / kDebrisBinTile);
}

// Output rows the accumulators hold at once: a whole number of tile rows, at least one, never
// more than the output needs. `limit` above 0 lowers it further (tests draw small outputs in
// bands with it).
inline int DebrisBandRows(int outputWidth, int outputHeight, int renderWidth, int renderHeight, DebrisLayers layers,
                          int limit = 0) {
    const double budget = std::max(kDebrisLeastBytes, kDebrisBytesPerOutputPixel * outputWidth * outputHeight);
    const double left = budget - 4.0 * renderWidth * renderHeight - static_cast<double>(kDebrisStateBytes) -
                        static_cast<double>(DebrisTileMapBytes(outputWidth, outputHeight));
    const double rowBytes = static_cast<double>(DebrisAccumulatorBytesPerPixel(layers)) * std::max(outputWidth, 1);
    const int tileRows = static_cast<int>(std::min(std::max(left / rowBytes, 0.0), 1e6)) / kDebrisBinTile;
    const int wholeOutput = (std::max(outputHeight, 1) + kDebrisBinTile - 1) / kDebrisBinTile;
    int rows = std::clamp(tileRows, 1, wholeOutput) * kDebrisBinTile;
    if (limit > 0)
        rows = std::min(rows, std::max(limit / kDebrisBinTile, 1) * kDebrisBinTile);
    return std::min(rows, std::max(outputHeight, 1));
}

// Everything debris adds to an instance drawing without it on the direct route: the effect's
// frame at the render size (an RGBA8 target from the shared pool), the pieces' own targets, the
// tile map and the accumulators for one band.
inline std::int64_t DebrisBytes(int outputWidth, int outputHeight, int renderWidth, int renderHeight,
                                DebrisLayers layers) {
    const int rows = DebrisBandRows(outputWidth, outputHeight, renderWidth, renderHeight, layers);
    return std::int64_t{renderWidth} * renderHeight * 4 + kDebrisStateBytes +
           DebrisTileMapBytes(outputWidth, outputHeight) +
           DebrisAccumulatorBytesPerPixel(layers) * outputWidth * rows;
}

}  // namespace vyrfx
