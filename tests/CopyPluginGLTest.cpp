// The quick-start single-pass render through the host path: the copy fixture hands back its
// input exactly, sampling only the visible part of a larger host texture, into the host's
// viewport, and leaves the host's state as it was.
#include <gtest/gtest.h>

#include "tools/hostkit/Host.h"

namespace {

using hostkit::Picture;
using hostkit::Rgba;

const std::string kCopyPlugin = std::string(FX_BUILD_DIR) + "/CopyPlugin.so";

// Premultiplied test picture: every pixel different, alpha varying.
Picture Gradient(std::uint32_t width, std::uint32_t height) {
    Picture picture(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Alpha stays in 128..255 and each colour channel is taken modulo a + 1, so no channel
            // exceeds alpha and the picture is valid premultiplied; e.g. x = 2, y = 1 gives a =
            // 128 + 11 = 139 and red 14 % 140 = 14.
            const auto a = static_cast<std::uint8_t>(128 + (x * 3 + y * 5) % 128);
            picture.Set(x, y, {static_cast<std::uint8_t>((x * 7) % (a + 1)), static_cast<std::uint8_t>((y * 11) % (a + 1)),
                               static_cast<std::uint8_t>(((x + y) * 5) % (a + 1)), a});
        }
    return picture;
}

class CopyPluginGLTest : public ::testing::Test {
protected:
    // The leak callback is registered before Start, so any host state the plug-in leaves changed
    // fails the test instead of passing unnoticed.
    void SetUp() override {
        host.OnStateLeak([](const std::string& report) { ADD_FAILURE() << report; });
        ASSERT_TRUE(host.Start(kCopyPlugin)) << host.Error();
    }
    hostkit::Host host;
};

TEST_F(CopyPluginGLTest, VisiblePartOfALargerTextureIsCopiedExactly) {
    struct Case {
        std::uint32_t width, height, hardwareWidth, hardwareHeight;
    };
    // Cases cover a picture smaller than its texture, one filling it exactly, a single pixel in 16
    // x 16, and a wide three-row strip.
    for (const Case& c : {Case{37, 23, 64, 32}, Case{64, 32, 64, 32}, Case{1, 1, 16, 16}, Case{100, 3, 128, 4}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.hardwareWidth << "x" << c.hardwareHeight);
        ASSERT_TRUE(host.Instantiate(c.width, c.height)) << host.Error();
        const Picture input = Gradient(c.width, c.height);
        // The hardware size is larger than the picture in most cases, so a read beyond the visible
        // width or height would bring in texels the comparison counts as mismatches.
        ASSERT_TRUE(host.ProcessFrame(input, c.hardwareWidth, c.hardwareHeight)) << host.Error();
        const Picture output = host.ReadOutput();
        ASSERT_EQ(output.rgba.size(), input.rgba.size());
        int mismatches = 0;
        for (std::size_t i = 0; i < input.rgba.size(); ++i)
            mismatches += input.rgba[i] != output.rgba[i] ? 1 : 0;  // tolerance 0: texel centres
        EXPECT_EQ(mismatches, 0);
        ASSERT_TRUE(host.Deinstantiate()) << host.Error();
    }
}

TEST_F(CopyPluginGLTest, DrawsOnlyIntoTheHostViewport) {
    // The viewport starts at 5,7 and is 20 x 10 inside a 40 x 30 target, which leaves a border of
    // the host's clear colour on every side.
    const FFGLViewportStruct viewport{5, 7, 20, 10};
    ASSERT_TRUE(host.Instantiate(40, 30, viewport)) << host.Error();
    const Picture input = Gradient(20, 10);
    ASSERT_TRUE(host.ProcessFrame(input, 32, 16)) << host.Error();
    const Picture target = host.ReadTarget();
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) {
            // Target pixel 5,7 must hold input 0,0 and 24,16 input 19,9; everything outside keeps
            // the host's clear colour.
            const bool inside = x >= 5 && x < 25 && y >= 7 && y < 17;
            const Rgba expected = inside ? input.At(x - 5, y - 7) : hostkit::kHostClearColour;
            ASSERT_EQ(target.At(x, y), expected) << "at " << x << "," << y;
        }
}

}  // namespace
