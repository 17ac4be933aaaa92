// The debris route copies the effect's frame whole where a copy gives what the drawing gives
// (same size, no host state a draw would meet), and draws it otherwise, clamping colour to
// alpha. Both must agree also for effect code whose colour exceeds its alpha: the output is
// the clamped colour on every route.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/TestHost.h"

namespace {

using testhost::Bench;
using testhost::TestEffect;

// Not premultiplied: colour (0.9, 0.6, 0.3) over alpha 0.5.
const char* const kCode = "void main() { fragColor = vec4( 0.9, 0.6, 0.3, 0.5 ); }\n";
constexpr GLint kDraw[4] = {0, 0, 160, 32};
constexpr FFGLViewportStruct kViewport{0, 0, 160, 32};

TEST(DebrisCopyGLTest, ColourAboveAlphaIsClampedOnTheCopyAsOnTheDrawnRoute) {
    struct Route {
        const char* what;
        float material;     // entry of the Material control
        float renderScale;  // entry of Render_Scale
    };
    const Route routes[] = {{"debris, copied at full size", 2.0f, 1.0f},
                            {"debris, drawn at 50 %", 2.0f, 3.0f},
                            {"direct", 0.0f, 1.0f}};
    // (min(rgb, a), a) in 8 bits, within 1/255 of rounding and filtering.
    const hostkit::Rgba expected{128, 128, 77, 128};
    Bench bench;
    ASSERT_TRUE(bench.Start(160, 32, hostkit::Picture(160, 32)));
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        TestEffect effect(kCode);
        ASSERT_EQ(bench.Init(effect, kViewport), FF_SUCCESS);
        effect.Set("Debris", 1.0f);
        effect.Set("Material", route.material);
        effect.Set("Render_Scale", route.renderScale);
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_EQ(bench.Frame(effect, kDraw, 1.0 + frame / 60.0), FF_SUCCESS);
        EXPECT_EQ(effect.DebrisStarted(), route.material != 0.0f);
        const hostkit::Picture out = bench.output.ReadPixels();
        int far = 0;
        for (std::uint32_t y = 0; y < out.height; ++y)
            for (std::uint32_t x = 0; x < out.width; ++x)
                for (int k = 0; k < 4; ++k)
                    far += std::abs(int(out.At(x, y)[k]) - int(expected[k])) > 1;
        EXPECT_EQ(far, 0) << "first pixel " << int(out.At(0, 0)[0]) << "," << int(out.At(0, 0)[1]) << ","
                          << int(out.At(0, 0)[2]) << "," << int(out.At(0, 0)[3]);
        effect.DeInitGL();
    }
}

}  // namespace
