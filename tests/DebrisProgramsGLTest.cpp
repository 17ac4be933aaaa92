// A debris material switched on live. Its programs are built when it is first chosen, two a
// frame at most (in the background where the driver compiles there, else each at once); the
// frames go on without debris until all are ready, each the picture the same effect draws with
// no material at all, and the debris comes after.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ffglex/ShaderProgram.h"
#include "tests/TestHost.h"

namespace {

using testhost::Bench;
using testhost::TestEffect;
using hostkit::Picture;

const char* const kCode = "void main() { fragColor = srcPM( fxUV / maxUV ) * vec4( 0.5, 0.8, 1.0, 1.0 ); }\n";
constexpr GLint kDraw[4] = {0, 0, 480, 32};
constexpr FFGLViewportStruct kViewport{0, 0, 480, 32};
constexpr float kSparks = 9.0f;

// An opaque box moving right over a transparent picture: a body to shed pieces.
Picture MovingBody(int frame) {
    Picture picture(480, 32);
    for (std::uint32_t y = 6; y < 26; ++y)
        for (std::uint32_t x = 100 + 4 * frame; x < 160u + 4 * frame; ++x)
            picture.Set(x, y, {200, 160, 120, 255});
    return picture;
}

TEST(DebrisProgramsGLTest, UntilTheMaterialsProgramsAreReadyTheFrameGoesWithoutDebris) {
    for (const bool serial : {false, true}) {
        Bench bench;
        ASSERT_TRUE(bench.Start(480, 32, MovingBody(0)));
        Bench::SetSerialCompile(serial);
        const bool background = ffglex::ShaderProgram::BackgroundCompileSupported();
        // The same effect twice, fed the same frames: one never gets a material.
        TestEffect live(kCode), reference(kCode);
        for (TestEffect* effect : {&live, &reference}) {
            ASSERT_EQ(bench.Init(*effect, kViewport), FF_SUCCESS);
            effect->Set("Scope", 1.0f);
            effect->Set("Debris", 1.0f);
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int withoutDebris = 0;
        int started = 0;
        // Until the pieces appear, bounded by the clock alone: the body has left the picture long
        // before the limit, and the state exists whether or not it sheds.
        for (int frame = 0;; ++frame) {
            if (frame == 3)
                live.Set("Material", kSparks);
            ASSERT_TRUE(bench.input.Update(MovingBody(frame)));
            const double time = 1.0 + frame / 60.0;
            ASSERT_EQ(bench.Frame(reference, kDraw, time), FF_SUCCESS);
            const Picture expected = bench.output.ReadPixels();
            ASSERT_EQ(bench.Frame(live, kDraw, time), FF_SUCCESS);
            // A frame starts two programs at most, so the compiles of a new material are spread
            // over frames, serial or not.
            const int startedNow = live.Debris().ProgramsStarted() - started;
            started += startedNow;
            EXPECT_LE(startedNow, vyrfx::DebrisSystem::kProgramStartsPerFrame) << "frame " << frame;
            if (live.DebrisStarted())
                break;
            // Exactly: the same passes on the same frames.
            EXPECT_TRUE(bench.output.ReadPixels().rgba == expected.rgba) << "frame " << frame << ", serial " << serial;
            withoutDebris += frame >= 3;
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the programs never became ready";
        }
        EXPECT_TRUE(live.DebrisStarted()) << serial;
        // Sparks takes more programs than a frame may start.
        EXPECT_GT(started, vyrfx::DebrisSystem::kProgramStartsPerFrame);
        // So the frames wait for the last of them, and a background compile is asked about from the
        // frame after it started, at the soonest.
        const int framesToStart = (started + vyrfx::DebrisSystem::kProgramStartsPerFrame - 1) /
                                  vyrfx::DebrisSystem::kProgramStartsPerFrame;
        EXPECT_GE(withoutDebris, framesToStart - (background ? 0 : 1))
            << withoutDebris << " frames without debris, serial " << serial;
        live.DeInitGL();
        reference.DeInitGL();
    }
}

}  // namespace
