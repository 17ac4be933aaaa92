// The alpha stabiliser and the motion reveal through the host path: the memory probe fixture
// shows the frame input as the main pass sees it, or the reveal field, and the read-back is
// compared with the stabiliser and reveal worked out here on the CPU, frame by frame, in
// 8-bit steps like the plug-in's targets. The film effect shows the "Motion" mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "tests/PixelChecks.h"
#include "tests/FieldProbeHost.h"

namespace {

using hostkit::Picture;
using hostkit::Rgba;
using pixels::Byte;
using pixels::Luma;
using pixels::Near;
using probe::Channel;
using probe::PluginHost;
using probe::Smoothstep;

const std::string kMemoryProbe = testhost::PluginFile("MemoryProbePlugin");
const std::string kFilm = testhost::FilmPlugin();

// Entries of the probe's Show control and of the framework's option controls.
constexpr float kShowFrameInput = 0.0f, kShowReveal = 1.0f;
constexpr float kFullFrame = 0.0f, kPerson = 1.0f;
constexpr float kNoMotion = 0.0f, kMotion = 1.0f;
// Just above the reveal's threshold: the wrapper's fallback to the input takes at most 0.2 %.
constexpr float kBarelyMotion = 0.002f;

constexpr std::uint32_t kWidth = 256, kHeight = 64;


// The pipeline's frame clock as the stabiliser section sees it: the previous frame's time step,
// 1/60 s for the first frame, clamped to 1/240 ... 1/15 s.
class FrameClock {
public:
    float Dt() const { return dt; }
    void Advance(double now) {
        dt = last < 0.0 || now <= last ? 1.0f / 60.0f : static_cast<float>(std::clamp(now - last, 1.0 / 240.0, 1.0 / 15.0));
        last = now;
    }

private:
    float dt = 1.0f / 60.0f;
    double last = -1.0;
};

// The stabiliser over a whole picture: small alpha changes are eased with the edge hold, big
// ones pass, a pixel fading below 0.02 keeps its last colour; the first two frames take the
// input's alpha. The previous result starts transparent black.
class StabiliserModel {
public:
    explicit StabiliserModel(float edgeSmooth) : edgeSmooth(edgeSmooth) {}

    Picture Step(const Picture& input, float frameDt) {
        if (!previous.IsValid())
            previous = Picture(input.width, input.height);
        const float hold = std::pow(0.9f * edgeSmooth, 60.0f * frameDt);
        const bool warm = warmUp == 0;
        warmUp = std::max(0, warmUp - 1);
        Picture out(input.width, input.height);
        for (std::uint32_t y = 0; y < input.height; ++y)
            for (std::uint32_t x = 0; x < input.width; ++x) {
                const Rgba c = input.At(x, y), p = previous.At(x, y);
                const float ca = Channel(c[3]), pa = Channel(p[3]);
                const float k = std::clamp(1.0f - hold + Smoothstep(0.1f, 0.45f, std::fabs(ca - pa)), 0.0f, 1.0f);
                const float alpha = warm ? pa + (ca - pa) * k : ca;
                Rgba result{0, 0, 0, Byte(alpha)};
                for (int i = 0; i < 3; ++i) {
                    const float straight = ca > 0.02f ? Channel(c[i]) / ca : (pa > 1e-3f ? Channel(p[i]) / pa : 0.0f);
                    result[i] = Byte(straight * alpha);
                }
                out.Set(x, y, result);
            }
        previous = out;
        return out;
    }

private:
    float edgeSmooth;
    int warmUp = 2;
    Picture previous;
};

// The motion reveal over stabilised pictures: r the trail, g the raw change of at least three
// changed texels in the 3 x 3 around a texel. Texel-centred reads, edges repeated.
class RevealModel {
public:
    // warm: both the reveal and the stabiliser past their warm-up.
    Picture Step(const Picture& current, const Picture& previous, float sensitivity, float decay, bool warm) {
        if (!trail.IsValid())
            trail = Picture(current.width, current.height);
        const float threshold = 0.14f - 0.11f * sensitivity;
        const int w = static_cast<int>(current.width), h = static_cast<int>(current.height);
        auto at = [&](const Picture& picture, int x, int y) {
            return picture.At(static_cast<std::uint32_t>(std::clamp(x, 0, w - 1)),
                              static_cast<std::uint32_t>(std::clamp(y, 0, h - 1)));
        };
        auto luma = [](Rgba c) { return Luma(Channel(c[0]), Channel(c[1]), Channel(c[2])); };
        auto changed = [&](int x, int y) {
            const Rgba c = at(current, x, y), q = at(previous, x, y);
            const float difference = std::max(std::fabs(luma(c) - luma(q)), 0.8f * std::fabs(Channel(c[3]) - Channel(q[3])));
            return difference >= threshold ? 1.0f : 0.0f;
        };
        Picture out(current.width, current.height);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float n = 0.0f;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        n += changed(x + i, y + j);
                const float raw = warm ? Smoothstep(2.5f, 5.0f, n) : 0.0f;
                const float spread = 0.5f * Channel(at(trail, x, y)[0]) +
                                     0.125f * (Channel(at(trail, x + 2, y)[0]) + Channel(at(trail, x - 2, y)[0]) +
                                               Channel(at(trail, x, y + 2)[0]) + Channel(at(trail, x, y - 2)[0]));
                out.Set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                        {Byte(std::max(raw, spread * decay)), Byte(raw), 0, 255});
            }
        trail = out;
        return out;
    }

private:
    Picture trail;
};

Picture Halves(Rgba left, Rgba right) {
    Picture picture(kWidth, kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x)
            picture.Set(x, y, x < kWidth / 2 ? left : right);
    return picture;
}

// The probe showing its frame input: the stabiliser's output whenever the stabiliser ran.
class ProbeHost : public PluginHost {
public:
    ProbeHost() : PluginHost(kMemoryProbe, kWidth, kHeight) {
        if (Ready())
            Set("Show", kShowFrameInput);
    }
};

// Each case: the pixels of successive frames at a frame rate, compared with the model at every
// frame, then the one property the case is about.
TEST(StabiliserGLTest, StabilisedAlphaFollowsBigChangesAtOnceAndEasesSmallOnes) {
    struct Case {
        const char* what;
        float edgeSmooth;
        double frameRate;
        std::vector<Rgba> frames;
        int checkedFrame;  // 0-based
        Rgba expected;     // at that frame, worked out by hand
    };
    const Rgba opaque{50, 100, 200, 255};
    const Case cases[] = {
        // Frame 4: the change exceeds 0.45, so alpha drops to 0 at once.
        {"subject leaves", 0.8f, 60.0, {opaque, opaque, opaque, {0, 0, 0, 0}, {0, 0, 0, 0}}, 3, {0, 0, 0, 0}},
        // 0.8 -> 0.75: eased by 1 - 0.72, so 204 - 0.28 * 13 = 200.4.
        {"flicker at 60 fps", 0.8f, 60.0, {{160, 160, 160, 204}, {160, 160, 160, 204}, {160, 160, 160, 204},
                                           {150, 150, 150, 191}, {150, 150, 150, 191}, {150, 150, 150, 191}},
         3, {157, 157, 157, 200}},
        // At 30 fps the hold of 1/60 s applies twice: 204 - (1 - 0.72^2) * 13 = 197.7.
        {"flicker at 30 fps", 0.8f, 30.0, {{160, 160, 160, 204}, {160, 160, 160, 204}, {160, 160, 160, 204},
                                           {150, 150, 150, 191}, {150, 150, 150, 191}},
         3, {155, 155, 155, 198}},
        // Alpha 26 -> 4 (below 0.02) is a small change, eased by 1 - 0.9: 26 - 0.1 * 22 = 23.8;
        // the colour is the previous one (straight 1, 0.5, 0), not the fading input's blue.
        {"edge pixel fades", 1.0f, 60.0, {{26, 13, 0, 26}, {26, 13, 0, 26}, {26, 13, 0, 26}, {0, 0, 4, 4}, {0, 0, 4, 4}},
         3, {24, 12, 0, 24}},
        // The first two frames take the input's alpha as it is; the third eases 110 -> 120.
        {"warm-up", 0.8f, 60.0, {{100, 100, 100, 100}, {110, 110, 110, 110}, {120, 120, 120, 120}}, 1,
         {110, 110, 110, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeHost probe;
        ASSERT_TRUE(probe.Ready()) << probe.Error();
        probe.Set("Scope", kPerson);
        probe.Set("Edge_Smooth", c.edgeSmooth);
        StabiliserModel model(c.edgeSmooth);
        FrameClock clock;
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            const double time = static_cast<double>(f) / c.frameRate;
            const Picture input(kWidth, kHeight, c.frames[f]);
            const Picture output = probe.Frame(input, time);
            const Rgba expected = model.Step(input, clock.Dt()).At(0, 0);
            clock.Advance(time);
            EXPECT_TRUE(Near(output.At(100, 30), expected, 1)) << "frame " << f + 1;
            if (static_cast<int>(f) == c.checkedFrame) {
                EXPECT_TRUE(Near(expected, c.expected, 0)) << "the model, frame " << f + 1;
            }
        }
    }
}

// The hold is given per 1/60 s: after the same time the eased alpha is the same at 30 and at
// 60 frames per second, within the 8-bit rounding of each frame.
TEST(StabiliserGLTest, FlickerIsEasedAlikeAtThirtyAndSixtyFramesPerSecond) {
    auto alphaAfter = [](double frameRate, int framesAfterStep) {
        ProbeHost probe;
        EXPECT_TRUE(probe.Ready()) << probe.Error();
        probe.Set("Scope", kPerson);
        int frame = 0;
        Picture output;
        for (; frame < 3; ++frame)
            output = probe.Frame(Picture(kWidth, kHeight, {160, 160, 160, 204}), frame / frameRate);
        for (int k = 0; k < framesAfterStep; ++k, ++frame)
            output = probe.Frame(Picture(kWidth, kHeight, {150, 150, 150, 191}), frame / frameRate);
        return static_cast<int>(output.At(10, 10)[3]);
    };
    const int sixty = alphaAfter(60.0, 2), thirty = alphaAfter(30.0, 1);
    EXPECT_NEAR(sixty, thirty, 1);
    // Between the step's two ends: 191 + 13 * 0.72^2 = 197.7.
    EXPECT_NEAR(sixty, 198, 1);
}

// Scope "Person" with Edge_Smooth 0 wants no stabiliser: the input passes untouched, even a
// pixel below 0.02 alpha. Wanting the reveal runs it anyway, with the hold at 0: alpha passes
// unchanged (no easing of the 200 -> 180 step), but the fading pixel keeps its last colour,
// which shows that the stabiliser ran.
TEST(StabiliserGLTest, PersonWithoutEdgeSmoothingStabilisesOnlyForTheReveal) {
    const Picture before = Halves({100, 100, 100, 200}, {0, 100, 200, 255});
    const Picture after = Halves({90, 90, 90, 180}, {4, 0, 0, 4});
    for (bool revealWanted : {false, true}) {
        SCOPED_TRACE(revealWanted ? "reveal wanted" : "no reveal");
        ProbeHost probe;
        ASSERT_TRUE(probe.Ready()) << probe.Error();
        probe.Set("Scope", kPerson);
        probe.Set("Edge_Smooth", 0.0f);
        probe.Set("Motion_Mode", revealWanted ? kMotion : kNoMotion);
        probe.Set("Motion", kBarelyMotion);
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_TRUE(Near(probe.Frame(before, frame / 60.0).At(60, 30), before.At(60, 30), 0));
        const Picture output = probe.Frame(after, 3 / 60.0);
        EXPECT_TRUE(Near(output.At(60, 30), after.At(60, 30), 0));
        // 4 / 255 of the straight colour (0, 100, 200) / 255.
        EXPECT_TRUE(Near(output.At(200, 30), revealWanted ? Rgba{0, 2, 3, 4} : after.At(200, 30), 0));
    }
}

// The reveal through the probe at 30 frames per second, every texel against the model: nothing
// for two frames, then the raw change of moving areas (a block changing luminance, one
// changing alpha), nothing for isolated or paired changed texels or a change below the
// threshold, a faint response along a one-texel line; once a block stops, its trail fades by
// Motion_Decay per 1/60 s (twice a frame) and spreads. A higher Motion_Sens lowers the
// threshold so that the faint block shows.
TEST(StabiliserGLTest, RevealShowsRawChangeFromTheThirdFrameAndIgnoresIsolatedTexels) {
    PluginHost probe(kMemoryProbe, kWidth, kHeight);
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    probe.Set("Show", kShowReveal);
    probe.Set("Motion_Mode", kMotion);
    probe.Set("Motion", kBarelyMotion);

    auto frameAt = [](int frame, int blockStops) {
        const bool odd = frame % 2 == 1;
        Picture picture(kWidth, kHeight, {100, 100, 100, 255});
        auto fill = [&](std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1, Rgba colour) {
            for (std::uint32_t y = y0; y < y1; ++y)
                for (std::uint32_t x = x0; x < x1; ++x)
                    picture.Set(x, y, colour);
        };
        const bool blockOdd = frame >= blockStops ? (blockStops - 1) % 2 == 1 : odd;
        fill(16, 48, 16, 48, blockOdd ? Rgba{204, 204, 204, 255} : Rgba{51, 51, 51, 255});
        fill(64, 96, 16, 48, odd ? Rgba{143, 143, 143, 255} : Rgba{128, 128, 128, 255});  // 0.059 of luminance
        fill(112, 144, 16, 48, odd ? Rgba{0, 0, 0, 128} : Rgba{0, 0, 0, 255});          // alpha only
        const Rgba flipped = odd ? Rgba{255, 255, 255, 255} : Rgba{100, 100, 100, 255};
        fill(170, 171, 20, 21, flipped);  // alone
        fill(180, 182, 30, 31, flipped);  // a pair
        fill(200, 203, 40, 41, flipped);  // three in a row
        return picture;
    };

    const int blockStops = 6;  // frame number from which the block keeps its picture
    StabiliserModel stabiliser(0.8f);
    RevealModel reveal;
    FrameClock clock;
    Picture previous(kWidth, kHeight);
    for (int frame = 1; frame <= 8; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const float sensitivity = frame >= 8 ? 1.0f : 0.6f;
        probe.Set("Motion_Sens", sensitivity);
        const double time = frame / 30.0;
        const Picture input = frameAt(frame, blockStops);
        const Picture output = probe.Frame(input, time);

        const Picture stabilised = stabiliser.Step(input, clock.Dt());
        const Picture expected =
            reveal.Step(stabilised, previous, sensitivity, std::pow(0.92f, 60.0f * clock.Dt()), frame >= 3);
        previous = stabilised;
        clock.Advance(time);

        int mismatches = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const Rgba actual = output.At(x, y), wanted = expected.At(x, y);
                if (!Near({actual[0], actual[1], 0, 255}, wanted, 2) && ++mismatches <= 5)
                    ADD_FAILURE() << "texel " << x << "," << y << ": " << Near(actual, wanted, 2).message();
            }
        EXPECT_EQ(mismatches, 0);

        // The properties the model stands for, at the middle of each area (g raw, r trail),
        // within the wrapper's 0.2 % of fallback to the input.
        const int block = output.At(32, 32)[1], faint = output.At(80, 32)[1], alphaOnly = output.At(128, 32)[1];
        if (frame < 3) {
            EXPECT_NEAR(block, 0, 1);
            EXPECT_NEAR(alphaOnly, 0, 1);
        } else {
            EXPECT_NEAR(block, frame < blockStops ? 255 : 0, 1);
            EXPECT_NEAR(alphaOnly, 255, 1);
            EXPECT_NEAR(faint, frame >= 8 ? 255 : 0, 1);
            EXPECT_NEAR(output.At(170, 20)[1], 0, 1);
            EXPECT_NEAR(output.At(180, 30)[1], 0, 1);
            EXPECT_NEAR(output.At(201, 40)[1], Byte(Smoothstep(2.5f, 5.0f, 3.0f)), 1);  // three of nine
        }
        if (frame == blockStops) {
            EXPECT_NEAR(output.At(32, 32)[0], 216, 1);  // 0.92^2 of the last raw change
        }
    }
}

// Switched off and on again, the stabiliser takes two more frames of the input's alpha as it is
// before it eases again, rather than blending with its stale picture (alpha 100 -> 150 would
// be eased to 123).
TEST(StabiliserGLTest, StabiliserWarmsUpAgainWhenSwitchedBackOn) {
    ProbeHost probe;
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    struct Step {
        float scope;
        std::uint8_t alpha;
        std::uint8_t expected;
    };
    const Step steps[] = {
        {kPerson, 100, 100}, {kPerson, 100, 100}, {kPerson, 100, 100},
        {kFullFrame, 200, 200},  // off: the host's picture
        {kPerson, 150, 150},     {kPerson, 160, 160},
        {kPerson, 170, 163},  // eased again: 160 + 0.28 x 10
    };
    for (std::size_t f = 0; f < std::size(steps); ++f) {
        probe.Set("Scope", steps[f].scope);
        const std::uint8_t a = steps[f].alpha;
        const Picture output = probe.Frame(Picture(kWidth, kHeight, {a, a, a, a}), f / 60.0);
        EXPECT_NEAR(output.At(100, 30)[3], steps[f].expected, 1) << "frame " << f + 1;
    }
}

// Switched off, the reveal keeps its last picture, still bound for the main pass; switched on
// again it shows no raw change for two frames, although the stabiliser ran all along.
TEST(StabiliserGLTest, RevealKeepsItsPictureWhileOffAndWarmsUpAgain) {
    PluginHost probe(kMemoryProbe, kWidth, kHeight);
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    probe.Set("Show", kShowReveal);
    probe.Set("Scope", kPerson);
    probe.Set("Motion", kBarelyMotion);
    const float modes[] = {kMotion, kMotion, kMotion, kNoMotion, kMotion, kMotion, kMotion};
    const int expected[] = {0, 0, 255, 255, 0, 0, 255};
    for (int f = 0; f < 7; ++f) {
        probe.Set("Motion_Mode", modes[f]);
        const std::uint8_t level = f % 2 ? 204 : 51;
        const Picture output = probe.Frame(Picture(kWidth, kHeight, {level, level, level, 255}), f / 60.0);
        EXPECT_NEAR(output.At(100, 30)[1], expected[f], 1) << "frame " << f + 1;
    }
}

// "Motion" mode of the film effect (its look off, so its picture is the input's luminance):
// before any motion is revealed the whole picture falls back towards the input by Motion; where
// the picture moves the effect shows in full, while still parts keep the fallback.
TEST(StabiliserGLTest, FilmInMotionModeShowsTheEffectOnlyWhereThePictureMoves) {
    PluginHost film(kFilm, kWidth, kHeight);
    ASSERT_TRUE(film.Ready()) << film.Error();
    for (const char* look : {"Grain", "Scratches", "Flicker", "Vignette", "Contrast"})
        film.Set(look, 0.0f);
    film.Set("Motion_Mode", kMotion);

    // Left half moving between two colours, right half still and colourful; all opaque.
    auto frameAt = [](int frame) {
        Picture picture(kWidth, kHeight);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                if (x < kWidth / 2)
                    picture.Set(x, y, frame % 2 ? Rgba{200, 60, 30, 255} : Rgba{30, 160, 220, 255});
                else
                    picture.Set(x, y, {static_cast<std::uint8_t>(x * 37 % 256), static_cast<std::uint8_t>(y * 53 % 256),
                                       static_cast<std::uint8_t>((x + y) * 11 % 256), 255});
            }
        return picture;
    };
    auto check = [](const Picture& input, const Picture& output, std::uint32_t x0, std::uint32_t x1, float fallback) {
        int mismatches = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = x0; x < x1; ++x) {
                const Rgba in = input.At(x, y);
                const float grey = Luma(Channel(in[0]), Channel(in[1]), Channel(in[2]));
                Rgba expected{0, 0, 0, 255};
                for (int c = 0; c < 3; ++c)
                    expected[c] = Byte(fallback * Channel(in[c]) + (1.0f - fallback) * grey);
                if (!Near(output.At(x, y), expected, 2) && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << Near(output.At(x, y), expected, 2).message();
            }
        return mismatches;
    };

    const float motion = 0.25f;
    film.Set("Motion", motion);
    Picture input = frameAt(1);
    EXPECT_EQ(check(input, film.Frame(input, 1 / 60.0), 0, kWidth, motion), 0) << "first frame: nothing revealed";
    input = frameAt(2);
    film.Frame(input, 2 / 60.0);
    input = frameAt(3);
    Picture output = film.Frame(input, 3 / 60.0);
    // The reveal spreads two texels a frame from the moving half: the middle stays clear of it.
    EXPECT_EQ(check(input, output, 0, 120, 0.0f), 0) << "moving half, frame 3";
    EXPECT_EQ(check(input, output, 140, kWidth, motion), 0) << "still half, frame 3";

    film.Set("Motion", 1.0f);
    input = frameAt(4);
    output = film.Frame(input, 4 / 60.0);
    EXPECT_EQ(check(input, output, 0, 120, 0.0f), 0) << "moving half, Motion 1";
    EXPECT_EQ(check(input, output, 140, kWidth, 1.0f), 0) << "still half, Motion 1";
}

// With the film's defaults ("Full Frame", "No Motion") the stabiliser does not run: an alpha
// step that it would ease reaches the picture unchanged. "Person" stabilises the same step.
TEST(StabiliserGLTest, FilmDefaultsLeaveTheInputUnstabilised) {
    for (bool person : {false, true}) {
        SCOPED_TRACE(person ? "Person" : "defaults");
        PluginHost film(kFilm, kWidth, kHeight);
        ASSERT_TRUE(film.Ready()) << film.Error();
        if (person)
            film.Set("Scope", kPerson);
        for (int frame = 0; frame < 3; ++frame)
            film.Frame(Picture(kWidth, kHeight, {160, 160, 160, 204}), frame / 60.0);
        const Picture output = film.Frame(Picture(kWidth, kHeight, {150, 150, 150, 191}), 3 / 60.0);
        EXPECT_EQ(output.At(100, 30)[3], person ? 200 : 191);
    }
}

}  // namespace
