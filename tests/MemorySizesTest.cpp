// The sizes of the frame memories: the pre-pass's line minimum and pixel budget, the share of
// the viewport with its cap for history and state, and the stabiliser's input layout.
#include <gtest/gtest.h>

#include "framework/MemorySizes.h"

namespace {

using vyrfx::MemorySize;

::testing::AssertionResult SizeIs(MemorySize actual, int width, int height) {
    if (actual.width == width && actual.height == height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.width << "x" << actual.height << ", expected " << width << "x"
                                         << height;
}

TEST(MemorySizesTest, PrePassKeepsItsLinesWithinTheBudget) {
    struct Case {
        int renderWidth, renderHeight, renderHeightUnclamped;
        float scale;
        double budget;
        int width, height;
    };
    const Case cases[] = {
        // Half of 1080 lines is below 720: raised to 720 lines, within the budget.
        {1920, 1080, 1080, 0.5f, 1036800.0, 1280, 720},
        // 1920 x 1080 from the scale exceeds the budget: both sides times sqrt(1/2), truncated.
        {3840, 2160, 2160, 0.5f, 1036800.0, 1357, 763},
        // An output of 720 lines or fewer keeps all of them.
        {1280, 600, 600, 0.5f, 1036800.0, 1280, 600},
        {1280, 720, 720, 0.5f, 1036800.0, 1280, 720},
        // 721 lines: the 720-line minimum, from a scale of 720 / 721.
        {1282, 721, 721, 0.5f, 1036800.0, 1280, 720},
        // A scale above the minimum stays.
        {1920, 1080, 1080, 0.9f, 4000000.0, 1728, 972},
        // 1800 x 720 is above the budget: 1609.97 x 643.99, truncated.
        {2000, 800, 800, 0.5f, 1036800.0, 1609, 643},
        // The budget is never below 4096 pixels.
        {128, 128, 128, 0.5f, 10.0, 64, 64},
        // The render size is at least 16 lines; judged on the lines before that minimum.
        {16, 16, 4, 0.5f, 1036800.0, 16, 16},
        // Never below 8 on a side.
        {4000, 4000, 4000, 0.5f, 4096.0, 64, 64},
        {100000, 16, 16, 0.5f, 4096.0, 5059, 8},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SizeIs(vyrfx::PrePassSize(c.renderWidth, c.renderHeight, c.renderHeightUnclamped, c.scale,
                                              c.budget, 0, 0),
                           c.width, c.height))
            << "render " << c.renderWidth << "x" << c.renderHeight << " scale " << c.scale << " budget " << c.budget;
    }
    // A fixed size replaces the scaled one, whatever the render size and budget.
    EXPECT_TRUE(SizeIs(vyrfx::PrePassSize(3840, 2160, 2160, 0.5f, 1036800.0, 4096, 2048), 4096, 2048));
    EXPECT_TRUE(SizeIs(vyrfx::PrePassSize(16, 16, 16, 0.5f, 1036800.0, 3, 5), 3, 5));
}

TEST(MemorySizesTest, HistoryAndStateTakeAShareOfTheViewportUpToFullHd) {
    struct Case {
        int viewportWidth, viewportHeight;
        float scale;
        int width, height;
    };
    const Case cases[] = {
        {1920, 1080, 0.5f, 960, 540},
        {1920, 1080, 1.0f, 1920, 1080},  // exactly at the cap
        {256, 64, 0.5f, 128, 32},
        {255, 63, 0.5f, 128, 32},  // halves round away from zero
        // 3840 x 2160 is four times the cap: both sides halved.
        {3840, 2160, 1.0f, 1920, 1080},
        // 2400 x 1200 is 1.389 times the cap: times 0.8485, truncated.
        {2400, 1200, 1.0f, 2036, 1018},
        {10, 10, 0.5f, 8, 8},
        {1, 1, 1.0f, 8, 8},
        // The cap never takes a side below 8.
        {1000000, 8, 1.0f, 509116, 8},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SizeIs(vyrfx::ScaledMemorySize(c.viewportWidth, c.viewportHeight, c.scale), c.width, c.height))
            << "viewport " << c.viewportWidth << "x" << c.viewportHeight << " scale " << c.scale;
}

TEST(MemorySizesTest, StabiliserTakesTheInputsAllocatedSizeCappedByTheRenderSizeWhenScaled) {
    EXPECT_TRUE(SizeIs(vyrfx::StabiliserSize(320, 80, 1.0f, 256, 64), 320, 80));
    EXPECT_TRUE(SizeIs(vyrfx::StabiliserSize(320, 80, 0.5f, 128, 32), 128, 32));
    EXPECT_TRUE(SizeIs(vyrfx::StabiliserSize(100, 20, 0.5f, 128, 32), 100, 20));
    // 0.999 and above counts as full size.
    EXPECT_TRUE(SizeIs(vyrfx::StabiliserSize(320, 80, 0.999f, 16, 16), 320, 80));
    EXPECT_TRUE(SizeIs(vyrfx::StabiliserSize(0, 0, 1.0f, 16, 16), 1, 1));
    // Sizes beyond any int are held to 2^30, which target creation then refuses.
    EXPECT_TRUE(SizeIs(vyrfx::StabiliserSize(0xFFFFFFFFu, 7, 1.0f, 16, 16), 1 << 30, 7));
}

}  // namespace
