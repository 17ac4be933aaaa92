// The mask and motion fields through the host path, as an effect reads them: the field probe
// fixture shows a field as colour, and the read-back is compared with the field worked out
// here on the CPU from the input picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "tests/PixelChecks.h"
#include "tests/FieldProbeHost.h"

namespace {

using hostkit::Picture;
using hostkit::Rgba;
using pixels::Luma;
using probe::Channel;
using probe::Grid;
using probe::ProbeHost;
using probe::Smoothstep;

constexpr int kFieldWidth = 480;


Picture Grey(std::uint32_t width, std::uint32_t height, std::uint8_t level) {
    return Picture(width, height, {level, level, level, 255});
}

// The mask pass's coverage in "Alpha" mode: the input's alpha, a 2 x 2 supersample at
// quarter-texel offsets around each field texel.
Grid AlphaMaskField(const Picture& input, int fieldHeight) {
    const Grid alpha = probe::ChannelGrid(input, 3);
    Grid field(kFieldWidth, fieldHeight);
    const float ox = 0.25f / kFieldWidth, oy = 0.25f / fieldHeight;
    for (int j = 0; j < fieldHeight; ++j)
        for (int i = 0; i < kFieldWidth; ++i) {
            const float u = (i + 0.5f) / kFieldWidth, v = (j + 0.5f) / fieldHeight;
            float sum = 0.0f;
            for (float dy : {-oy, oy})
                for (float dx : {-ox, ox})
                    sum += alpha.Sample(std::clamp(u + dx, 0.0f, 1.0f), std::clamp(v + dy, 0.0f, 1.0f));
            field.At(i, j) = sum * 0.25f;
        }
    return field;
}

// The field's height follows the aspect of the viewport the host last reported: a picture
// made of alternating opaque and clear rows, one per field row, shows up as its exact
// supersampled stripes only when the field has that many rows. The aspects of 1920 x 1080
// (270 rows) and 1080 x 1920 (853), at a tenth of the size; 10000 x 100 gets the minimum 16.
TEST(FieldsGLTest, FieldHeightFollowsTheRecordedViewport) {
    struct Case {
        std::uint32_t width, height;
        int fieldHeight;
    };
    const Case cases[] = {{192, 108, 270}, {108, 192, 853}, {10000, 100, 16}};
    ProbeHost probe(cases[0].width, cases[0].height);
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    probe.Set("Scope", probe::kPerson);
    probe.Set("Mask_Source", probe::kAlpha);
    probe.Show(probe::Mask);

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        if (&c != &cases[0]) {
            ASSERT_TRUE(probe.Host().Resize(c.width, c.height, FFGLViewportStruct{0, 0, c.width, c.height}))
                << probe.Error();
        }
        Picture stripes(kFieldWidth, static_cast<std::uint32_t>(c.fieldHeight));
        for (std::uint32_t y = 0; y < stripes.height; ++y)
            for (std::uint32_t x = 0; x < stripes.width; ++x)
                stripes.Set(x, y, y % 2 ? Rgba{0, 0, 0, 0} : Rgba{255, 255, 255, 255});
        const Grid field = AlphaMaskField(stripes, c.fieldHeight);
        const Picture output = probe.Frame(stripes, 1.0);

        int mismatches = 0;
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::uint32_t x = 0; x < c.width; x += 13) {
                const float expected = field.Sample((x + 0.5f) / c.width, (y + 0.5f) / c.height);
                if (std::fabs(probe.Value(output, x, y, 0) - expected) > 2.0f / 255.0f && ++mismatches < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << probe.Value(output, x, y, 0) << " vs "
                                  << expected;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

// Eight bands of different pixels, 32 output pixels (60 field texels) wide: at a band's middle
// both blurs reach only pixels of the band, so r, g and b are all the band's coverage.
struct Band {
    Rgba pixel;
};
const Band kBands[] = {
    {{0, 0, 0, 0}},          // clear
    {{255, 255, 255, 0}},    // clear, with colour above its coverage
    {{128, 128, 128, 255}},  // luma 0.502
    {{140, 140, 140, 255}},  // luma 0.549
    {{100, 100, 100, 255}},  // luma 0.392
    {{64, 64, 64, 128}},     // half covered, straight luma 0.5
    {{200, 100, 50, 255}},   // luma 0.487
    {{255, 255, 255, 255}},
};
constexpr std::uint32_t kBandWidth = 32;

Picture Bands(std::uint32_t height) {
    Picture picture(kBandWidth * 8, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x)
            picture.Set(x, y, kBands[x / kBandWidth].pixel);
    return picture;
}

TEST(FieldsGLTest, MaskModesGiveTheCoverageOfEachPixel) {
    enum Mode { FullFrame, Alpha, LumaKey };
    struct Case {
        const char* what;
        float scope, maskSource, lumaKey;
        Mode mode;
    };
    const Case cases[] = {
        {"Full Frame", probe::kFullFrame, probe::kAlpha, 0.12f, FullFrame},
        {"Full Frame over Luma Key", probe::kFullFrame, probe::kLumaKey, 0.5f, FullFrame},
        {"Alpha", probe::kPerson, probe::kAlpha, 0.12f, Alpha},
        {"Luma Key at 0.5", probe::kPerson, probe::kLumaKey, 0.5f, LumaKey},
        {"Luma Key at 0.3", probe::kPerson, probe::kLumaKey, 0.3f, LumaKey},
        // Full coverage has a mask program of its own: back to it from a keyed mask.
        {"Full Frame again", probe::kFullFrame, probe::kLumaKey, 0.3f, FullFrame},
    };
    const std::uint32_t height = 64;
    ProbeHost probe(kBandWidth * 8, height);
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    const Picture input = Bands(height);

    double seconds = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe.Set("Scope", c.scope);
        probe.Set("Mask_Source", c.maskSource);
        probe.Set("Luma_Key", c.lumaKey);
        probe.Show(probe::Mask);
        const Picture mask = probe.Frame(input, seconds += 1.0 / 60.0);
        probe.Show(probe::MaskLuma);
        const Picture luma = probe.Frame(input, seconds += 1.0 / 60.0);

        for (std::uint32_t band = 0; band < 8; ++band) {
            const Rgba pixel = kBands[band].pixel;
            const float a = Channel(pixel[3]);
            // Straight colour's luma, for pixels with any coverage.
            const float straight =
                pixel[3] ? Luma(Channel(pixel[0]), Channel(pixel[1]), Channel(pixel[2])) / a : 0.0f;
            float coverage = 1.0f;
            if (c.mode == Alpha)
                coverage = a;
            if (c.mode == LumaKey)
                coverage = pixel[3] ? Smoothstep(c.lumaKey - 0.04f, c.lumaKey + 0.04f, straight) : 0.0f;
            for (std::uint32_t x = band * kBandWidth + 15; x <= band * kBandWidth + 17; ++x)
                for (std::uint32_t y = 0; y < height; y += 7) {
                    for (int channel = 0; channel < 3; ++channel)
                        EXPECT_NEAR(probe.Value(mask, x, y, channel), coverage, 2.0f / 255.0f)
                            << "band " << band << " channel " << channel << " pixel " << x << "," << y;
                    // The luma of the picture as it is, premultiplied: clear pixels have none.
                    EXPECT_NEAR(probe.Value(luma, x, y, 0), straight * a, 2.0f / 255.0f)
                        << "band " << band << " pixel " << x << "," << y;
                }
        }
    }
}

// The blurs on the CPU: one axis of the small kernel (weights exp(-i^2 / 8), taps -4..4, one
// texel apart) or the large one (exp(-i^2 / 32), taps -7..7, three texels apart), normalised,
// reading at texel centres with the edges clamped.
Grid BlurAxis(const Grid& source, bool large, bool vertical) {
    Grid blurred(source.width, source.height);
    const int reach = large ? 7 : 4;
    const float spread = large ? 32.0f : 8.0f;
    const int step = large ? 3 : 1;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            float sum = 0.0f, weights = 0.0f;
            for (int i = -reach; i <= reach; ++i) {
                const float w = std::exp(-static_cast<float>(i * i) / spread);
                const int sx = vertical ? x : std::clamp(x + step * i, 0, source.width - 1);
                const int sy = vertical ? std::clamp(y + step * i, 0, source.height - 1) : y;
                sum += w * source.At(sx, sy);
                weights += w;
            }
            blurred.At(x, y) = sum / weights;
        }
    return blurred;
}

// The two blurs away from their centres: a one-texel line across the field (as the mask pass
// makes it: 0.75 on the line, 0.125 beside it), along each axis, and a step. The output is
// 480 x 48, one pixel per field texel, the field shown four times magnified so the kernels'
// tails read in 1/1020 steps; every texel within 26 of the line or step is compared with the
// separable kernels worked out here (tolerance 2/255 of the magnified output: half floats and
// 8-bit output). A kernel with another spread, spacing or normalisation is out by far more.
TEST(FieldsGLTest, BothBlurKernelsSpreadAsTheirWeightsSay) {
    constexpr std::uint32_t kWidth = 480, kHeight = 48;
    constexpr float kGain = 4.0f;
    struct Case {
        const char* what;
        bool vertical;  // across the rows: the vertical pass does the blurring
        bool step;      // everything before the position is covered
        std::uint32_t position;
    };
    const Case cases[] = {
        {"one column: the horizontal pass", false, false, 240},
        {"one row: the vertical pass", true, false, 24},
        {"a step from covered to clear", false, true, 300},
    };
    ProbeHost probe(kWidth, kHeight);
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    probe.Set("Scope", probe::kPerson);
    probe.Set("Mask_Source", probe::kAlpha);
    probe.Show(probe::Mask, kGain);
    double seconds = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture input(kWidth, kHeight);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const std::uint32_t along = c.vertical ? y : x;
                if (c.step ? along < c.position : along == c.position)
                    input.Set(x, y, {255, 255, 255, 255});
            }
        const Grid mask = AlphaMaskField(input, kHeight);
        const Grid small = BlurAxis(BlurAxis(mask, false, false), false, true);
        const Grid large = BlurAxis(BlurAxis(mask, true, false), true, true);
        const Picture output = probe.Frame(input, seconds += 1.0 / 60.0);

        int bad = 0;
        for (int offset = -26; offset <= 26; ++offset) {
            const int at = static_cast<int>(c.position) + offset;
            for (int across : {5, 17, 33}) {
                const int x = c.vertical ? across * 10 : at;
                const int y = c.vertical ? at : across;
                if (y < 0 || y >= static_cast<int>(kHeight))
                    continue;
                const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
                const float expected[2] = {small.At(x, y), large.At(x, y)};
                for (int k = 0; k < 2; ++k) {
                    const float shown = std::min(expected[k] * kGain, 1.0f);
                    const float got = Channel(output.At(ux, uy)[1 + k]);
                    if (std::fabs(got - shown) > 2.0f / 255.0f && bad++ < 6)
                        ADD_FAILURE() << (k ? "large" : "small") << " blur at offset " << offset << ": " << got
                                      << " against " << shown;
                }
            }
        }
        EXPECT_EQ(bad, 0);
    }
}

// Small changes of the mask field (below 0.06 in a channel) are eased in by 1 - h per frame,
// h = (0.9 Edge_Smooth) to the power 60 frameDt, frameDt being the previous frame's; the
// first two frames after the fields are made take the fresh field whatever it is. Seen on
// the luma channel, magnified ten times about 0.5.
TEST(FieldsGLTest, EdgeSmoothingEasesSmallChangesInAfterTwoFreshFrames) {
    struct Case {
        double step;
        float edgeSmooth;
    };
    const Case cases[] = {{1.0 / 60.0, 0.8f}, {1.0 / 30.0, 0.8f}, {1.0 / 60.0, 0.0f}};
    const std::uint8_t levels[] = {77, 128, 140, 140, 140};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Edge_Smooth " << c.edgeSmooth << ", frames " << c.step << " s apart");
        ProbeHost probe(256, 16);
        ASSERT_TRUE(probe.Ready()) << probe.Error();
        probe.Set("Scope", probe::kFullFrame);
        probe.Set("Edge_Smooth", c.edgeSmooth);
        probe.Show(probe::MaskLuma, 10.0f, -4.5f);

        const float hold = std::pow(0.9f * c.edgeSmooth, 60.0f * static_cast<float>(c.step));
        const float blend = c.edgeSmooth > 0.001f ? 1.0f - hold : 1.0f;
        float smoothed = 0.0f;
        for (std::size_t frame = 0; frame < std::size(levels); ++frame) {
            const float fresh = Channel(levels[frame]);
            smoothed = frame < 2 ? fresh : smoothed + blend * (fresh - smoothed);
            const Picture output = probe.Frame(Grey(256, 16, levels[frame]), frame * c.step);
            if (frame == 0)
                continue;  // 0.3: outside the magnified range
            for (std::uint32_t x : {0u, 100u, 255u})
                EXPECT_NEAR(probe.Value(output, x, 8, 0), smoothed, 0.0015f) << "frame " << frame << " x " << x;
        }
    }
}

// The motion field of a uniform picture, frame by frame: raw motion is the smoothstep of the
// luma change between the threshold mix(0.14, 0.012, Motion_Sens) and 2.5 times it plus 0.02,
// none in the two frames after the fields are made; the trail keeps the larger of raw motion
// and its old value times Motion_Decay per 1/60 s.
TEST(FieldsGLTest, LumaChangesAboveTheThresholdGiveRawMotionAfterTwoFrames) {
    struct Step {
        std::uint8_t level;
        float sens;
    };
    const Step steps[] = {
        {51, 0.6f},  {204, 0.6f},  // the fields' first two frames: a big change, no motion
        {51, 0.6f},                // 0.6 change: full motion
        {61, 0.6f},                // 0.04: below the threshold 0.063, the trail decays
        {61, 0.6f},                // still
        {112, 0.0f},               // 0.2 at the least sensitive setting: partial
        {127, 1.0f},               // 0.06 at the most sensitive setting: full
        {128, 1.0f},               // 1/255: none
    };
    const float decay = 0.92f;
    ProbeHost probe(256, 16);
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    probe.Set("Scope", probe::kFullFrame);
    probe.Set("Motion_Decay", decay);
    probe.Show(probe::Motion);

    float previousLuma = 0.0f, trail = 0.0f;
    for (std::size_t frame = 0; frame < std::size(steps); ++frame) {
        const Step& s = steps[frame];
        probe.Set("Motion_Sens", s.sens);
        const float luma = Channel(s.level);
        const float threshold = 0.14f + (0.012f - 0.14f) * s.sens;
        const float change = std::fabs(luma - previousLuma);
        const float raw = frame < 2 ? 0.0f : Smoothstep(threshold, threshold * 2.5f + 0.02f, change);
        trail = std::max(raw, trail * decay);
        previousLuma = luma;

        const Picture output = probe.Frame(Grey(256, 16, s.level), frame / 60.0);
        for (std::uint32_t x : {0u, 128u, 255u}) {
            SCOPED_TRACE(testing::Message() << "frame " << frame << " x " << x);
            EXPECT_NEAR(probe.Value(output, x, 8, 0), trail, 2.0f / 255.0f) << "trail";
            EXPECT_NEAR(probe.Value(output, x, 8, 1), raw, 2.0f / 255.0f) << "raw motion";
            EXPECT_NEAR(probe.Value(output, x, 8, 2), luma, 1.0f / 255.0f) << "luma";
        }
    }
}

TEST(FieldsGLTest, AStillPictureGivesNoMotion) {
    // A horizontal ramp, the same every frame.
    Picture ramp(256, 16);
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 256; ++x)
            ramp.Set(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(255 - x), 90, 255});
    ProbeHost probe(256, 16);
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    probe.Set("Scope", probe::kFullFrame);
    probe.Show(probe::Motion);
    for (int frame = 0; frame < 5; ++frame) {
        const Picture output = probe.Frame(ramp, frame / 60.0);
        for (std::uint32_t y = 0; y < 16; y += 5)
            for (std::uint32_t x = 0; x < 256; ++x) {
                ASSERT_EQ(output.At(x, y)[0], 0) << "trail at " << x << "," << y << " frame " << frame;
                ASSERT_EQ(output.At(x, y)[1], 0) << "raw motion at " << x << "," << y << " frame " << frame;
            }
    }
}

// The same 4/60 s after a change, at 60 and at 30 frames per second: the trail has fallen to
// Motion_Decay^2 after 2/60 s and Motion_Decay^4 after 4/60 s either way.
TEST(FieldsGLTest, TheTrailFadesByMotionDecayPerSixtiethOfASecondAtAnyFrameRate) {
    const float decay = 0.9f;
    std::vector<float> trails[2];
    for (int rate = 0; rate < 2; ++rate) {
        const int framesPerStep = rate == 0 ? 1 : 2;  // sixtieths of a second between frames
        SCOPED_TRACE(testing::Message() << 60 / framesPerStep << " frames per second");
        ProbeHost probe(256, 16);
        ASSERT_TRUE(probe.Ready()) << probe.Error();
        probe.Set("Scope", probe::kFullFrame);
        probe.Set("Motion_Decay", decay);
        probe.Show(probe::Motion);
        const Picture dark = Grey(256, 16, 40), light = Grey(256, 16, 220);
        int sixtieths = 0;
        probe.Frame(dark, 0.0);
        probe.Frame(dark, (sixtieths += framesPerStep) / 60.0);
        const Picture change = probe.Frame(light, (sixtieths += framesPerStep) / 60.0);
        EXPECT_NEAR(probe.Value(change, 128, 8, 0), 1.0f, 1.0f / 255.0f);
        for (int after = framesPerStep; after <= 4; after += framesPerStep) {
            const Picture output = probe.Frame(light, (sixtieths += framesPerStep) / 60.0);
            const float trail = probe.Value(output, 128, 8, 0);
            EXPECT_NEAR(trail, std::pow(decay, static_cast<float>(after)), 2.0f / 255.0f) << after << "/60 s after";
            if (after % 2 == 0)
                trails[rate].push_back(trail);
        }
    }
    ASSERT_EQ(trails[0].size(), trails[1].size());
    for (std::size_t i = 0; i < trails[0].size(); ++i)
        EXPECT_NEAR(trails[0][i], trails[1][i], 1.0f / 255.0f) << "the same moment at both rates";
}

}  // namespace
