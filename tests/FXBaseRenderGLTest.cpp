// FXBase::Render, the frame pipeline of the framework: render scale and output routes, the pooled
// reduced-size target, the frame and beat clocks, failing frames, and the host's OpenGL state
// around a frame. Effects built in the test process show what the host cannot see; the field
// probe fixture shows the pictures through the host path.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/PixelChecks.h"
#include "framework/SharedTargetPool.h"
#include "tests/FieldProbeHost.h"
#include "tests/TestHost.h"

namespace {

using testhost::Bench;
using testhost::TestEffect;
using hostkit::Picture;
using hostkit::Rgba;
using pixels::Near;

// A flat colour; resolution, beatClock and the inertia-shifted position are read so the
// program keeps them and their uniforms.
const char* const kFlatCode =
    "void main() { fragColor = vec4( 0.2, 0.4, 0.6, 1.0 ) * step( -1.0, resolution.x + beatClock + fxUV.x ); }\n";
constexpr Rgba kFlat{51, 102, 153, 255};

// Fields of 480 x 16: the cheapest the pipeline makes.
constexpr FFGLViewportStruct kWideViewport{0, 0, 480, 16};

class FXBaseRenderGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SharedTargetPool::EntryCount(), 0u);
        ASSERT_TRUE(bench.Start(64, 32, Picture(64, 32, {90, 90, 90, 255})));
    }
    Bench bench;
};

// The shared entry a frame left for its instance has this size: one more share of that size
// finds it instead of making another.
::testing::AssertionResult PoolHolds(int width, int height, int users) {
    SharedTargetPool::Slot slot = nullptr;
    const std::size_t before = SharedTargetPool::EntryCount();
    if (!SharedTargetPool::AcquireShared(slot, width, height))
        return ::testing::AssertionFailure() << "no target of " << width << "x" << height;
    const std::size_t after = SharedTargetPool::EntryCount();
    const int sharing = slot->users - 1;
    SharedTargetPool::ReleaseShared(slot);
    if (after != before || sharing != users)
        return ::testing::AssertionFailure() << width << "x" << height << ": " << before << " entries before, "
                                             << after << " after, " << sharing << " users";
    return ::testing::AssertionSuccess();
}

// Auto keeps outputs up to about 9.8 million pixels at full size and brings larger ones down
// to the pixels of 3840 x 2160; the fixed options scale by their share; neither side goes
// below 16. A scaled frame draws into a pooled target of the render size, whose size is also
// the main pass's resolution; a full-size frame draws straight into the host's framebuffer
// and keeps the recorded viewport as resolution. The GL viewport may exceed the framebuffer:
// the host's framebuffer only clips what is drawn.
TEST_F(FXBaseRenderGLTest, RenderSizeFollowsRenderScaleAndTheHostViewport) {
    struct Case {
        GLint width, height;
        float option;
        int renderWidth, renderHeight;  // 0 x 0: full size, straight into the host's framebuffer
    };
    const Case cases[] = {
        {1920, 1080, probe::kAuto, 0, 0},        {3840, 2160, probe::kAuto, 0, 0},
        {4096, 2160, probe::kAuto, 0, 0},        {5120, 2160, probe::kAuto, 4434, 1871},
        {5120, 2160, probe::kHalf, 2560, 1080},  {1920, 1080, probe::kFull, 0, 0},
        {1920, 1080, probe::kThreeQuarters, 1440, 810}, {1920, 1080, probe::kHalf, 960, 540},
        {10, 10, probe::kAuto, 0, 0},            {10, 10, probe::kHalf, 16, 16},
        {9, 40, probe::kThreeQuarters, 16, 30},
    };
    TestEffect effect(kFlatCode);
    ASSERT_EQ(bench.Init(effect, kWideViewport), FF_SUCCESS);
    effect.Set("Inertia", 0.0f);
    double seconds = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " option " << c.option);
        effect.Set("Render_Scale", c.option);
        ASSERT_EQ(bench.Frame(effect, {0, 0, c.width, c.height}, seconds += 0.02), FF_SUCCESS);
        const bool scaled = c.renderWidth > 0;
        const std::vector<float> resolution = testhost::UniformValue(effect.MainProgram(), "resolution", 2);
        EXPECT_EQ(resolution[0], scaled ? c.renderWidth : 480.0f);
        EXPECT_EQ(resolution[1], scaled ? c.renderHeight : 16.0f);
        if (scaled) {
            EXPECT_TRUE(PoolHolds(c.renderWidth, c.renderHeight, 1));
            EXPECT_EQ(SharedTargetPool::EntryCount(), 1u);
        }
        EXPECT_TRUE(Near(bench.output.ReadPixels().At(0, 0), kFlat, 1));
    }
    effect.DeInitGL();
    EXPECT_EQ(SharedTargetPool::EntryCount(), 0u) << "Clean gives the pooled target back";
}

// Instances in one context at one render size share one pooled target; another size, or
// another context, has its own; an instance whose size changes moves to the entry of its
// new size and the old one goes with its last user.
TEST_F(FXBaseRenderGLTest, InstancesShareThePooledTargetBySizeAndContext) {
    TestEffect first(kFlatCode), second(kFlatCode);
    for (TestEffect* effect : {&first, &second}) {
        ASSERT_EQ(bench.Init(*effect, kWideViewport), FF_SUCCESS);
        effect->Set("Render_Scale", probe::kHalf);
    }
    ASSERT_EQ(bench.Frame(first, {0, 0, 256, 128}, 0.0), FF_SUCCESS);
    ASSERT_EQ(bench.Frame(second, {0, 0, 256, 128}, 0.0), FF_SUCCESS);
    EXPECT_EQ(SharedTargetPool::EntryCount(), 1u);
    EXPECT_TRUE(PoolHolds(128, 64, 2));

    ASSERT_EQ(bench.Frame(second, {0, 0, 200, 100}, 0.02), FF_SUCCESS);
    EXPECT_EQ(SharedTargetPool::EntryCount(), 2u);
    EXPECT_TRUE(PoolHolds(128, 64, 1));
    EXPECT_TRUE(PoolHolds(100, 50, 1));

    ASSERT_EQ(bench.Frame(first, {0, 0, 200, 100}, 0.02), FF_SUCCESS);
    EXPECT_EQ(SharedTargetPool::EntryCount(), 1u);
    EXPECT_TRUE(PoolHolds(100, 50, 2));

    {
        // The same size in a context of its own.
        hostkit::EglContext otherContext;
        ASSERT_TRUE(otherContext.Create()) << otherContext.error();
        hostkit::HostFramebuffer otherOutput;
        hostkit::HostTexture otherInput;
        ASSERT_TRUE(otherOutput.Create(64, 32) && otherInput.Create(Picture(64, 32, {90, 90, 90, 255})));
        TestEffect third(kFlatCode);
        otherOutput.Bind();
        ASSERT_EQ(third.InitGL(&kWideViewport), FF_SUCCESS);
        third.Set("Render_Scale", probe::kHalf);
        FFGLTextureStruct info = otherInput.Info();
        FFGLTextureStruct* inputs[1] = {&info};
        ProcessOpenGLStruct frame{1, inputs, otherOutput.Framebuffer()};
        otherOutput.Bind();
        glViewport(0, 0, 200, 100);
        ASSERT_EQ(third.ProcessOpenGL(&frame), FF_SUCCESS);
        EXPECT_EQ(SharedTargetPool::EntryCount(), 2u);
        EXPECT_TRUE(PoolHolds(100, 50, 1));  // this context's
        third.DeInitGL();
        EXPECT_EQ(SharedTargetPool::EntryCount(), 1u);
        otherOutput.Release();
        otherInput.Release();
    }
    ASSERT_TRUE(bench.context.MakeCurrent());
    EXPECT_TRUE(PoolHolds(100, 50, 2));

    first.DeInitGL();
    EXPECT_TRUE(PoolHolds(100, 50, 1));
    second.DeInitGL();
    EXPECT_EQ(SharedTargetPool::EntryCount(), 0u);
}

// frameDt is the host time between frames, kept within 1/240 and 1/15 s; 1/60 on the first
// frame after the fields are made and whenever the host time does not move on.
TEST_F(FXBaseRenderGLTest, FrameTimeFollowsTheHostTimeWithinItsLimits) {
    struct Step {
        double seconds;
        float frameDt;
        const char* what;
    };
    const Step steps[] = {
        {5.0, 1.0f / 60.0f, "first frame"},  {5.0, 1.0f / 60.0f, "same host time"},
        {5.02, 0.02f, "a 20 ms step"},       {6.02, 1.0f / 15.0f, "a 1 s gap"},
        {6.021, 1.0f / 240.0f, "a 1 ms step"}, {6.0, 1.0f / 60.0f, "time going back"},
        {6.01, 0.01f, "a 10 ms step"},
    };
    TestEffect effect(kFlatCode);
    ASSERT_EQ(bench.Init(effect, kWideViewport), FF_SUCCESS);
    for (const Step& s : steps) {
        ASSERT_EQ(bench.Frame(effect, {0, 0, 64, 32}, s.seconds), FF_SUCCESS);
        EXPECT_NEAR(effect.FrameDt(), s.frameDt, 1e-6f) << s.what;
    }
    // New fields after a resize start the clock again.
    const FFGLViewportStruct square{0, 0, 64, 32};
    ASSERT_EQ(effect.Resize(&square), FF_SUCCESS);
    ASSERT_EQ(bench.Frame(effect, {0, 0, 64, 32}, 6.03), FF_SUCCESS);
    EXPECT_EQ(effect.FieldHeight(), 240);
    EXPECT_NEAR(effect.FrameDt(), 1.0f / 60.0f, 1e-6f) << "first frame of new fields";
    effect.DeInitGL();
}

// The motion field is drawn on the frames something reads it, here debris (the effect's code does
// not). When debris comes back, the field starts from rest as new targets do: the picture's
// change while it was off is no motion, and motion shows again after the two warm-up frames.
TEST_F(FXBaseRenderGLTest, TheMotionFieldRunsWhileDebrisReadsItAndStartsFromRestWhenItComesBack) {
    struct Step {
        float debris;
        std::uint8_t grey;
        float trail, raw, luma;  // the motion field after the frame; luma 0.2 is the last drawn while off
        const char* what;
    };
    const Step steps[] = {
        {1.0f, 51, 0.0f, 0.0f, 0.2f, "debris on, first frame"},
        {1.0f, 51, 0.0f, 0.0f, 0.2f, "still picture"},
        {1.0f, 51, 0.0f, 0.0f, 0.2f, "still picture"},
        {0.0f, 204, 0.0f, 0.0f, 0.2f, "debris off: not drawn"},
        {0.0f, 204, 0.0f, 0.0f, 0.2f, "debris off: not drawn"},
        {1.0f, 204, 0.0f, 0.0f, 0.8f, "back on: from rest"},
        {1.0f, 204, 0.0f, 0.0f, 0.8f, "second warm-up frame"},
        {1.0f, 51, 1.0f, 1.0f, 0.2f, "a change of 0.6"},
    };
    TestEffect effect(kFlatCode);
    ASSERT_EQ(bench.Init(effect, kWideViewport), FF_SUCCESS);
    effect.Set("Material", 2.0f);  // Fragment
    double seconds = 0.0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        effect.Set("Debris", s.debris);
        ASSERT_TRUE(bench.SetInput(Picture(64, 32, {s.grey, s.grey, s.grey, 255})));
        ASSERT_EQ(bench.Frame(effect, {0, 0, 64, 32}, seconds += 1.0 / 60.0), FF_SUCCESS);
        const std::vector<float> motion = testhost::ReadTexels(effect.Fields().MotionPair().Current());
        const std::size_t middle = (motion.size() / 4 / 2) * 4;
        EXPECT_NEAR(motion[middle], s.trail, 2.0f / 255.0f) << "trail";
        EXPECT_NEAR(motion[middle + 1], s.raw, 2.0f / 255.0f) << "raw motion";
        EXPECT_NEAR(motion[middle + 2], s.luma, 2.0f / 255.0f) << "luma";
    }
    effect.DeInitGL();
}

// beatClock = whole bars counted + the host's bar phase; a bar is counted when the phase falls
// by more than half, at the main pass: the pre-pass earlier in the frame still sees the old count.
TEST_F(FXBaseRenderGLTest, BeatClockCountsBarsAtTheMainPass) {
    struct Step {
        float phase;
        float beatClock;
        float preBeatClock;
    };
    const Step steps[] = {
        {0.5f, 0.5f, 0.5f},  {0.9f, 0.9f, 0.9f},  {0.05f, 1.05f, 0.05f}, {0.3f, 1.3f, 1.3f},
        {0.6f, 1.6f, 1.6f},  {0.4f, 1.4f, 1.4f},  {0.95f, 1.95f, 1.95f}, {0.2f, 2.2f, 1.2f},
    };
    TestEffect effect("vec4 fxPre( vec2 uv ) { return vec4( beatClock ); }\n" + std::string(kFlatCode), true);
    ASSERT_EQ(bench.Init(effect, kWideViewport), FF_SUCCESS);
    double seconds = 0.0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "phase " << s.phase);
        effect.SetBeatInfo(120.0f, s.phase);
        ASSERT_EQ(bench.Frame(effect, {0, 0, 64, 32}, seconds += 0.02), FF_SUCCESS);
        EXPECT_NEAR(testhost::UniformValue(effect.MainProgram(), "beatClock")[0], s.beatClock, 1e-6f);
        EXPECT_NEAR(testhost::UniformValue(effect.PreProgram(), "beatClock")[0], s.preBeatClock, 1e-6f);
    }
    effect.DeInitGL();
}

// Without a usable input the frame fails before any OpenGL call: no target is made and the
// host's state, errors included, is as it was.
TEST_F(FXBaseRenderGLTest, AFrameWithoutInputFailsWithoutTouchingOpenGL) {
    TestEffect effect(kFlatCode);
    ASSERT_EQ(bench.Init(effect, kWideViewport), FF_SUCCESS);
    FFGLTextureStruct zeroSize{0, 0, 64, 32, bench.input.Handle()};
    FFGLTextureStruct* noTexture[1] = {nullptr};
    FFGLTextureStruct* zeroSizeTexture[1] = {&zeroSize};
    const ProcessOpenGLStruct frames[] = {
        {0, nullptr, bench.output.Framebuffer()},
        {1, nullptr, bench.output.Framebuffer()},
        {1, noTexture, bench.output.Framebuffer()},
        {1, zeroSizeTexture, bench.output.Framebuffer()},
    };
    bench.output.Bind();
    glViewport(3, 4, 20, 10);
    glActiveTexture(GL_TEXTURE2);
    ASSERT_EQ(hostkit::TakeGLErrors(), "");
    for (ProcessOpenGLStruct frame : frames) {
        const hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::Capture();
        EXPECT_EQ(effect.Render(&frame), FF_FAIL);
        EXPECT_EQ(hostkit::DescribeStateDifferences(before, hostkit::GLStateSnapshot::Capture()), "");
        EXPECT_EQ(hostkit::TakeGLErrors(), "");
        EXPECT_EQ(effect.FieldHeight(), 0);
        EXPECT_FALSE(effect.FieldTargetsExist() || effect.Body().GetFramebuffer()) << "no field target made";
    }
    glActiveTexture(GL_TEXTURE0);
    effect.DeInitGL();
}

// A field target that cannot be made fails the frame with nothing drawn; the next frame
// makes every field target again. For one frame the loaded glFramebufferTexture2D entry point
// leaves out its n-th attachment: that framebuffer stays incomplete and the render target's
// own completeness check fails, as for any texture the driver could not make.
PFNGLFRAMEBUFFERTEXTURE2DPROC realFramebufferTexture2D = nullptr;
int attachmentsBeforeFailure = -1;  // -1: none fails

void GLAPIENTRY FramebufferTexture2DFailingOnce(GLenum target, GLenum attachment, GLenum textureTarget,
                                                GLuint texture, GLint level) {
    if (attachmentsBeforeFailure >= 0 && attachmentsBeforeFailure-- == 0)
        return;
    realFramebufferTexture2D(target, attachment, textureTarget, texture, level);
}

TEST_F(FXBaseRenderGLTest, AFieldTargetThatCannotBeMadeFailsTheFrameAndTheNextFrameRetries) {
    // Field allocation order: mask raw and blur, the smoothing pair, the motion pair, the
    // inertia target, the body pair, then the spring pair.
    struct Case {
        int attachment;
        const char* what;
    };
    const Case cases[] = {{0, "raw mask field"}, {5, "second motion target"}, {8, "second body target"}};
    realFramebufferTexture2D = glFramebufferTexture2D;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEffect effect(kFlatCode);
        ASSERT_EQ(bench.Init(effect, kWideViewport), FF_SUCCESS);
        __glewFramebufferTexture2D = &FramebufferTexture2DFailingOnce;
        attachmentsBeforeFailure = c.attachment;
        const FFResult failed = bench.Frame(effect, {0, 0, 64, 32}, 1.0);
        __glewFramebufferTexture2D = realFramebufferTexture2D;
        EXPECT_EQ(failed, FF_FAIL);
        EXPECT_EQ(attachmentsBeforeFailure, -1) << "the failing attachment was reached";
        EXPECT_EQ(hostkit::TakeGLErrors(), "");
        EXPECT_TRUE(Near(bench.output.ReadPixels().At(10, 10), Bench::kClear, 0)) << "nothing drawn";
        EXPECT_EQ(effect.FieldHeight(), 0) << "no field size recorded";

        ASSERT_EQ(bench.Frame(effect, {0, 0, 64, 32}, 1.02), FF_SUCCESS);
        EXPECT_TRUE(effect.FieldTargetsExist());
        EXPECT_EQ(effect.FieldHeight(), 16);
        EXPECT_NEAR(effect.FrameDt(), 1.0f / 60.0f, 1e-6f) << "the retry is the fields' first frame";
        EXPECT_TRUE(Near(bench.output.ReadPixels().At(10, 10), kFlat, 1));
        effect.DeInitGL();
    }
}

// What the pipeline leaves behind in the host's state on each route, without ProcessOpenGL's
// guard: framebuffers, viewport, program, active unit, vertex array, buffer, enables and the
// textures on units it does not use as they were; unit 0, where the main pass had the input,
// left empty (the guard puts the host's texture back).
TEST_F(FXBaseRenderGLTest, TheHostStateIsAsItWasAfterFramesOnEveryRoute) {
    struct Case {
        const char* route;
        GLint viewport[4];
        float option;
    };
    const Case cases[] = {
        {"direct", {5, 3, 40, 20}, probe::kAuto},
        {"reduced size", {5, 3, 40, 20}, probe::kHalf},
        {"big output", {-100, -50, 2560, 1600}, probe::kAuto},
    };
    hostkit::HostTexture hostTexture;
    ASSERT_TRUE(hostTexture.Create(Picture(2, 2, {1, 2, 3, 255})));
    TestEffect effect(kFlatCode);
    ASSERT_EQ(bench.Init(effect, kWideViewport), FF_SUCCESS);
    double seconds = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        effect.Set("Render_Scale", c.option);
        for (int frame = 0; frame < 2; ++frame) {
            bench.output.Clear(Bench::kClear);
            bench.output.Bind();
            glViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
            glActiveTexture(GL_TEXTURE7);
            glBindTexture(GL_TEXTURE_2D, hostTexture.Handle());
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, hostTexture.Handle());
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ZERO);
            const hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::Capture();
            hostkit::GLStateSnapshot expected = before;
            expected.texture2D[0] = 0;
            effect.SetTime(seconds += 0.02);
            FFGLTextureStruct* inputs[1] = {&bench.inputInfo};
            ProcessOpenGLStruct process{1, inputs, bench.output.Framebuffer()};
            ASSERT_EQ(effect.ProcessFrame(&process), FF_SUCCESS);
            EXPECT_EQ(hostkit::DescribeStateDifferences(expected, hostkit::GLStateSnapshot::Capture()), "");
            EXPECT_EQ(hostkit::TakeGLErrors(), "");
            glDisable(GL_BLEND);
            glActiveTexture(GL_TEXTURE7);
            glBindTexture(GL_TEXTURE_2D, 0);
            glActiveTexture(GL_TEXTURE0);
        }
        // On every route the main pass reads the prefiltered displacement on unit 15.
        EXPECT_EQ(effect.inertiaFieldAtDraw, static_cast<GLint>(effect.InertiaTarget().GetTexture()));
    }
    effect.DeInitGL();
}

// ---------------------------------------------------------------- through the host

// A picture with no detail at any scale: a luma ramp across, half a wave up.
Picture SmoothPicture(std::uint32_t width, std::uint32_t height) {
    Picture picture(width, height);
    const float pi = 3.14159265f;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const float level = 30.0f + 150.0f * x / (width - 1) + 60.0f * std::sin(pi * y / (height - 1));
            const auto byte = static_cast<std::uint8_t>(std::lround(level));
            picture.Set(x, y, {byte, byte, byte, 255});
        }
    return picture;
}

// At a reduced render scale the main pass draws into the smaller pooled target, which the
// scale-up spreads over the host's whole viewport and nothing else: the picture is the one
// the full-size route draws, but for the filtering.
TEST(FXBaseRenderHostGLTest, AReducedRenderScaleFillsTheHostViewportWithTheFullSizePicture) {
    struct Case {
        std::uint32_t targetWidth, targetHeight;
        FFGLViewportStruct viewport;
    };
    const Case cases[] = {{272, 80, {8, 6, 256, 64}}, {20, 20, {3, 4, 10, 10}}};
    const Picture input = SmoothPicture(256, 64);
    probe::ProbeHost probe(cases[0].targetWidth, cases[0].targetHeight, cases[0].viewport);
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    probe.Set("Scope", probe::kFullFrame);
    probe.Show(probe::MaskLuma);
    for (const Case& c : cases) {
        const FFGLViewportStruct& v = c.viewport;
        SCOPED_TRACE(testing::Message() << v.width << "x" << v.height << " viewport");
        ASSERT_TRUE(probe.Host().Resize(c.targetWidth, c.targetHeight, v)) << probe.Error();
        Picture full;
        for (float option : {probe::kFull, probe::kHalf, probe::kThreeQuarters, probe::kAuto}) {
            SCOPED_TRACE(testing::Message() << "Render_Scale " << option);
            probe.Set("Render_Scale", option);
            ASSERT_TRUE(probe.Host().ProcessFrame(input)) << probe.Error();
            const Picture target = probe.Host().ReadTarget();
            if (option == probe::kFull)
                full = target;
            int mismatches = 0;
            for (std::uint32_t y = 0; y < c.targetHeight; ++y)
                for (std::uint32_t x = 0; x < c.targetWidth; ++x) {
                    const bool inside = x >= v.x && x < v.x + v.width && y >= v.y && y < v.y + v.height;
                    // Half and three-quarter size: within the filter's reach of the full-size picture.
                    const auto result = inside ? Near(target.At(x, y), full.At(x, y), 4)
                                               : Near(target.At(x, y), hostkit::kHostClearColour, 0);
                    if (!result && ++mismatches < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " inside: " : " outside: ")
                                      << result.message();
                }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

// Through the entry point: no input answers FF_FAIL and leaves the host's state alone, and a
// frame above 4000000 pixels (with the inertia prefilter) leaves it as it was too.
TEST(FXBaseRenderHostGLTest, TheHostsStateSurvivesFailedAndBigFrames) {
    probe::ProbeHost probe(2560, 1600);
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    probe.Set("Inertia", 1.0f);
    hostkit::Host& host = probe.Host();
    const ProcessOpenGLStruct noInput{0, nullptr, host.Output().Framebuffer()};
    host.PrepareHostState();
    EXPECT_EQ(host.Library().ProcessOpenGL(host.Instance(), noInput), FF_FAIL);
    for (double seconds : {0.0, 1.0 / 60.0})
        EXPECT_TRUE(probe.Host().SetTime(seconds) && host.ProcessFrame(Picture(64, 40, {90, 90, 90, 255})))
            << probe.Error();
}

}  // namespace
