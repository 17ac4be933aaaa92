// The film effect end to end: the product plug-in loaded and driven through plugMain by the
// host kit, its parameter list as a host sees it, and its frames compared with the film look
// worked out here on the CPU. The clock follows the host's time (FX_DEMO_CLOCK), so frames are
// reproducible and the time-driven parts can be placed exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/PixelChecks.h"
#include "tests/TestHost.h"

namespace {

using hostkit::Picture;
using hostkit::Rgba;
using pixels::Byte;
using pixels::Luma;
using pixels::Near;

// The plug-in reads FX_DEMO_CLOCK once, at its first frame in the process; any value counts.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "", 1) == 0;

// Parameter numbers.
enum Index : FFUInt32 { Grain, Scratches, Flicker, Vignette, Contrast, Volume_3D, Mix, Motion_Mode, Motion };
constexpr FFUInt32 Studio_3D = 11, MaterialIndex = 15, Scope = 18;

struct Expected {
    const char* name;
    const char* displayName;
    FFUInt32 type;
    float minimum;
    float maximum;
    float defaultValue;  // options: the default entry's index
    std::vector<const char*> labels;
};

const std::vector<Expected> kFilmParameters = {
    {"Grain", "Grain", FF_TYPE_STANDARD, 0, 1, 0.5f, {}},
    {"Scratches", "Scratches", FF_TYPE_STANDARD, 0, 1, 0.5f, {}},
    {"Flicker", "Flicker", FF_TYPE_STANDARD, 0, 1, 0.4f, {}},
    {"Vignette", "Vignette", FF_TYPE_STANDARD, 0, 1, 0.6f, {}},
    {"Contrast", "Contrast", FF_TYPE_STANDARD, 0, 1, 0.4f, {}},
    {"Volume_3D", "Volume 3D", FF_TYPE_STANDARD, 0, 1, 0.0f, {}},
    {"Mix", "Mix", FF_TYPE_STANDARD, 0, 1, 1.0f, {}},
    {"Motion_Mode", "Motion Mode", FF_TYPE_OPTION, 0, 1, 0, {"No Motion", "Motion"}},
    {"Motion", "Motion", FF_TYPE_STANDARD, 0, 1, 1.0f, {}},
    {"Motion_Sens", "Motion Sens", FF_TYPE_STANDARD, 0, 1, 0.6f, {}},
    {"Motion_Decay", "Motion Decay", FF_TYPE_STANDARD, 0, 0.99f, 0.92f, {}},
    {"Studio_3D", "Studio 3D", FF_TYPE_STANDARD, 0, 1, 0.0f, {}},
    {"Debris", "Debris", FF_TYPE_STANDARD, 0, 1, 0.35f, {}},
    {"Collide", "Collide", FF_TYPE_STANDARD, 0, 1, 1.0f, {}},
    {"Ground", "Ground", FF_TYPE_STANDARD, 0, 1, 1.0f, {}},
    {"Material", "Material", FF_TYPE_OPTION, 0, 1, 0,
     {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
      "Sand Dust", "Digital"}},
    {"Edge_Smooth", "Edge Smooth", FF_TYPE_STANDARD, 0, 1, 0.8f, {}},
    {"Inertia", "Inertia", FF_TYPE_STANDARD, 0, 2, 1.0f, {}},
    {"Scope", "Scope", FF_TYPE_OPTION, 0, 1, 0, {"Full Frame", "Person"}},
    {"Mask_Source", "Mask Source", FF_TYPE_OPTION, 0, 1, 0, {"Alpha (VyrAlpha)", "Luma Key"}},
    {"Luma_Key", "Luma Key", FF_TYPE_STANDARD, 0, 1, 0.12f, {}},
    {"Render_Scale", "Render Scale", FF_TYPE_OPTION, 0, 1, 0, {"Auto", "Full", "75%", "50%"}},
};


TEST(OrvaKavletGLTest, HostSeesTheTwentyTwoParameters) {
    hostkit::Host host;
    ASSERT_TRUE(host.Start(std::string(FX_BUILD_DIR) + "/VyriKavlet.so")) << host.Error();
    hostkit::PluginLibrary& library = host.Library();
    ASSERT_EQ(library.GetNumParameters(), kFilmParameters.size());
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();

    for (FFUInt32 i = 0; i < kFilmParameters.size(); ++i) {
        const Expected& e = kFilmParameters[i];
        SCOPED_TRACE(e.name);
        const char* name = library.GetParameterName(i);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, e.name);
        std::string displayName;
        EXPECT_EQ(library.GetParameterDisplayName(host.Instance(), i, 64, &displayName), FF_SUCCESS);
        EXPECT_EQ(displayName, e.displayName);
        EXPECT_EQ(library.GetParameterType(i), e.type);
        EXPECT_FLOAT_EQ(hostkit::FloatFromMixed(library.GetParameterDefault(i)), e.defaultValue);
        EXPECT_FLOAT_EQ(hostkit::FloatFromMixed(library.GetParameter(host.Instance(), i)), e.defaultValue);
        EXPECT_EQ(library.GetParameterVisibility(nullptr, i), 1u);
        if (e.type == FF_TYPE_STANDARD) {
            float minimum = -1.0f, maximum = -1.0f;
            EXPECT_EQ(library.GetRange(i, &minimum, &maximum), FF_SUCCESS);
            EXPECT_FLOAT_EQ(minimum, e.minimum);
            EXPECT_FLOAT_EQ(maximum, e.maximum);
            EXPECT_EQ(library.GetNumParameterElements(nullptr, i), 1u);
        } else {
            ASSERT_EQ(library.GetNumParameterElements(nullptr, i), e.labels.size());
            for (FFUInt32 k = 0; k < e.labels.size(); ++k) {
                const char* label = library.GetParameterElementName(nullptr, i, k);
                ASSERT_NE(label, nullptr);
                EXPECT_STREQ(label, e.labels[k]);
                EXPECT_FLOAT_EQ(hostkit::FloatFromMixed(library.GetParameterElementDefault(nullptr, i, k)),
                                static_cast<float>(k));
            }
        }
    }
    // Display names are set without an event.
    ParamEventStruct events[4];
    GetParamEventsStruct query{4, events};
    EXPECT_EQ(library.GetParameterEvents(host.Instance(), &query), FF_SUCCESS);
    EXPECT_EQ(query.numEvents, 0u);
    EXPECT_TRUE(host.StateLeaks().empty()) << host.StateLeaks().front();
}

// ---------------------------------------------------------------- the film look on the CPU

float Fract(float x) { return x - std::floor(x); }

// The shader's hash11 in the same single-precision steps. Drivers may fuse or reorder those
// steps, and the hash magnifies the last bit: its answers agree with the GPU's to about 1e-3.
float Hash11(float p) {
    p = Fract(p * 0.1031f);
    p *= p + 33.33f;
    p *= p + p;
    return Fract(p);
}


float Smoothstep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}


float Channel(std::uint8_t value) { return value / 255.0f; }

// Film frame number, weave offset and brightness factor of the frame drawn at `time`.
struct FilmClock {
    float frame;
    float weave;   // vertical shift, picture heights
    float bright;  // flicker factor
    FilmClock(float time, float flicker)
        : frame(std::floor(time * 24.0f)),
          weave((Hash11(std::floor(time * 12.0f)) - 0.5f) * 0.004f * flicker),
          bright(1.0f + (Hash11(frame) - 0.5f) * 0.3f * flicker) {}
};

// A host with the product plug-in and one instance; the look's own controls start at 0 and Mix
// at 1, so each test turns on only what it checks.
class FilmHost : public testhost::PluginHost {
public:
    FilmHost(std::uint32_t width, std::uint32_t height) : PluginHost(testhost::FilmPlugin(), width, height) {
        for (FFUInt32 index : {Grain, Scratches, Flicker, Vignette, Contrast})
            Set(index, 0.0f);
    }
};

// Premultiplied pixels of many colours and coverages: opaque, partial, nearly and fully clear.
Picture Colourful(std::uint32_t width, std::uint32_t height) {
    Picture picture(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t alphas[] = {255, 255, 200, 128, 37, 1, 0};
            const std::uint8_t a = alphas[(x + 3 * y) % 7];
            auto channel = [&](std::uint32_t seed) {
                return static_cast<std::uint8_t>((seed * 97u + 13u) % 256u * a / 255u);
            };
            picture.Set(x, y, {channel(x * 7 + y), channel(x * 3 + 5 * y + 1), channel(x + 11 * y + 2), a});
        }
    return picture;
}

TEST(OrvaKavletGLTest, WithTheLookOffTheOutputIsTheInputsLuminance) {
    FilmHost film(16, 14);
    ASSERT_TRUE(film.Ready()) << film.Error();
    const Picture input = Colourful(16, 14);
    for (double time : {0.0, 3.3, 1234.567}) {
        const Picture output = film.Frame(input, time);
        for (std::uint32_t y = 0; y < 14; ++y)
            for (std::uint32_t x = 0; x < 16; ++x) {
                const Rgba in = input.At(x, y);
                const float a = Channel(in[3]);
                // Straight colour's luminance, then premultiplied again with the input's alpha.
                const float grey = in[3] == 0 ? 0.0f : Luma(Channel(in[0]), Channel(in[1]), Channel(in[2])) / a;
                const std::uint8_t g = Byte(std::min(grey, 1.0f) * a);
                EXPECT_TRUE(Near(output.At(x, y), {g, g, g, in[3]}, 1))
                    << "pixel " << x << "," << y << " time " << time;
            }
    }
}

TEST(OrvaKavletGLTest, MixZeroGivesTheInputBackWhateverTheLook) {
    FilmHost film(16, 14);
    ASSERT_TRUE(film.Ready()) << film.Error();
    for (FFUInt32 index : {Grain, Scratches, Flicker, Vignette, Contrast, Volume_3D})
        film.Set(index, 1.0f);
    film.Set(Mix, 0.0f);
    Picture input = Colourful(16, 14);
    // Colour above coverage is no valid premultiplied colour: it comes back limited to alpha.
    input.Set(0, 0, {250, 20, 100, 90});
    input.Set(1, 0, {255, 255, 255, 0});
    const Picture output = film.Frame(input, 2.5);
    for (std::uint32_t y = 0; y < 14; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            Rgba expected = input.At(x, y);
            for (int c = 0; c < 3; ++c)
                expected[c] = std::min(expected[c], expected[3]);
            EXPECT_TRUE(Near(output.At(x, y), expected, 1)) << "pixel " << x << "," << y;
        }
}

TEST(OrvaKavletGLTest, VignetteDarkensTowardsTheCorners) {
    // An odd square: the middle pixel sits on the centre, edge middles half a pixel inside.
    const std::uint32_t size = 65;
    FilmHost film(size, size);
    ASSERT_TRUE(film.Ready()) << film.Error();
    film.Set(Vignette, 0.6f);
    const Picture output = film.Frame(Picture(size, size, {200, 200, 200, 255}), 1.0);

    auto factor = [](float distance) { return 1.0f - 0.6f * std::pow(distance * 1.35f, 2.2f); };
    EXPECT_NEAR(factor(0.5f), 0.747f, 0.001f);
    EXPECT_NEAR(factor(std::sqrt(0.5f)), 0.458f, 0.001f);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const float u = (x + 0.5f) / size - 0.5f, v = (y + 0.5f) / size - 0.5f;
            const std::uint8_t g = Byte(200.0f / 255.0f * factor(std::sqrt(u * u + v * v)));
            EXPECT_TRUE(Near(output.At(x, y), {g, g, g, 255}, 1)) << "pixel " << x << "," << y;
        }
    EXPECT_NEAR(output.At(32, 32)[0], 200, 1);
    EXPECT_NEAR(output.At(0, 32)[0], 200 * factor(0.5f - 0.5f / size), 1);
    EXPECT_NEAR(output.At(size - 1, size - 1)[0], 200 * factor(std::sqrt(0.5f) * (1 - 1.0f / size)), 1);
}

TEST(OrvaKavletGLTest, ContrastStretchesAboutMidGrey) {
    FilmHost film(256, 2);
    ASSERT_TRUE(film.Ready()) << film.Error();
    Picture ramp(256, 2);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 256; ++x) {
            const auto g = static_cast<std::uint8_t>(x);
            ramp.Set(x, y, {g, g, g, 255});
        }
    for (float contrast : {0.5f, 1.0f}) {
        film.Set(Contrast, contrast);
        const Picture output = film.Frame(ramp, 1.0);
        for (std::uint32_t x = 0; x < 256; ++x) {
            const std::uint8_t g = Byte((x / 255.0f - 0.5f) * (1.0f + 2.0f * contrast) + 0.5f);
            EXPECT_TRUE(Near(output.At(x, 1), {g, g, g, 255}, 1)) << "x " << x << " contrast " << contrast;
        }
    }
}

TEST(OrvaKavletGLTest, OutputIsValidPremultipliedColourForAnyParameterValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<std::pair<FFUInt32, float>>> settings = {
        {{Grain, nan}},
        {{Contrast, 1e30f}, {Vignette, -1e30f}},
        {{Flicker, inf}, {Scratches, 1e30f}},
        {{Grain, 1e30f}, {Contrast, -inf}},
        {{Volume_3D, nan}},
        {{Mix, 1e30f}, {Grain, 1}, {Scratches, 1}},
        {{Mix, -3}},
        {{Studio_3D, 1}, {Grain, 1}},
        {{Studio_3D, 1e30f}},
        {{Motion_Mode, 1}, {Motion, 1e30f}},
    };
    const Picture input = Colourful(24, 16);
    for (std::size_t s = 0; s < settings.size(); ++s) {
        FilmHost film(24, 16);
        ASSERT_TRUE(film.Ready()) << film.Error();
        for (const auto& [index, value] : settings[s])
            film.Set(index, value);
        const Picture output = film.Frame(input, 7.0);
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 24; ++x) {
                const Rgba pixel = output.At(x, y);
                EXPECT_TRUE(pixel[0] <= pixel[3] && pixel[1] <= pixel[3] && pixel[2] <= pixel[3])
                    << "setting " << s << ", pixel " << x << "," << y << ": " << Near(pixel, {0, 0, 0, 0}, 0).message();
            }
    }
    // Not a number in Mix: every pixel is caught and comes out transparent black.
    FilmHost film(24, 16);
    ASSERT_TRUE(film.Ready()) << film.Error();
    film.Set(Mix, nan);
    const Picture output = film.Frame(input, 7.0);
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 24; ++x)
            EXPECT_TRUE(Near(output.At(x, y), {0, 0, 0, 0}, 0)) << "pixel " << x << "," << y;
}

// ---------------------------------------------------------------- absurd control values

// An opaque disc on a clear background, moved a few pixels each frame: mask, motion, physics,
// reveal and debris all have work.
Picture MovingDisc(std::uint32_t width, std::uint32_t height, int frame) {
    Picture picture(width, height);
    const float cx = 0.3f * width + 3.0f * frame, cy = 0.5f * height, r = 0.3f * height;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            if (dx * dx + dy * dy < r * r)
                picture.Set(x, y, {static_cast<std::uint8_t>(120 + x), static_cast<std::uint8_t>(200 - y), 90, 255});
        }
    return picture;
}

// Moving-disc shows through one host. A second instance stays alive all along, so the
// programs stay compiled and each show's instance shares them.
class ShowHost : public testhost::PluginHost {
public:
    ShowHost() : PluginHost(testhost::FilmPlugin()) { KeepProgramsCompiled(kWidth, kHeight); }

    // Three frames with every memory and the debris at work, one control set to `value`.
    Picture Show(FFUInt32 control, float value) {
        hostkit::Host& host = Host();
        EXPECT_TRUE(host.Instantiate(kWidth, kHeight)) << host.Error();
        for (FFUInt32 index : {Scratches, Flicker, Vignette, Contrast})
            host.SetParameter(index, 0.0f);
        host.SetParameter(Motion_Mode, 1.0f);
        host.SetParameter(Scope, 1.0f);
        host.SetParameter(MaterialIndex, 2.0f);  // Fragment
        host.SetParameter(Studio_3D, 0.5f);
        host.SetParameter(control, value);
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_TRUE(host.SetTime(3.0 + frame / 30.0));
            EXPECT_TRUE(host.ProcessFrame(MovingDisc(kWidth, kHeight, frame))) << host.Error();
        }
        const Picture output = host.ReadOutput();
        EXPECT_TRUE(host.Deinstantiate()) << host.Error();
        return output;
    }

    static constexpr std::uint32_t kWidth = 96, kHeight = 16;
};

// A host may send anything: a standard control at an infinity or an absurd number acts as the
// nearest end of its range, frame after frame. Not-a-number gives a valid picture.
TEST(OrvaKavletGLTest, AbsurdControlValuesActAsTheNearestValueInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    constexpr std::uint32_t width = ShowHost::kWidth, height = ShowHost::kHeight;
    ShowHost shows;
    ASSERT_TRUE(shows.Ready());
    for (FFUInt32 index = 0; index < kFilmParameters.size(); ++index) {
        const Expected& control = kFilmParameters[index];
        if (control.type != FF_TYPE_STANDARD)
            continue;
        SCOPED_TRACE(control.name);
        const Picture atMinimum = shows.Show(index, control.minimum);
        const Picture atMaximum = shows.Show(index, control.maximum);
        for (const float value : {inf, 1e30f, -inf, -1e30f}) {
            const Picture output = shows.Show(index, value);
            const Picture& expected = value > 0.0f ? atMaximum : atMinimum;
            int differing = 0;
            for (std::uint32_t y = 0; y < height; ++y)
                for (std::uint32_t x = 0; x < width; ++x)
                    differing += !Near(output.At(x, y), expected.At(x, y), 1);
            EXPECT_EQ(differing, 0) << "value " << value;
        }
        const Picture output = shows.Show(index, nan);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const Rgba pixel = output.At(x, y);
                ASSERT_TRUE(pixel[0] <= pixel[3] && pixel[1] <= pixel[3] && pixel[2] <= pixel[3])
                    << "NaN, pixel " << x << "," << y;
            }
    }
}

// The motion reveal asked for but impossible: a host describing an input allocation larger
// than any texture leaves the stabiliser and the reveal without targets. Then every part
// counts as moving: the frame is the plain effect, never the raw input.
TEST(OrvaKavletGLTest, WithoutItsRevealMotionModeShowsThePlainEffect) {
    hostkit::Host host;
    ASSERT_TRUE(host.Start(std::string(FX_BUILD_DIR) + "/VyriKavlet.so") && host.Instantiate(32, 16)) << host.Error();
    for (FFUInt32 index : {Grain, Scratches, Flicker, Vignette, Contrast})
        ASSERT_TRUE(host.SetParameter(index, 0.0f));
    ASSERT_TRUE(host.SetParameter(Scope, 1.0f));
    hostkit::HostTexture texture;
    ASSERT_TRUE(texture.Create(Picture(32, 16, {10, 60, 200, 255}))) << texture.Error();
    FFGLTextureStruct info = texture.Info();
    info.HardwareWidth = 1u << 20;  // beyond GL_MAX_TEXTURE_SIZE

    const std::uint8_t grey = Byte(Luma(10 / 255.0f, 60 / 255.0f, 200 / 255.0f));
    for (const float mode : {0.0f, 1.0f, 0.0f}) {
        ASSERT_TRUE(host.SetParameter(Motion_Mode, mode));
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_TRUE(host.SetTime(2.0 + frame / 30.0));
            ASSERT_EQ(host.ProcessTexture(info), FF_SUCCESS);
        }
        const Picture output = host.ReadOutput();
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 32; ++x)
                ASSERT_TRUE(Near(output.At(x, y), {grey, grey, grey, 255}, 1))
                    << "Motion_Mode " << mode << ", pixel " << x << "," << y;
    }
    EXPECT_TRUE(host.StateLeaks().empty()) << host.StateLeaks().front();
}

// ---------------------------------------------------------------- a bad frame

// A float input a host with a float pipeline hands over: an opaque grey-blue body on a clear
// background, or (bad) the same with NaN and infinite texels across the body.
std::vector<float> FloatBody(std::uint32_t width, std::uint32_t height, bool bad) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> texels(4 * width * height, 0.0f);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            float* t = &texels[4 * (y * width + x)];
            if (x < width / 4 || x >= 3 * width / 4)
                continue;
            t[0] = 0.45f, t[1] = 0.5f, t[2] = 0.7f, t[3] = 1.0f;
            if (bad && y % 3 != 0)
                for (int c = 0; c < 4; ++c)
                    t[c] = (x + y + c) % 3 == 0 ? nan : ((x + c) % 2 ? inf : -inf);
        }
    return texels;
}

// One bad frame among clean ones: every memory (mask smoothing, motion, physics, debris)
// forgets it. Once they have settled the picture is that of an instance that
// saw a clean frame in its place.
TEST(OrvaKavletGLTest, OneFrameOfNaNAndInfinityIsForgotten) {
    constexpr std::uint32_t width = 96, height = 24;
    hostkit::Host host;
    ASSERT_TRUE(host.Start(std::string(FX_BUILD_DIR) + "/VyriKavlet.so")) << host.Error();
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    for (int bad = 0; bad < 2; ++bad) {
        glBindTexture(GL_TEXTURE_2D, textures[bad]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT,
                     FloatBody(width, height, bad == 1).data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    auto show = [&](bool withBadFrame) {
        EXPECT_TRUE(host.Instantiate(width, height)) << host.Error();
        for (FFUInt32 index : {Grain, Scratches, Flicker, Vignette})
            host.SetParameter(index, 0.0f);
        // Full frame, no reveal: the fields read the host's input itself.
        host.SetParameter(Scope, 0.0f);
        host.SetParameter(MaterialIndex, 2.0f);  // Fragment
        Picture output;
        // Frames 1/15 s apart: the physics' spring rings down within the 4 s after the bad frame.
        for (int frame = 0; frame < 64; ++frame) {
            const bool bad = withBadFrame && frame == 3;
            EXPECT_TRUE(host.SetTime(5.0 + frame / 15.0));
            const FFGLTextureStruct input{width, height, width, height, textures[bad ? 1 : 0]};
            EXPECT_EQ(host.ProcessTexture(input), FF_SUCCESS);
        }
        output = host.ReadOutput();
        EXPECT_TRUE(host.Deinstantiate()) << host.Error();
        return output;
    };
    const Picture clean = show(false);
    const Picture recovered = show(true);
    int worst = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(clean.At(x, y)[c] - recovered.At(x, y)[c]));
    EXPECT_LE(worst, 2) << "largest difference, in 1/255";
    // The clean show is the body's grey on the host's clear colour beside it... not one flat colour.
    EXPECT_NE(clean.At(width / 2, height / 2), clean.At(2, height / 2));
    glDeleteTextures(2, textures);
    EXPECT_TRUE(host.StateLeaks().empty()) << host.StateLeaks().front();
}

// ---------------------------------------------------------------- the clock

TEST(OrvaKavletGLTest, GrainIsNewNoiseAtEveryMomentWithinItsAmplitude) {
    FilmHost film(64, 64);
    ASSERT_TRUE(film.Ready()) << film.Error();
    film.Set(Grain, 1.0f);
    const Picture grey(64, 64, {128, 128, 128, 255});
    // 100.0 and 100.01 s lie in the same film frame: only the grain's seed moves.
    const Picture first = film.Frame(grey, 100.0);
    const Picture again = film.Frame(grey, 100.0);
    const Picture later = film.Frame(grey, 100.01);
    EXPECT_EQ(first.rgba, again.rgba) << "the same moment draws the same grain";

    int changed = 0;
    double sum = 0.0, squares = 0.0;
    const float middle = 128.0f / 255.0f;
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            changed += first.At(x, y)[0] != later.At(x, y)[0];
            // Uniform noise of amplitude 0.28 * Grain about the luminance: within +-0.14.
            const float deviation = Channel(first.At(x, y)[0]) - middle;
            EXPECT_LE(std::fabs(deviation), 0.14f + 1.0f / 255.0f) << "pixel " << x << "," << y;
            sum += deviation;
            squares += deviation * deviation;
        }
    const double n = 64.0 * 64.0;
    EXPECT_GT(changed, 0.9 * n);
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(std::sqrt(squares / n), 0.28 / std::sqrt(12.0), 0.01);
}

// The grain's seed is fract( time * 13.7 ) * 97 output pixels, added to the pixel position in
// both axes: a moment whose seed is one larger shows the same grain one pixel down and left.
TEST(OrvaKavletGLTest, GrainSeedMovesWithTime) {
    FilmHost film(64, 64);
    ASSERT_TRUE(film.Ready()) << film.Error();
    film.Set(Grain, 1.0f);
    const Picture grey(64, 64, {128, 128, 128, 255});
    const Picture first = film.Frame(grey, 0.0);
    const Picture shifted = film.Frame(grey, 1.0 / (97.0 * 13.7));
    int same = 0, moved = 0;
    for (std::uint32_t y = 0; y + 1 < 64; ++y)
        for (std::uint32_t x = 0; x + 1 < 64; ++x) {
            same += Near(shifted.At(x, y), first.At(x + 1, y + 1), 1);
            moved += !Near(shifted.At(x, y), first.At(x, y), 1);
        }
    // A few pixels may round the other way: the seed is one only to single precision.
    EXPECT_GT(same, 63 * 63 * 95 / 100);
    EXPECT_GT(moved, 63 * 63 * 80 / 100);
}

TEST(OrvaKavletGLTest, FlickerAndGateWeaveFollowTheFilmFrames) {
    // A tall picture, dark below row 512 and light above: the weave moves the edge by up to two
    // rows, the flicker scales both levels.
    const std::uint32_t height = 1024;
    FilmHost film(4, height);
    ASSERT_TRUE(film.Ready()) << film.Error();
    film.Set(Flicker, 1.0f);
    Picture step(4, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            const std::uint8_t g = y < 512 ? 51 : 204;
            step.Set(x, y, {g, g, g, 255});
        }
    auto row = [](float texel) { return texel < 511.5f ? 0.2f : 0.8f; };
    for (float time : {5.01f, 5.06f, 5.10f, 17.3f, 40.9f}) {
        const FilmClock clock(time, 1.0f);
        const Picture output = film.Frame(step, time);
        for (std::uint32_t y = 480; y < 544; ++y) {
            // The linear filter between the two rows around the weaved position.
            const float t = y + clock.weave * height;
            const float below = std::floor(t), w = t - below;
            const float luminance = row(below) * (1 - w) + row(below + 1) * w;
            const std::uint8_t g = Byte(luminance * clock.bright);
            EXPECT_TRUE(Near(output.At(1, y), {g, g, g, 255}, 2)) << "row " << y << " at " << time << " s";
        }
    }
    // Within one film frame (and one weave step) nothing moves.
    EXPECT_EQ(film.Frame(step, 5.01).rgba, film.Frame(step, 5.03).rgba);
}

// Pixels darker than this are dust: the 0.7 darkening takes 0.4 grey (plus at most 0.5 of
// scratch) to 0.2 or below.
constexpr std::uint8_t kDustLevel = 60;

TEST(OrvaKavletGLTest, ScratchChangesOnlyWithTheFilmFrame) {
    const std::uint32_t width = 1024, height = 8;
    FilmHost film(width, height);
    ASSERT_TRUE(film.Ready()) << film.Error();
    film.Set(Scratches, 1.0f);
    const float grey = 0.4f;
    const std::uint8_t plain = Byte(grey);
    const Picture input(width, height, {102, 102, 102, 255});

    int framesWithScratch = 0, framesWithout = 0;
    for (int frame = 1; frame <= 48; ++frame) {
        const double time = (frame + 0.5) / 24.0;
        const Picture output = film.Frame(input, time);
        EXPECT_EQ(output.rgba, film.Frame(input, time + 0.01).rgba) << "frame " << frame;

        // Present when hash11( fr * 7.1 ) >= 0.55, at x = hash11( fr * 1.3 ), 0.0015 wide each side.
        const float presence = Hash11(frame * 7.1f);
        if (std::fabs(presence - 0.55f) < 2e-3f)
            continue;  // too close to call
        const bool present = presence >= 0.55f;
        (present ? framesWithScratch : framesWithout)++;
        const float position = Hash11(frame * 1.3f);
        float brightest = 0.0f;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const Rgba pixel = output.At(x, y);
                if (pixel[0] < kDustLevel)
                    continue;
                const bool nearLine = present && std::fabs((x + 0.5f) / width - position) < 0.0015f + 1e-3f;
                if (nearLine) {
                    EXPECT_GE(pixel[0], plain - 1) << "pixel " << x << "," << y << " frame " << frame;
                    EXPECT_LE(pixel[0], Byte(grey + 0.5f) + 1) << "pixel " << x << "," << y << " frame " << frame;
                    brightest = std::max(brightest, Channel(pixel[0]) - grey);
                } else {
                    EXPECT_TRUE(Near(pixel, {plain, plain, plain, 255}, 1))
                        << "pixel " << x << "," << y << " frame " << frame;
                }
            }
        if (present) {
            EXPECT_GT(brightest, 0.5f * (1.0f - Smoothstep(0.0f, 0.0015f, 0.5f / width))) << "frame " << frame;
        }
    }
    EXPECT_GT(framesWithScratch, 5);
    EXPECT_GT(framesWithout, 5);
}

// Dark specks on the cells of 2 x 2 output pixels: a cell's hash is taken of its number plus the
// film frame number, so each film frame shows the specks of the previous one moved one cell
// down and left, new ones entering at the top and right.
TEST(OrvaKavletGLTest, DustSpecksAreNewEveryFilmFrame) {
    const std::uint32_t width = 512, height = 128;
    FilmHost film(width, height);
    ASSERT_TRUE(film.Ready()) << film.Error();
    film.Set(Scratches, 1.0f);
    const Picture input(width, height, {102, 102, 102, 255});

    // Specks of one frame as a map of cells: 1 speck, 0 none, -1 unknown (cells the scratch
    // may cross, wherever hash11 puts it). A speck fills its cell with black.
    const std::uint32_t columns = width / 2, rows = height / 2;
    auto specksAt = [&](int frame, int* count) {
        const Picture output = film.Frame(input, (frame + 0.5) / 24.0);
        const float scratch = Hash11(frame * 1.3f);
        std::vector<int> cells(columns * rows, 0);
        *count = 0;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                int& cell = cells[(y / 2) * columns + x / 2];
                if (std::fabs((x + 0.5f) / width - scratch) < 0.0015f + 3.0f / width) {
                    cell = -1;
                    continue;
                }
                const Rgba pixel = output.At(x, y);
                if (pixel[0] >= kDustLevel)
                    continue;
                EXPECT_TRUE(Near(pixel, {0, 0, 0, 255}, 1)) << "speck pixel " << x << "," << y;
                EXPECT_EQ(output.At(x ^ 1u, y), pixel) << "specks fill 2 x 2 cells";
                EXPECT_EQ(output.At(x, y ^ 1u), pixel) << "specks fill 2 x 2 cells";
                if (cell == 0)
                    ++*count;
                cell = 1;
            }
        return cells;
    };

    int count = 0, next = 0;
    const std::vector<int> first = specksAt(300, &count);
    const std::vector<int> second = specksAt(301, &next);
    EXPECT_GT(count, 0);
    int compared = 0;
    for (std::uint32_t cy = 0; cy + 1 < rows; ++cy)
        for (std::uint32_t cx = 0; cx + 1 < columns; ++cx) {
            const int now = second[cy * columns + cx], before = first[(cy + 1) * columns + cx + 1];
            if (now < 0 || before < 0)
                continue;
            EXPECT_EQ(now, before) << "cell " << cx << "," << cy;
            ++compared;
        }
    EXPECT_GT(compared, static_cast<int>(columns * rows * 9 / 10));

    // Hashes from 0.9988 up: about 0.12 % of the cells, somewhat fewer in single precision, where
    // the hash's top end is coarse. Frames 300 apart share no cell numbers, so their specks are
    // independent draws.
    int total = 0;
    const int frames = 40;
    for (int k = 0; k < frames; ++k) {
        specksAt(1000 + 300 * k, &count);
        total += count;
    }
    const double share = total / (frames * (width / 2.0) * (height / 2.0));
    EXPECT_GT(share, 0.0007);
    EXPECT_LT(share, 0.0013);
}

// ---------------------------------------------------------------- the clock's wrap

// What a frame of grey 128 with Grain, Scratches and Flicker at 1 shows: the flicker's hash
// read back from the frame's brightness, whether a scratch is there, and the grain (the pixels
// about their mean, dust and scratch left out).
struct FilmStatistics {
    float flickerHash;
    bool scratch;
    double grainSpread;
    std::vector<double> grain;
};

FilmStatistics Measure(const Picture& frame) {
    const std::uint32_t w = frame.width, h = frame.height;
    std::vector<double> columns(w, 0.0);
    for (std::uint32_t x = 0; x < w; ++x)
        for (std::uint32_t y = 0; y < h; ++y)
            columns[x] += Channel(frame.At(x, y)[0]) / h;
    std::vector<double> sorted = columns;
    std::nth_element(sorted.begin(), sorted.begin() + w / 2, sorted.end());
    const double median = sorted[w / 2];
    FilmStatistics s{};
    s.scratch = *std::max_element(columns.begin(), columns.end()) - median > 0.12;
    // The scratch column(s) and dust specks (0.7 darker) are not grain.
    double sum = 0.0;
    int count = 0;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const double value = Channel(frame.At(x, y)[0]);
            const bool counted = std::fabs(columns[x] - median) < 0.1 && value > median - 0.3;
            s.grain.push_back(counted ? value : std::numeric_limits<double>::quiet_NaN());
            if (counted) {
                sum += value;
                ++count;
            }
        }
    const double mean = sum / count;
    double squares = 0.0;
    for (double& value : s.grain)
        if (!std::isnan(value)) {
            value -= mean;
            squares += value * value;
        }
    s.grainSpread = std::sqrt(squares / count);
    // mean = luma x (1 + (hash - 0.5) x 0.3); the grain averages out.
    s.flickerHash = static_cast<float>((mean / (128.0 / 255.0) - 1.0) / 0.3 + 0.5);
    return s;
}

// Correlation of two frames' grain over the pixels both count.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!std::isnan(a[i]) && !std::isnan(b[i])) {
            ab += a[i] * b[i];
            aa += a[i] * a[i];
            bb += b[i] * b[i];
        }
    return ab / std::sqrt(aa * bb);
}

// The 4096 s wrap of the clock. The film's random numbers are hashed from the clock, whose
// single-precision steps are coarsest just before the wrap; there the look must be that of the
// first seconds: per film frame the flicker follows its hash worked out here (within 0.03, about
// 1/255 of brightness), and so does the scratch's presence in the first seconds; over three
// seconds their spread is that of uniform numbers (flicker standard deviation 0.29, scratch in
// 45 % of the frames) and the grain has its standard deviation 0.28 / sqrt(12) within 0.006 and
// is new in every frame. Across the wrap, at 60 frames a second, the same holds frame by frame,
// and a frame after it is the frame of the first seconds at the same time of the cycle. A
// 704-pixel-wide picture puts a pixel within 0.0015 of every scratch position.
TEST(OrvaKavletGLTest, TheLookJustBeforeAndAcrossTheClockWrapIsThatOfTheFirstSeconds) {
    ASSERT_TRUE(kDemoClock);
    constexpr std::uint32_t kWidth = 704, kHeight = 16;
    FilmHost film(kWidth, kHeight);
    ASSERT_TRUE(film.Ready()) << film.Error();
    for (FFUInt32 index : {Grain, Scratches, Flicker})
        film.Set(index, 1.0f);
    const Picture grey(kWidth, kHeight, {128, 128, 128, 255});

    struct Window {
        const char* what;
        double start, step;
        int frames;
    };
    for (const Window& window : {Window{"the first seconds", 1.01, 1.0 / 24.0, 72},
                                 Window{"the last seconds before the wrap", 4093.01, 1.0 / 24.0, 72},
                                 Window{"across the wrap", 4095.5, 1.0 / 60.0, 60}}) {
        SCOPED_TRACE(window.what);
        double hashSum = 0.0, hashSquares = 0.0, spreadSum = 0.0;
        int scratches = 0;
        std::vector<double> previous;
        for (int k = 0; k < window.frames; ++k) {
            const double hostTime = window.start + k * window.step;
            const FilmStatistics s = Measure(film.Frame(grey, hostTime));
            const float time = static_cast<float>(std::fmod(hostTime, 4096.0));
            const float frame = std::floor(time * 24.0f);
            EXPECT_NEAR(s.flickerHash, Hash11(frame), 0.03f) << "at " << hostTime << " s";
            // The scratch's hash multiplies the frame number twice; late in the cycle a driver
            // that folds the two constants rounds otherwise: there only its share is compared.
            const float presence = Hash11(frame * 7.1f);
            if (time < 60.0f && std::fabs(presence - 0.55f) > 0.002f) {
                EXPECT_EQ(s.scratch, presence >= 0.55f) << "at " << hostTime << " s";
            }
            EXPECT_NEAR(s.grainSpread, 0.28 / std::sqrt(12.0), 0.006) << "at " << hostTime << " s";
            if (!previous.empty()) {
                EXPECT_LT(std::fabs(Correlation(previous, s.grain)), 0.1) << "grain held at " << hostTime << " s";
            }
            previous = s.grain;
            hashSum += s.flickerHash;
            hashSquares += s.flickerHash * s.flickerHash;
            spreadSum += s.grainSpread;
            scratches += s.scratch;
        }
        if (window.step > 1.0 / 30.0) {
            // One draw per film frame: 72 uniform numbers.
            const double mean = hashSum / window.frames;
            EXPECT_NEAR(mean, 0.5, 0.12);
            EXPECT_NEAR(std::sqrt(hashSquares / window.frames - mean * mean), 0.289, 0.07);
            EXPECT_NEAR(static_cast<double>(scratches) / window.frames, 0.45, 0.2);
        }
    }
    // After the wrap the clock reads as in the first seconds, and so does the picture.
    for (double time : {0.2, 0.45}) {
        const Picture early = film.Frame(grey, time);
        EXPECT_EQ(film.Frame(grey, 4096.0 + time).rgba, early.rgba) << time << " s into the cycle";
    }
}

}  // namespace
