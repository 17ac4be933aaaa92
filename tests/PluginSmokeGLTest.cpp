// The plug-in libraries as a host meets them: loaded from their file, information record and
// parameter list read through plugMain, then one instance that renders, is resized, renders
// again and ends, with the host's OpenGL state and errors checked around every call. The same
// code runs on Linux and, in the Windows cross build, against the DLLs under Wine.
#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tools/hostkit/Host.h"

namespace {

using hostkit::Picture;
using hostkit::Rgba;

std::string PluginFile(const std::string& name) {
#if defined(_WIN32)
    // The DLLs are built beside this executable. Its own path also holds under Wine, where
    // the Linux path of the build folder means nothing.
    wchar_t path[MAX_PATH] = {0};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length < MAX_PATH ? length : 0);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, &utf8[0], bytes, nullptr, nullptr);
    utf8.resize(std::strlen(utf8.c_str()));
    return utf8 + name + ".dll";
#else
    return std::string(FX_BUILD_DIR) + "/" + name + ".so";
#endif
}

// The film effect's own parameters, then the framework's shared controls.
const std::vector<std::string> kEffectParameters = {"Grain",    "Scratches", "Flicker", "Vignette",
                                                    "Contrast", "Volume_3D", "Mix"};
const std::vector<std::string> kFrameworkControls = {
    "Motion_Mode", "Motion",   "Motion_Sens", "Motion_Decay", "Studio_3D",   "Debris",    "Collide",     "Ground",
    "Material",    "Edge_Smooth", "Inertia", "Scope",        "Mask_Source", "Luma_Key", "Render_Scale"};
const float kEffectDefaults[] = {0.5f, 0.5f, 0.4f, 0.6f, 0.4f, 0.0f, 1.0f};

// Premultiplied, every pixel different, alpha from 0 (the first pixel) up to 255.
Picture Gradient(std::uint32_t width, std::uint32_t height) {
    Picture picture(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto a = static_cast<std::uint8_t>(x + y == 0 ? 0 : 96 + (x * 5 + y * 3) % 160);
            picture.Set(x, y, {static_cast<std::uint8_t>((x * 37 + y * 11) % (a + 1)),
                               static_cast<std::uint8_t>((y * 23 + x * 3) % (a + 1)),
                               static_cast<std::uint8_t>(((x + y) * 13) % (a + 1)), a});
        }
    return picture;
}

Rgba Unchanged(Rgba pixel) { return pixel; }

// The film look with grain, scratches, flicker, vignette and contrast at 0 and Mix 1: the
// luminance of the straight colour as a grey, with the input's alpha, premultiplied.
Rgba LumaGrey(Rgba pixel) {
    const double alpha = pixel[3] / 255.0;
    double grey = 0.0;
    if (alpha > 1e-4)
        grey = std::min(1.0, (0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2]) / 255.0 / alpha);
    const auto value = static_cast<std::uint8_t>(std::lround(grey * alpha * 255.0));
    return {value, value, value, pixel[3]};
}

// For comparing alpha alone.
Rgba AlphaOnly(Rgba pixel) { return {0, 0, 0, pixel[3]}; }

// Every pixel of the output against the expectation for its input pixel, channels within
// `tolerance` (of 255). With colourChannels false only alpha is compared.
void ExpectPixels(const Picture& output, const Picture& input, const std::function<Rgba(Rgba)>& expect,
                  int tolerance, bool colourChannels = true) {
    ASSERT_EQ(output.width, input.width);
    ASSERT_EQ(output.height, input.height);
    int mismatches = 0;
    for (std::uint32_t y = 0; y < input.height; ++y)
        for (std::uint32_t x = 0; x < input.width; ++x) {
            const Rgba want = expect(input.At(x, y));
            const Rgba got = output.At(x, y);
            for (int c = colourChannels ? 0 : 3; c < 4; ++c)
                if (std::abs(int(got[c]) - int(want[c])) > tolerance) {
                    if (++mismatches <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << int(got[c])
                                      << ", expected " << int(want[c]) << " (tolerance " << tolerance << ")";
                    break;
                }
        }
    EXPECT_EQ(mismatches, 0) << "pixels off their expectation";
}

class PluginSmokeGLTest : public ::testing::Test {
protected:
    void SetUp() override { host.OnStateLeak([](const std::string& report) { ADD_FAILURE() << report; }); }

    void Start(const std::string& name) { ASSERT_TRUE(host.Start(PluginFile(name))) << host.Error(); }

    void ExpectInformation(const char* id, const char* name) {
        const PluginInfoStruct* info = host.Library().GetInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->APIMajorVersion, 2u);
        EXPECT_EQ(info->APIMinorVersion, 1u);
        EXPECT_EQ(std::string(info->PluginUniqueID, 4), id);
        EXPECT_EQ(std::string(info->PluginName, strnlen(info->PluginName, sizeof info->PluginName)), name);
        EXPECT_EQ(info->PluginType, FF_EFFECT);
        const PluginExtendedInfoStruct* extended = host.Library().GetExtendedInfo();
        ASSERT_NE(extended, nullptr);
        EXPECT_EQ(extended->PluginMajorVersion, 1u);
        EXPECT_EQ(extended->PluginMinorVersion, 0u);
    }

    std::vector<std::string> ParameterNames() {
        std::vector<std::string> names;
        const FFUInt32 count = host.Library().GetNumParameters();
        EXPECT_LT(count, 1000u) << "no parameter count";
        for (FFUInt32 i = 0; i < count && i < 1000; ++i) {
            const char* name = host.Library().GetParameterName(i);
            names.push_back(name ? name : "(null)");
        }
        return names;
    }

    FFUInt32 IndexOf(const std::vector<std::string>& names, const std::string& name) {
        return static_cast<FFUInt32>(std::find(names.begin(), names.end(), name) - names.begin());
    }

    void Set(const std::vector<std::string>& names, const std::string& name, float value) {
        ASSERT_TRUE(host.SetParameter(IndexOf(names, name), value)) << name << ": " << host.Error();
    }

    // Renders `input` (in a larger host texture, so the plug-in must honour the visible size)
    // and compares the host viewport with the expectation.
    void RenderAndExpect(const Picture& input, const std::function<Rgba(Rgba)>& expect, int tolerance,
                         bool colourChannels = true) {
        ASSERT_TRUE(host.ProcessFrame(input, input.width + 13, input.height + 6)) << host.Error();
        ExpectPixels(host.ReadOutput(), input, expect, tolerance, colourChannels);
    }

    // Outside the viewport the host's framebuffer keeps its clear colour.
    void ExpectNothingOutsideViewport() {
        const Picture target = host.ReadTarget();
        const FFGLViewportStruct& box = host.Output().Viewport();
        int touched = 0;
        for (std::uint32_t y = 0; y < target.height; ++y)
            for (std::uint32_t x = 0; x < target.width; ++x) {
                const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
                touched += !inside && target.At(x, y) != hostkit::kHostClearColour ? 1 : 0;
            }
        EXPECT_EQ(touched, 0) << "pixels drawn outside the host viewport";
    }

    hostkit::Host host;
};

TEST_F(PluginSmokeGLTest, CopyPluginHandsBackItsInputThroughResize) {
    Start("CopyPlugin");
    ExpectInformation("FXCP", "Copy Fixture");
    EXPECT_EQ(ParameterNames(), (std::vector<std::string>{"Amount", "Choice", "Label", "Wide_Range"}));

    ASSERT_TRUE(host.Instantiate(48, 30)) << host.Error();
    RenderAndExpect(Gradient(48, 30), Unchanged, 0);
    ASSERT_TRUE(host.Resize(50, 30, FFGLViewportStruct{5, 3, 40, 24})) << host.Error();
    RenderAndExpect(Gradient(40, 24), Unchanged, 0);
    ExpectNothingOutsideViewport();
    ASSERT_TRUE(host.Deinstantiate()) << host.Error();
}

TEST_F(PluginSmokeGLTest, VyriKavletListsItsParameters) {
    Start("VyriKavlet");
    ExpectInformation("KQ37", "Vyri Kavlet");
    std::vector<std::string> expected = kEffectParameters;
    expected.insert(expected.end(), kFrameworkControls.begin(), kFrameworkControls.end());
    EXPECT_EQ(ParameterNames(), expected);
    for (FFUInt32 i = 0; i < kEffectParameters.size(); ++i) {
        SCOPED_TRACE(kEffectParameters[i]);
        EXPECT_EQ(host.Library().GetParameterType(i), FF_TYPE_STANDARD);
        EXPECT_EQ(hostkit::FloatFromMixed(host.Library().GetParameterDefault(i)), kEffectDefaults[i]);
    }
}

TEST_F(PluginSmokeGLTest, VyriKavletRendersTheFilmLookThroughResize) {
    Start("VyriKavlet");
    // Parameters are set by name; a missing one fails its FF_SET_PARAMETER.
    const std::vector<std::string> names = ParameterNames();

    ASSERT_TRUE(host.Instantiate(48, 30)) << host.Error();
    for (const char* control : {"Grain", "Scratches", "Flicker", "Vignette", "Contrast"})
        Set(names, control, 0.0f);
    Set(names, "Mix", 1.0f);
    RenderAndExpect(Gradient(48, 30), LumaGrey, 3);

    // The default look of an opaque, coloured picture: grey everywhere (black and white, alpha
    // kept), darker in the corners than in the middle (vignette 0.6: a factor of about 0.46).
    for (FFUInt32 i = 0; i < kEffectParameters.size(); ++i)
        ASSERT_TRUE(host.SetParameter(i, kEffectDefaults[i])) << host.Error();
    const Picture coloured(48, 30, {200, 120, 60, 255});
    ASSERT_TRUE(host.ProcessFrame(coloured)) << host.Error();
    const Picture look = host.ReadOutput();
    ExpectPixels(look, coloured, AlphaOnly, 0, false);
    int coloursLeft = 0;
    for (std::uint32_t y = 0; y < look.height; ++y)
        for (std::uint32_t x = 0; x < look.width; ++x) {
            const Rgba p = look.At(x, y);
            coloursLeft += p[0] != p[1] || p[1] != p[2] ? 1 : 0;
        }
    EXPECT_EQ(coloursLeft, 0) << "pixels not grey in the black-and-white look";
    // Means over 6 x 6 blocks smooth the grain (at most 0.07 either way per pixel).
    auto blockMean = [&look](std::uint32_t x0, std::uint32_t y0) {
        double sum = 0.0;
        for (std::uint32_t y = y0; y < y0 + 6; ++y)
            for (std::uint32_t x = x0; x < x0 + 6; ++x)
                sum += look.At(x, y)[0];
        return sum / 36.0;
    };
    const double middle = blockMean(21, 12);
    for (const double corner : {blockMean(0, 0), blockMean(42, 0), blockMean(0, 24), blockMean(42, 24)})
        EXPECT_LT(corner, 0.8 * middle) << "vignette: middle " << middle;

    ASSERT_TRUE(host.Resize(50, 30, FFGLViewportStruct{5, 3, 40, 24})) << host.Error();
    for (const char* control : {"Grain", "Scratches", "Flicker", "Vignette", "Contrast"})
        Set(names, control, 0.0f);
    RenderAndExpect(Gradient(40, 24), LumaGrey, 3);
    ExpectNothingOutsideViewport();
    ASSERT_TRUE(host.Deinstantiate()) << host.Error();
}

}  // namespace
