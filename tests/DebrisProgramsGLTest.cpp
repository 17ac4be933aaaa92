// A debris material switched on live, through the host with the product plug-in. The programs
// of a material are compiled ahead where the driver compiles in the background, and as frames
// ask for them where it compiles serially; either way a switch never blinks: every frame after
// it shows pieces (the old material's until the new one's programs are ready), and nothing but
// the pieces differs from a twin instance that never had debris.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/hostkit/Host.h"

namespace {

using hostkit::Picture;

// The effect's clock follows the host's time, so both instances see the same film.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "", 1) == 0;

constexpr std::uint32_t kWidth = 256;
constexpr std::uint32_t kHeight = 64;
constexpr double kFrame = 1.0 / 60.0;
// Entries of the Material control: shapes 0 (a textured chunk) and 4 (a glowing cloud), whose
// drawing and composite programs differ.
constexpr float kNone = 0.0f;
constexpr float kFragment = 2.0f;
constexpr float kGasFire = 7.0f;
constexpr int kSwitchAt = 16;  // Fragment's pieces fly by then
constexpr int kFrames = 30;

// An opaque grey box sliding right over a transparent picture: a body shedding pieces.
Picture SlidingBody(int frame) {
    Picture picture(kWidth, kHeight);
    const std::uint32_t left = 70 + 2 * static_cast<std::uint32_t>(frame);
    for (std::uint32_t y = 12; y < 52; ++y)
        for (std::uint32_t x = left; x < left + 50; ++x)
            picture.Set(x, y, {190, 190, 190, 255});
    return picture;
}

class DebrisProgramsGLTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(kDemoClock);
        ASSERT_TRUE(host.Start(std::string(FX_BUILD_DIR) + "/VyriKavlet.so")) << host.Error();
        host.OnStateLeak([](const std::string& report) { ADD_FAILURE() << report; });
        index = host.Library().ParameterNumbers();
        // Serial compiling, as a host asks for it with the context's compiler threads at 0;
        // drivers without parallel compile are serial anyway.
        if (glMaxShaderCompilerThreadsKHR)
            glMaxShaderCompilerThreadsKHR(GetParam() ? 0u : 0xFFFFFFFFu);
    }
    void TearDown() override {
        if (glMaxShaderCompilerThreadsKHR)
            glMaxShaderCompilerThreadsKHR(0xFFFFFFFFu);
    }

    // A fresh instance's outputs for the frames, Material set to `material` at frame 0 and to
    // `switched` at kSwitchAt.
    std::vector<Picture> Run(float material, float switched) {
        std::vector<Picture> outputs;
        EXPECT_TRUE(host.Instantiate(kWidth, kHeight)) << host.Error();
        EXPECT_TRUE(host.SetParameter(index["Scope"], 1.0f));  // Person
        EXPECT_TRUE(host.SetParameter(index["Debris"], 1.0f));
        for (int frame = 0; frame < kFrames; ++frame) {
            if (frame == 0 || frame == kSwitchAt)
                EXPECT_TRUE(host.SetParameter(index["Material"], frame == 0 ? material : switched));
            EXPECT_TRUE(host.SetTime(1.0 + frame * kFrame)) << host.Error();
            EXPECT_TRUE(host.ProcessFrame(SlidingBody(frame))) << host.Error();
            outputs.push_back(host.ReadOutput());
        }
        EXPECT_TRUE(host.Deinstantiate()) << host.Error();
        return outputs;
    }

    hostkit::Host host;
    std::map<std::string, FFUInt32> index;
};

// Pixels that differ from the twin's: the pieces, and on their tiles only them, so few.
int Differing(const Picture& a, const Picture& b) {
    int count = 0;
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x)
            count += a.At(x, y) != b.At(x, y);
    return count;
}

TEST_P(DebrisProgramsGLTest, ASwitchToAnotherShapeShowsPiecesOnEveryFrameAfterIt) {
    const std::vector<Picture> twin = Run(kNone, kNone);
    const std::vector<Picture> live = Run(kFragment, kGasFire);
    ASSERT_EQ(live.size(), twin.size());
    // Pieces (Gas Fire's clouds grow large) cover part of the picture; the frame around them
    // is the twin's exactly.
    const int most = static_cast<int>(kWidth * kHeight) / 2;
    for (int frame = kSwitchAt - 1; frame < kFrames; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame) + (GetParam() ? ", serial" : ", parallel"));
        const int differing = Differing(live[frame], twin[frame]);
        EXPECT_GT(differing, 0) << "no piece drawn";
        EXPECT_LT(differing, most) << "more than the pieces changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Compiling, DebrisProgramsGLTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Serial" : "Parallel"; });

}  // namespace
