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
#include <sstream>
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

// The film picture against its stored one: the tolerances above.
void ExpectNearStored(const Picture& drawn, const std::string& name) {
    Picture stored;
    ASSERT_TRUE(LoadPng(kGoldenDir + name + ".png", &stored)) << name << ".png missing: `make golden` writes it";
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
    EXPECT_LE(mean, kMeanTolerance) << name;
    EXPECT_LE(largest, kMaxTolerance) << name << ": " << where;
    EXPECT_LE(share, kBeyondEightShare) << name;
    std::printf("%s: mean %.4f, max beyond the neighbourhood %d (%s), beyond 8: %.5f\n", name.c_str(), mean, largest,
                where.c_str(), share);
}

// The debris itself, judged by what it looks like rather than where each piece is: pieces are
// spawned where field values cross thresholds, so a change of the fields by rounding alone
// (far below a visible step of the film) spawns them at other texels and draws them elsewhere.
// The pieces are the pixels where the debris picture differs plainly from the same clip drawn
// without debris; what is compared is how much of the picture they cover, their colour (mean
// and spread, premultiplied as drawn) and how many separate pieces (8-connected blobs) show.
struct DebrisLook {
    double coverage = 0.0;  // share of all pixels
    double mean[3] = {};    // 1/255 steps
    double spread[3] = {};  // standard deviation, 1/255 steps
    int pieces = 0;
};

std::ostream& operator<<(std::ostream& os, const DebrisLook& look) {
    return os << "coverage " << look.coverage << ", mean (" << look.mean[0] << ", " << look.mean[1] << ", "
              << look.mean[2] << "), spread (" << look.spread[0] << ", " << look.spread[1] << ", " << look.spread[2]
              << "), pieces " << look.pieces;
}

// A pixel belongs to the pieces when a channel moved by more than this (1/255 steps): above
// the grain, which both pictures share exactly, and below the faintest piece worth seeing.
constexpr int kPlainStep = 12;
// Blobs smaller than this are the fringes of pieces in the film's grain, not pieces.
constexpr int kSmallestPiece = 4;

DebrisLook LookOf(const Picture& debris, const Picture& film) {
    const std::uint32_t w = debris.width, h = debris.height;
    std::vector<char> piece(static_cast<std::size_t>(w) * h, 0);
    DebrisLook look;
    double sum[3] = {}, squares[3] = {};
    std::size_t count = 0;
    for (std::size_t p = 0; p < piece.size(); ++p) {
        int moved = 0;
        for (int c = 0; c < 4; ++c)
            moved = std::max(moved, std::abs(int(debris.rgba[p * 4 + c]) - int(film.rgba[p * 4 + c])));
        if (moved <= kPlainStep)
            continue;
        piece[p] = 1;
        ++count;
        for (int c = 0; c < 3; ++c) {
            const double v = debris.rgba[p * 4 + c];
            sum[c] += v;
            squares[c] += v * v;
        }
    }
    look.coverage = static_cast<double>(count) / static_cast<double>(piece.size());
    for (int c = 0; c < 3 && count > 0; ++c) {
        look.mean[c] = sum[c] / count;
        look.spread[c] = std::sqrt(std::max(0.0, squares[c] / count - look.mean[c] * look.mean[c]));
    }
    // Blobs by flood fill; a visited pixel is marked 2.
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < piece.size(); ++start) {
        if (piece[start] != 1)
            continue;
        int size = 0;
        piece[start] = 2;
        stack.assign(1, start);
        while (!stack.empty()) {
            const std::size_t p = stack.back();
            stack.pop_back();
            ++size;
            const std::uint32_t x = p % w, y = static_cast<std::uint32_t>(p / w);
            for (std::uint32_t ny = y ? y - 1 : 0; ny <= std::min(y + 1, h - 1); ++ny)
                for (std::uint32_t nx = x ? x - 1 : 0; nx <= std::min(x + 1, w - 1); ++nx) {
                    const std::size_t q = static_cast<std::size_t>(ny) * w + nx;
                    if (piece[q] == 1) {
                        piece[q] = 2;
                        stack.push_back(q);
                    }
                }
        }
        look.pieces += size >= kSmallestPiece ? 1 : 0;
    }
    return look;
}

// Tolerances of the debris look, measured on these three cases. Fields changed by rounding
// only (unfiltered blur taps, a half-float physics pre-pass, the mask field 0.0005 higher) moved
// the coverage by at most 6 %, the colour's mean by 4.4 and its spread by 2.7 steps, the piece
// count from 15 to 12. Broken looks moved them far more: every other piece left out, coverage
// down by a factor 1.7 or more; pieces tinted by (1, 0.85, 0.7), a mean 18 steps or more off;
// no pieces drawn, everything.
constexpr double kCoverageRatio = 1.3;  // either way
constexpr double kColourMeanSteps = 8.0;
constexpr double kColourSpreadSteps = 8.0;
constexpr double kPiecesRatio = 1.5;  // either way, plus kPiecesSlack
constexpr int kPiecesSlack = 2;

void ExpectLookLike(const DebrisLook& drawn, const DebrisLook& stored, const std::string& name) {
    std::ostringstream both;
    both << "\n  drawn:  " << drawn << "\n  stored: " << stored;
    std::printf("%s debris: %s\n", name.c_str(), both.str().c_str());
    ASSERT_GT(stored.coverage, 0.0) << name << ": the stored pair shows no debris" << both.str();
    EXPECT_GE(drawn.coverage * kCoverageRatio, stored.coverage) << name << both.str();
    EXPECT_LE(drawn.coverage, stored.coverage * kCoverageRatio) << name << both.str();
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(drawn.mean[c], stored.mean[c], kColourMeanSteps) << name << ", channel " << c << both.str();
        EXPECT_NEAR(drawn.spread[c], stored.spread[c], kColourSpreadSteps) << name << ", channel " << c << both.str();
    }
    EXPECT_GE(drawn.pieces * kPiecesRatio + kPiecesSlack, stored.pieces) << name << both.str();
    EXPECT_LE(drawn.pieces, stored.pieces * kPiecesRatio + kPiecesSlack) << name << both.str();
}

bool DrawsDebris(const GoldenCase& c) {
    const auto debris = c.settings.find("Debris");
    return debris != c.settings.end() && debris->second > 0.0f;
}

// The case's last frame (stored form), drawn by a fresh instance with the given settings.
void Render(hostkit::Host& host, const GoldenCase& c, const std::map<std::string, float>& settings, Picture* drawn) {
    std::map<std::string, FFUInt32> index = host.Library().ParameterNumbers();
    ASSERT_TRUE(host.Instantiate(c.width, c.height)) << host.Error();
    for (const auto& [name, value] : settings) {
        ASSERT_EQ(index.count(name), 1u) << name;
        ASSERT_TRUE(host.SetParameter(index[name], value)) << host.Error();
    }
    for (int frame = 0; frame < c.frames; ++frame) {
        const double t = 1.0 + frame / 30.0;
        ASSERT_TRUE(host.SetTime(t)) << host.Error();
        ASSERT_TRUE(host.ProcessFrame(InputPicture(c.width, c.height, t, c.darkOpaque))) << host.Error();
    }
    *drawn = Crop(host.ReadOutput(), c);
    ASSERT_TRUE(host.Deinstantiate()) << host.Error();
}

void WritePng(const Picture& picture, const std::string& name) {
    const std::string path = kGoldenDir + name + ".png";
    ASSERT_NE(stbi_write_png(path.c_str(), static_cast<int>(picture.width), static_cast<int>(picture.height), 4,
                             picture.rgba.data(), static_cast<int>(picture.width) * 4),
              0)
        << path;
    std::printf("wrote %s\n", path.c_str());
}

class GoldenFrames : public ::testing::TestWithParam<GoldenCase> {};

// A debris case also draws its clip with Debris 0 (same instance settings and host times):
// that film picture is stored as <case>_film.png and held to the film tolerances, and the
// debris over it to the look statistics.
TEST_P(GoldenFrames, MatchesTheStoredPicture) {
    ASSERT_TRUE(kDemoClock);
    const GoldenCase& c = GetParam();
    hostkit::Host host;
    ASSERT_TRUE(host.Start(std::string(FX_BUILD_DIR) + "/VyriKavlet.so")) << host.Error();
    host.OnStateLeak([](const std::string& report) { ADD_FAILURE() << report; });

    Picture drawn;
    ASSERT_NO_FATAL_FAILURE(Render(host, c, c.settings, &drawn));
    const bool debris = DrawsDebris(c);
    const std::string filmName = std::string(c.name) + "_film";
    Picture film;
    if (debris) {
        std::map<std::string, float> withoutDebris = c.settings;
        withoutDebris["Debris"] = 0.0f;
        ASSERT_NO_FATAL_FAILURE(Render(host, c, withoutDebris, &film));
    }

    if (std::getenv("FX_GOLDEN_UPDATE")) {
        ASSERT_NO_FATAL_FAILURE(WritePng(drawn, c.name));
        if (debris) {
            ASSERT_NO_FATAL_FAILURE(WritePng(film, filmName));
        }
        return;
    }
    if (!debris) {
        ExpectNearStored(drawn, c.name);
        return;
    }
    ExpectNearStored(film, filmName);
    Picture stored, storedFilm;
    ASSERT_TRUE(LoadPng(kGoldenDir + c.name + ".png", &stored)) << c.name << ".png missing: `make golden` writes it";
    ASSERT_TRUE(LoadPng(kGoldenDir + filmName + ".png", &storedFilm)) << filmName << ".png missing";
    ASSERT_EQ(stored.width, drawn.width);
    ASSERT_EQ(stored.height, drawn.height);
    ASSERT_EQ(storedFilm.width, drawn.width);
    ASSERT_EQ(storedFilm.height, drawn.height);
    ExpectLookLike(LookOf(drawn, film), LookOf(stored, storedFilm), c.name);
}

INSTANTIATE_TEST_SUITE_P(Look, GoldenFrames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
