// The memory debris adds to an instance and the bands its accumulators hold: within 64 MB at
// 3840 x 2160 and 16 MB at 1920 x 1080 at any render scale and for every shape, bands of whole
// tile rows that cover the output, one band where the output is small.
#include <gtest/gtest.h>

#include "framework/debris/DebrisMemory.h"

namespace {

using vyrfx::DebrisBandRows;
using vyrfx::DebrisBytes;
using vyrfx::DebrisLayers;
using vyrfx::kDebrisBinTile;

constexpr DebrisLayers kAll{true, true};  // Gas Fire: colour and glow

TEST(DebrisMemoryTest, LargeOutputsStayWithinTheirBudgetAtEveryRenderScale) {
    struct Case {
        int width, height;
        double limit;  // bytes
    };
    for (const Case& c : {Case{3840, 2160, 64e6}, Case{1920, 1080, 16e6}}) {
        for (int shape = 0; shape < 9; ++shape) {
            const DebrisLayers layers = vyrfx::DebrisShapeLayers(shape);
            for (const double scale : {1.0, 0.75, 0.5}) {
                SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", shape " +
                             std::to_string(shape) + " at " + std::to_string(scale));
                const int renderWidth = static_cast<int>(c.width * scale);
                const int renderHeight = static_cast<int>(c.height * scale);
                const int rows = DebrisBandRows(c.width, c.height, renderWidth, renderHeight, layers);
                EXPECT_LE(static_cast<double>(DebrisBytes(c.width, c.height, renderWidth, renderHeight, layers)),
                          c.limit);
                EXPECT_EQ(rows % kDebrisBinTile, 0);
                // Not needlessly thin: a dozen bands at most at full size, fewer when the frame is smaller.
                EXPECT_GE(rows * 12, c.height);
                if (scale < 1.0) {
                    EXPECT_GT(rows, DebrisBandRows(c.width, c.height, c.width, c.height, layers));
                }
            }
        }
    }
}

TEST(DebrisMemoryTest, ShapesHoldOnlyTheAccumulatorsTheyChange) {
    struct Case {
        int shape;
        bool covers, glows;
        long long bytes;
    };
    // Fragment, Solid, Leaf, Water and Viscous, Gas Fire, Light, Sparks, Sand, Digital, and a
    // shape beyond the table, drawn as Digital.
    const Case cases[] = {{0, true, false, 18}, {1, true, false, 18}, {2, true, false, 18}, {3, true, false, 18},
                          {4, true, true, 34},  {5, false, true, 18}, {6, false, true, 18}, {7, true, false, 18},
                          {8, true, false, 18}, {12, true, false, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE("shape " + std::to_string(c.shape));
        const DebrisLayers layers = vyrfx::DebrisShapeLayers(c.shape);
        EXPECT_EQ(layers.covers, c.covers);
        EXPECT_EQ(layers.glows, c.glows);
        EXPECT_EQ(vyrfx::DebrisAccumulatorBytesPerPixel(layers), c.bytes);
    }
    // Half the bytes a pixel, nearly twice the rows a band.
    EXPECT_EQ(DebrisBandRows(1920, 1080, 1920, 1080, kAll), 96);
    EXPECT_EQ(DebrisBandRows(1920, 1080, 1920, 1080, vyrfx::DebrisShapeLayers(0)), 176);
}

TEST(DebrisMemoryTest, BandsAreWholeTileRowsUnlessOneBandHoldsTheOutput) {
    struct Case {
        int width, height, limit;
        int rows;
    };
    const Case cases[] = {
        {256, 64, 0, 64},       // small: one band, as high as the output
        {640, 360, 0, 360},     // the demo's size: still one band
        {1280, 720, 0, 240},    // the least budget: three bands
        {256, 64, 16, 16},      // a limit makes bands of it
        {256, 64, 20, 16},      // rounded down to whole tiles
        {256, 64, 5, 16},       // at least one tile row
        {256, 10, 16, 10},      // never more than the output
        {1, 1, 0, 1},           // the smallest output
        {0, 0, 0, 1},           // no output: still a row, never 0 or below
        {16384, 64, 0, 16},     // very wide: a tile row at a time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " limit " + std::to_string(c.limit));
        EXPECT_EQ(DebrisBandRows(c.width, c.height, c.width, c.height, kAll, c.limit), c.rows);
    }
}

}  // namespace
