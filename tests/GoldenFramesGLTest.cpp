// Golden frames: short renders of the product plug-in, driven through plugMain by the host kit,
// compared with pictures stored in tests/golden/. They guard the look while the frame's cost is
// worked on: any change in what a setting draws shows here, beyond rounding.
//
// The effect's clock follows the host's time (FX_DEMO_CLOCK) and every frame's host time is
// fixed, so a run draws the same pictures every time. The input is drawn here: a lit figure
// walking along a wall, half the picture transparent above it (a dark opaque variant for the
// luma key), moving fast enough that motion, inertia and debris have work.
//
// Regenerate on purpose only, after checking the new look: `make golden` (FX_GOLDEN_UPDATE=1
// makes every case write its picture instead of comparing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "tests/PixelChecks.h"
#include "tools/hostkit/Host.h"

namespace {

using hostkit::Picture;

// The plug-in reads FX_DEMO_CLOCK once, at its first frame in the process; any value counts.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "", 1) == 0;

const std::string kGoldenDir = std::string(FX_SOURCE_DIR) + "/tests/golden/";

// Tolerances, in 1/255 steps over every channel of every pixel. The mean catches a change of
// look anywhere (a control that stops acting moves it by several steps, a missing scratch line
// by more than one). The maximum is taken against the stored pixel's 3 x 3 neighbourhood: a
// value outside the range of its neighbours by more than that is a wrong colour, while an edge
// moved by a fraction of a pixel (filtering of the inertia displacement, rounding of the fields
// that place the person's edge) stays between its neighbours. The share of values that differ
// plainly by more than 8 steps bounds how much of the picture may move at all: the edges of a
// moving figure, not a feature.
constexpr double kMeanTolerance = 0.5;
constexpr int kMaxTolerance = 24;
constexpr double kBeyondEightShare = 0.005;

// A premultiplied RGBA8 pixel from straight colour.
hostkit::Rgba Premultiplied(double r, double g, double b, double a) {
    a = std::clamp(a, 0.0, 1.0);
    return {pixels::Byte(static_cast<float>(r * a)), pixels::Byte(static_cast<float>(g * a)),
            pixels::Byte(static_cast<float>(b * a)), pixels::Byte(static_cast<float>(a))};
}

// The input at host time t: a wall of coloured bricks on the lower 55 % (opaque), transparent
// above (or dark and opaque everywhere for the luma key), and a bright figure, an ellipse body
// with a round head and a soft 2-pixel alpha edge, walking right at a third of the width a second.
Picture InputPicture(std::uint32_t width, std::uint32_t height, double t, bool darkOpaque) {
    Picture picture(width, height);
    const double cx = 0.25 + 0.33 * (t - 1.0);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width;
            const double v = (y + 0.5) / height;
            double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
            if (darkOpaque) {
                r = 0.04 + 0.03 * u;
                g = 0.05;
                b = 0.06 + 0.02 * v;
                a = 1.0;
            } else if (v < 0.55) {
                const int brick = (static_cast<int>(u * 16.0 + (static_cast<int>(v * 12.0) % 2) * 0.5) +
                                   static_cast<int>(v * 12.0)) % 3;
                r = 0.45 + 0.12 * brick;
                g = 0.30 + 0.05 * brick;
                b = 0.22 + 0.4 * v;
                a = 1.0;
            }
            // The figure in pixels: body ellipse and head circle, distances to their edges.
            const double px = (u - cx) * width;
            const double body = (std::hypot(px / (0.08 * width), (v - 0.4) / 0.28) - 1.0) * 0.08 * width;
            const double head = std::hypot(px, (v - 0.8) * height) - 0.09 * height;
            const double coverage = std::clamp(0.5 - std::min(body, head) / 2.0, 0.0, 1.0);
            // Premultiplied "figure over background", back to straight colour.
            const double shade = 0.6 + 0.4 * std::clamp(0.5 - px / (0.16 * width) + 0.3 * v, 0.0, 1.0);
            const double outA = coverage + a * (1.0 - coverage);
            if (outA > 0.0) {
                r = (0.95 * shade * coverage + r * a * (1.0 - coverage)) / outA;
                g = (0.78 * shade * coverage + g * a * (1.0 - coverage)) / outA;
                b = ((0.62 * shade + 0.2 * v) * coverage + b * a * (1.0 - coverage)) / outA;
            }
            a = outA;
            picture.Set(x, y, Premultiplied(r, g, b, a));
        }
    return picture;
}

struct GoldenCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    int frames;
    std::map<std::string, float> settings;  // parameter name to value (options: entry index)
    bool darkOpaque = false;
    // The part of the last frame that is stored and compared (x, y from the top-left, w, h);
    // zero width for the whole frame.
    std::uint32_t crop[4] = {0, 0, 0, 0};
};

// Test listings show the case's name, not its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// Option entries.
constexpr float kPerson = 1.0f;
constexpr float kLumaKey = 1.0f;
constexpr float kFragment = 2.0f;
constexpr float kWater = 5.0f;
constexpr float kSparks = 9.0f;
constexpr float kHalfScale = 3.0f;

// Wide pictures: the fields are 480 wide whatever the output, and their height follows its aspect.
const std::vector<GoldenCase> kCases = {
    {"film_defaults", 256, 128, 6, {}},
    {"look_pushed", 256, 128, 6, {{"Grain", 1}, {"Scratches", 1}, {"Flicker", 1}, {"Vignette", 1}, {"Contrast", 1}}},
    {"look_quiet_mix", 256, 128, 6, {{"Grain", 0}, {"Scratches", 0}, {"Flicker", 0}, {"Vignette", 0}, {"Mix", 0.5f}}},
    {"studio_3d", 256, 128, 8, {{"Studio_3D", 1}, {"Scope", kPerson}}},
    {"volume_3d", 256, 128, 8, {{"Volume_3D", 1}, {"Scope", kPerson}}},
    {"motion_mode", 256, 128, 8, {{"Motion_Mode", 1}, {"Motion", 1}}},
    {"person_alpha_inertia", 256, 128, 10, {{"Scope", kPerson}, {"Inertia", 2}}},
    {"person_luma_key", 256, 128, 6, {{"Scope", kPerson}, {"Mask_Source", kLumaKey}}, true},
    {"debris_fragment", 256, 128, 16, {{"Scope", kPerson}, {"Material", kFragment}, {"Debris", 1}}},
    {"debris_sparks", 256, 128, 16, {{"Scope", kPerson}, {"Material", kSparks}, {"Debris", 1}}},
    {"debris_water", 256, 128, 16, {{"Scope", kPerson}, {"Material", kWater}, {"Debris", 1}}},
    {"render_scale_50", 256, 128, 6, {{"Render_Scale", kHalfScale}, {"Scope", kPerson}}},
    // One frame only (llvmpipe draws it in seconds); stored as the part around the figure.
    {"uhd_one_frame", 3840, 2160, 1, {{"Scope", kPerson}}, false, {640, 560, 640, 360}},
};

// The stored form: the read-back premultiplied bytes as they are, rows top-down.
Picture Crop(const Picture& frame, const GoldenCase& c) {
    const bool whole = c.crop[2] == 0;
    const std::uint32_t x0 = whole ? 0 : c.crop[0], y0 = whole ? 0 : c.crop[1];
    const std::uint32_t w = whole ? frame.width : c.crop[2], h = whole ? frame.height : c.crop[3];
    Picture out(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            out.Set(x, y, frame.At(x0 + x, frame.height - 1 - (y0 + y)));
    return out;
}

bool LoadPng(const std::string& path, Picture* picture) {
    int w = 0, h = 0, channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!data)
        return false;
    picture->width = static_cast<std::uint32_t>(w);
    picture->height = static_cast<std::uint32_t>(h);
    picture->rgba.assign(data, data + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(data);
    return true;
}

class GoldenFrames : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenFrames, MatchesTheStoredPicture) {
    ASSERT_TRUE(kDemoClock);
    const GoldenCase& c = GetParam();
    hostkit::Host host;
    ASSERT_TRUE(host.Start(std::string(FX_BUILD_DIR) + "/VyriKavlet.so")) << host.Error();
    host.OnStateLeak([](const std::string& report) { ADD_FAILURE() << report; });
    std::map<std::string, FFUInt32> index = host.Library().ParameterNumbers();

    ASSERT_TRUE(host.Instantiate(c.width, c.height)) << host.Error();
    for (const auto& [name, value] : c.settings) {
        ASSERT_EQ(index.count(name), 1u) << name;
        ASSERT_TRUE(host.SetParameter(index[name], value)) << host.Error();
    }
    for (int frame = 0; frame < c.frames; ++frame) {
        const double t = 1.0 + frame / 30.0;
        ASSERT_TRUE(host.SetTime(t)) << host.Error();
        ASSERT_TRUE(host.ProcessFrame(InputPicture(c.width, c.height, t, c.darkOpaque))) << host.Error();
    }
    const Picture drawn = Crop(host.ReadOutput(), c);
    ASSERT_TRUE(host.Deinstantiate()) << host.Error();

    const std::string path = kGoldenDir + c.name + ".png";
    if (std::getenv("FX_GOLDEN_UPDATE")) {
        ASSERT_NE(stbi_write_png(path.c_str(), static_cast<int>(drawn.width), static_cast<int>(drawn.height), 4,
                                 drawn.rgba.data(), static_cast<int>(drawn.width) * 4),
                  0)
            << path;
        std::printf("wrote %s\n", path.c_str());
        return;
    }

    Picture stored;
    ASSERT_TRUE(LoadPng(path, &stored)) << path << " missing: `make golden` writes it";
    ASSERT_EQ(stored.width, drawn.width);
    ASSERT_EQ(stored.height, drawn.height);
    double sum = 0.0;
    int largest = 0;  // beyond the stored neighbourhood's range
    std::size_t beyondEight = 0, largestAt = 0;
    const auto storedAt = [&stored](std::uint32_t x, std::uint32_t y, int channel) {
        return int(stored.rgba[(static_cast<std::size_t>(y) * stored.width + x) * 4 + channel]);
    };
    for (std::uint32_t y = 0; y < drawn.height; ++y)
        for (std::uint32_t x = 0; x < drawn.width; ++x)
            for (int channel = 0; channel < 4; ++channel) {
                const std::size_t i = (static_cast<std::size_t>(y) * drawn.width + x) * 4 + channel;
                const int value = drawn.rgba[i];
                const int d = std::abs(value - int(stored.rgba[i]));
                sum += d;
                beyondEight += d > 8 ? 1 : 0;
                int low = 255, high = 0;
                for (std::uint32_t ny = y ? y - 1 : 0; ny <= std::min(y + 1, drawn.height - 1); ++ny)
                    for (std::uint32_t nx = x ? x - 1 : 0; nx <= std::min(x + 1, drawn.width - 1); ++nx) {
                        low = std::min(low, storedAt(nx, ny, channel));
                        high = std::max(high, storedAt(nx, ny, channel));
                    }
                const int outside = std::max({0, value - high, low - value});
                if (outside > largest) {
                    largest = outside;
                    largestAt = i;
                }
            }
    const double mean = sum / static_cast<double>(drawn.rgba.size());
    const double share = static_cast<double>(beyondEight) / static_cast<double>(drawn.rgba.size());
    const std::size_t pixel = largestAt / 4;
    const std::string where = "largest at x " + std::to_string(pixel % drawn.width) + ", y " +
                              std::to_string(pixel / drawn.width) + " (from the top), channel " +
                              std::to_string(largestAt % 4);
    EXPECT_LE(mean, kMeanTolerance) << c.name;
    EXPECT_LE(largest, kMaxTolerance) << c.name << ": " << where;
    EXPECT_LE(share, kBeyondEightShare) << c.name;
    std::printf("%s: mean %.4f, max beyond the neighbourhood %d (%s), beyond 8: %.5f\n", c.name, mean, largest,
                where.c_str(), share);
}

INSTANTIATE_TEST_SUITE_P(Look, GoldenFrames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
