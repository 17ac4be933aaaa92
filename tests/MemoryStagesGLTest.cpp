// The memory stages: past frames (HistoryStage), the pre-pass (PrePassStage) and the effect state
// (StateStage). Through the host path, the memory probe fixture shows each memory as effect code
// reads it; in-process, the framework's views of the stages show target sizes and formats, the
// uniforms of the main program, what a failed target creation skips and what de-initialisation
// forgets.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/FieldProbeHost.h"
#include "tests/fixtures/MemoryProbe.h"
#include "tools/hostkit/GLStateSnapshot.h"

namespace {

using hostkit::Picture;
using hostkit::Rgba;
using memoryprobe::Show;

constexpr std::uint32_t kWidth = 256, kHeight = 64;
// The host's texture is larger than the visible picture: memories must hold only the picture.
constexpr std::uint32_t kHardwareWidth = 320, kHardwareHeight = 80;
constexpr float kPerson = 1.0f, kMotion = 1.0f, kHalfScale = 3.0f, kAutoScale = 0.0f;

Picture Grey(std::uint8_t level) { return Picture(kWidth, kHeight, {level, level, level, 255}); }

::testing::AssertionResult RgbNear(Rgba actual, std::array<int, 3> expected, int tolerance) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(actual[c] - expected[c]) > tolerance)
            return ::testing::AssertionFailure() << "(" << +actual[0] << "," << +actual[1] << "," << +actual[2]
                                                 << ") vs expected (" << expected[0] << "," << expected[1] << ","
                                                 << expected[2] << ")";
    return ::testing::AssertionSuccess();
}

// The memory probe through the test host, its input inside a larger host texture.
class MemoryHost : public probe::PluginHost {
public:
    explicit MemoryHost(const char* plugin = "MemoryProbePlugin") : PluginHost(testhost::PluginFile(plugin), kWidth, kHeight) {}

    Picture Frame(Show show, const Picture& input, double seconds) {
        Set("Show", static_cast<float>(show));
        return PluginHost::Frame(input, seconds, kHardwareWidth, kHardwareHeight);
    }
    // Show::Echoes: the grey level of each echo, from the middle of its quarter, after checking
    // that its whole quarter shows that one level.
    std::array<int, 4> Echoes(const Picture& output) {
        std::array<int, 4> levels{};
        for (std::uint32_t q = 0; q < 4; ++q) {
            levels[q] = output.At(q * kWidth / 4 + kWidth / 8, kHeight / 2)[0];
            for (std::uint32_t y = 0; y < kHeight; ++y)
                for (std::uint32_t x = q * kWidth / 4; x < (q + 1) * kWidth / 4; ++x)
                    if (!RgbNear(output.At(x, y), {levels[q], levels[q], levels[q]}, 1)) {
                        ADD_FAILURE() << "echo " << q << " at " << x << "," << y << ": "
                                      << RgbNear(output.At(x, y), {levels[q], levels[q], levels[q]}, 1).message();
                        return levels;
                    }
        }
        return levels;
    }
};

::testing::AssertionResult LevelsNear(std::array<int, 4> actual, std::array<int, 4> expected) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(actual[i] - expected[i]) > 1)
            return ::testing::AssertionFailure() << "echoes " << actual[0] << "," << actual[1] << "," << actual[2]
                                                 << "," << actual[3] << " vs expected " << expected[0] << ","
                                                 << expected[1] << "," << expected[2] << "," << expected[3];
    return ::testing::AssertionSuccess();
}

// History of three frames every 0.1 s: the first frame fills every slot, then a capture at the
// first frame at least 0.1 s after the last one, into slots 0, 1, 2, 0, ...; echoTex0 is the
// newest and echoTex3 repeats the oldest. A gap of exactly 1.5 s still captures one frame, a
// longer one fills again, and so does time going back. Each frame's input is a grey level of
// its own; times are binary fractions, so the intervals are exact.
TEST(MemoryStagesGLTest, HistoryCapturesAtItsIntervalNewestFirst) {
    MemoryHost probe;
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    struct Step {
        double time;
        std::uint8_t level;
        std::array<int, 4> echoes;
    };
    const Step steps[] = {
        {0.0, 10, {10, 10, 10, 10}},          // fill
        {0.0625, 20, {10, 10, 10, 10}},       // too soon
        {0.125, 30, {30, 10, 10, 10}},        // slot 0
        {0.1875, 40, {30, 10, 10, 10}},       // too soon
        {0.25, 50, {50, 30, 10, 10}},         // slot 1
        {0.375, 60, {60, 50, 30, 30}},        // slot 2
        {0.5, 70, {70, 60, 50, 50}},          // slot 0 again
        {2.0, 80, {80, 70, 60, 60}},          // 1.5 s later: a single capture
        {3.5625, 90, {90, 90, 90, 90}},       // 1.5625 s later: fill
        {3.6875, 100, {100, 90, 90, 90}},     // slot 0
        {1.0, 110, {110, 110, 110, 110}},     // back in time: fill
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "time " << step.time);
        EXPECT_TRUE(LevelsNear(probe.Echoes(probe.Frame(Show::Echoes, Grey(step.level), step.time)), step.echoes));
    }

    // Ages at the main pass, in seconds (Gain 1): r the age of each echo, g echoCount / 4. After
    // the fill at 1 s, captures at 1.125, 1.25 and 1.375 s.
    for (double time : {1.125, 1.25})
        probe.Frame(Show::Echoes, Grey(50), time);
    const Picture ages = probe.Frame(Show::EchoAges, Grey(50), 1.375);
    const std::array<float, 4> expectedAges = {0.0f, 0.125f, 0.25f, 0.25f};
    for (std::uint32_t q = 0; q < 4; ++q) {
        const Rgba pixel = ages.At(q * kWidth / 4 + kWidth / 8, kHeight / 2);
        EXPECT_NEAR(pixel[0], expectedAges[q] * 255.0f, 1.0f) << "echo " << q;
        EXPECT_NEAR(pixel[1], 0.75f * 255.0f, 1.0f) << "echoCount";
    }
}

// A Delay control sets the interval: at 0 it is held at 0.02 s, so frames 1/64 s apart
// capture every second frame; at 0.5 a capture waits half a second.
TEST(MemoryStagesGLTest, DelayControlSetsTheIntervalOfAtLeastTwoHundredthsOfASecond) {
    MemoryHost probe("MemoryProbeDelayPlugin");
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    probe.Set("Delay", 0.0f);
    const double tick = 1.0 / 64.0;
    const std::uint8_t levels[] = {10, 20, 30, 40, 50, 60};
    const int newest[] = {10, 10, 30, 30, 50, 50};
    for (int k = 0; k < 6; ++k) {
        const auto echoes = probe.Echoes(probe.Frame(Show::Echoes, Grey(levels[k]), k * tick));
        EXPECT_NEAR(echoes[0], newest[k], 1) << "frame " << k;
    }
    probe.Set("Delay", 0.5f);
    const double last = 4 * tick;
    EXPECT_NEAR(probe.Echoes(probe.Frame(Show::Echoes, Grey(70), last + 0.25))[0], 50, 1);
    EXPECT_NEAR(probe.Echoes(probe.Frame(Show::Echoes, Grey(80), last + 0.5))[0], 80, 1);
}

// The pre-pass draws fxPre of the frame input (its negative) at the render size, with that
// size as `resolution`; the main pass reads it with preTexel. At 256 x 64 the render height is
// below 720 lines, so the pre-pass keeps the render size; "50%" halves both.
TEST(MemoryStagesGLTest, PrePassDrawsTheEffectsFunctionAtTheRenderSize) {
    MemoryHost probe;
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    const Picture input(kWidth, kHeight, {50, 100, 150, 255});
    Picture output = probe.Frame(Show::Pre, input, 0.0);
    EXPECT_TRUE(RgbNear(output.At(30, 30), {205, 155, 105}, 1));
    EXPECT_TRUE(RgbNear(output.At(250, 60), {205, 155, 105}, 1));
    // r: resolution.x / 1024; g, b: preTexel times 128 and 32.
    EXPECT_TRUE(RgbNear(probe.Frame(Show::PreInfo, input, 0.0).At(30, 30), {64, 128, 128}, 1));
    probe.Set("Render_Scale", kHalfScale);
    EXPECT_TRUE(RgbNear(probe.Frame(Show::PreInfo, input, 0.0).At(30, 30), {32, 255, 255}, 1));
    EXPECT_TRUE(RgbNear(probe.Frame(Show::Pre, input, 0.0).At(30, 30), {205, 155, 105}, 1));
}

// The state: three iterations per frame, each reading the one before (r grows by 1/32 + 2/32 +
// 3/32 = 6/32 a frame), g the step stateDt x 15 (1/60 s after a reset, the time step clamped
// to 1/240 ... 1/15 s otherwise), b this frame's pre-pass red (1 - input red). It starts from
// zero on the first frame, after a pause of more than 1 s and when time goes back; a step of
// exactly 1 s carries on.
TEST(MemoryStagesGLTest, StateStepsThroughItsIterationsAndResetsAfterAPause) {
    MemoryHost probe;
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    struct Step {
        double time;
        std::uint8_t red;
        std::array<int, 3> state;
    };
    const Step steps[] = {
        {0.0, 51, {48, 64, 204}},        // reset: 6/32, 1/60 s
        {0.0625, 51, {96, 239, 204}},    // 1/16 s
        {0.5625, 102, {143, 255, 153}},  // 0.5 s, clamped to 1/15 s
        {1.5625, 102, {191, 255, 153}},  // exactly 1 s: no reset
        {3.5625, 51, {48, 64, 204}},     // 2 s pause: reset
        {3.5625, 51, {96, 16, 204}},     // time stands still: 1/240 s
        {2.0, 51, {48, 64, 204}},        // back in time: reset
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "time " << step.time);
        const Picture output = probe.Frame(Show::State, Picture(kWidth, kHeight, {step.red, 0, 0, 255}), step.time);
        EXPECT_TRUE(RgbNear(output.At(30, 30), step.state, 1));
        EXPECT_TRUE(RgbNear(output.At(250, 60), step.state, 1));
    }
    // r: the state's resolution.x / 1024, the host viewport's width whatever the render scale;
    // g: stateDt x 15 in the main pass; b: stateTexel.x x 128.
    EXPECT_TRUE(RgbNear(probe.Frame(Show::StateInfo, Grey(0), 2.0).At(30, 30), {64, 16, 128}, 1));
    probe.Set("Render_Scale", kHalfScale);
    EXPECT_TRUE(RgbNear(probe.Frame(Show::StateInfo, Grey(0), 2.0).At(30, 30), {64, 16, 128}, 1));
}

// With the stabiliser on, its output is the frame input of every later pass: the pre-pass and
// the history see the eased alpha (0.8 -> 0.7 at Edge_Smooth 1: 204 - 0.1 x 25 = 201.5, the
// straight colour 0.5 kept), not the host's picture.
TEST(MemoryStagesGLTest, MemoriesSeeTheStabilisedPicture) {
    MemoryHost probe;
    ASSERT_TRUE(probe.Ready()) << probe.Error();
    probe.Set("Scope", kPerson);
    probe.Set("Edge_Smooth", 1.0f);
    const Picture before(kWidth, kHeight, {102, 102, 102, 204});
    const Picture after(kWidth, kHeight, {89, 89, 89, 179});
    for (double time : {0.0, 1 / 60.0, 2 / 60.0})
        probe.Frame(Show::Pre, before, time);
    // Straight 89 / 179 of 201.5: 100.2, its negative 154.8.
    EXPECT_TRUE(RgbNear(probe.Frame(Show::Pre, after, 0.25).At(30, 30), {155, 155, 155}, 1));
    // Captured at 0.25 s into slot 0; the fill of the first frame behind it.
    const auto echoes = probe.Echoes(probe.Frame(Show::Echoes, after, 0.25));
    EXPECT_NEAR(echoes[0], 100, 1);
    EXPECT_NEAR(echoes[1], 102, 1);
}

// ---------------------------------------------------------------- in-process

// The probe with the framework's stages in view.
class InspectedProbe : public memoryprobe::MemoryProbe {
public:
    using MemoryProbe::MemoryProbe;

    void Set(const char* name, float value) { GetParam(name)->SetValue(value); }
    // The main program variant the last frame drew with.
    GLuint MainProgram() const { return DrawnMainProgram(); }

    void BeforeDraw() override {
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        for (int unit = 0; unit < 16; ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            GLint texture = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
            boundAtDraw[static_cast<std::size_t>(unit)] = static_cast<GLuint>(texture);
        }
        glActiveTexture(static_cast<GLenum>(active));
    }

    // The memories, as the framework's views show them; every probe enables all three.
    const HistoryStage& History() const { return *FXBase::History(); }
    const PrePassStage& Pre() const { return *PrePass(); }
    const StateStage& State() const { return *FXBase::State(); }
    const ffglex::RenderTarget& PreTarget() const { return Pre().Target(); }
    const TargetPair& StabPair() const { return Stabiliser().StabPair(); }
    const TargetPair& RevealPair() const { return Stabiliser().RevealPair(); }
    const TargetPair& StatePair() const { return State().StatePair(); }

    std::array<GLuint, 16> boundAtDraw{};
};

// A context, the host's output and input, and frames handed to an in-process probe.
class MemoryStagesInProcessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bench.Start(kWidth, kHeight, Grey(90), kHardwareWidth, kHardwareHeight)); }

    bool Start(InspectedProbe& probe) { return bench.Init(probe, viewport) == FF_SUCCESS; }
    FFResult Frame(InspectedProbe& probe, double time) { return bench.Process(probe, time); }
    FFResult Frame(InspectedProbe& probe, double time, FFGLTextureStruct description) {
        return bench.Process(probe, time, description);
    }

    testhost::Bench bench;
    hostkit::HostTexture& input = bench.input;
    FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
};

::testing::AssertionResult TargetIs(const ffglex::RenderTarget& target, int width, int height, GLenum format) {
    if (!target.GetFramebuffer())
        return ::testing::AssertionFailure() << "no target";
    GLint w = 0, h = 0, f = 0;
    glBindTexture(GL_TEXTURE_2D, target.GetTexture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &f);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (w == width && h == height && static_cast<GLenum>(f) == format)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << w << "x" << h << " format 0x" << std::hex << f << ", expected " << std::dec
                                         << width << "x" << height << " format 0x" << std::hex << format;
}

// No stabiliser target exists while neither the stabiliser nor the reveal is wanted ("Full
// Frame" and "No Motion", or "Person" with Edge_Smooth 0): every pass reads the host's texture.
// Stabiliser and reveal at the input's allocated size (the render size at most when scaled),
// 8 bits; history at half the viewport, three of four slots, 8 bits; pre-pass at the render
// size and state at the viewport, half float; a fixed pre-pass size in full float.
TEST_F(MemoryStagesInProcessTest, TargetsFollowTheirSizesAndFormats) {
    InspectedProbe probe;
    ASSERT_TRUE(Start(probe));
    for (float edgeSmooth : {0.8f, 0.0f}) {
        if (edgeSmooth == 0.0f) {
            probe.Set("Scope", kPerson);
            probe.Set("Edge_Smooth", edgeSmooth);
        }
        ASSERT_EQ(Frame(probe, 0.0), FF_SUCCESS);
        EXPECT_FALSE(probe.Stabiliser().StabActive());
        EXPECT_EQ(probe.StabPair().targets[0].GetFramebuffer(), 0u);
        EXPECT_EQ(probe.StabPair().targets[0].GetWidth(), 0);
        EXPECT_EQ(probe.boundAtDraw[0], input.Handle());
    }
    probe.Set("Edge_Smooth", 0.8f);
    ASSERT_EQ(Frame(probe, 0.0), FF_SUCCESS);
    for (const ffglex::RenderTarget& target : probe.StabPair().targets)
        EXPECT_TRUE(TargetIs(target, 320, 80, GL_RGBA8));
    EXPECT_EQ(probe.RevealPair().targets[0].GetFramebuffer(), 0u) << "no reveal without Motion mode";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(TargetIs(probe.History().Slot(i), 128, 32, GL_RGBA8)) << "slot " << i;
    EXPECT_EQ(probe.History().Slot(3).GetFramebuffer(), 0u);
    EXPECT_TRUE(TargetIs(probe.PreTarget(), 256, 64, GL_RGBA16F));
    for (const ffglex::RenderTarget& target : probe.StatePair().targets)
        EXPECT_TRUE(TargetIs(target, 256, 64, GL_RGBA16F));

    probe.Set("Motion_Mode", kMotion);
    ASSERT_EQ(Frame(probe, 0.1), FF_SUCCESS);
    for (const ffglex::RenderTarget& target : probe.RevealPair().targets)
        EXPECT_TRUE(TargetIs(target, 320, 80, GL_RGBA8));

    probe.Set("Render_Scale", kHalfScale);
    ASSERT_EQ(Frame(probe, 0.2), FF_SUCCESS);
    for (const ffglex::RenderTarget& target : probe.StabPair().targets)
        EXPECT_TRUE(TargetIs(target, 128, 32, GL_RGBA8));
    for (const ffglex::RenderTarget& target : probe.RevealPair().targets)
        EXPECT_TRUE(TargetIs(target, 128, 32, GL_RGBA8));
    EXPECT_TRUE(TargetIs(probe.PreTarget(), 128, 32, GL_RGBA16F));
    EXPECT_TRUE(TargetIs(probe.History().Slot(0), 128, 32, GL_RGBA8));
    EXPECT_TRUE(TargetIs(probe.StatePair().targets[0], 256, 64, GL_RGBA16F));

    // A larger viewport: history and state follow it.
    probe.Set("Render_Scale", kAutoScale);
    hostkit::HostFramebuffer larger;
    ASSERT_TRUE(larger.Create(512, 128)) << larger.Error();
    FFGLTextureStruct description = input.Info();
    FFGLTextureStruct* inputs[1] = {&description};
    ProcessOpenGLStruct frame{1, inputs, larger.Framebuffer()};
    probe.SetTime(0.3);
    larger.Bind();
    ASSERT_EQ(probe.ProcessOpenGL(&frame), FF_SUCCESS);
    EXPECT_TRUE(TargetIs(probe.History().Slot(2), 256, 64, GL_RGBA8));
    EXPECT_TRUE(TargetIs(probe.StatePair().targets[1], 512, 128, GL_RGBA16F));
    EXPECT_EQ(probe.DeInitGL(), FF_SUCCESS);

    memoryprobe::Options fixed;
    fixed.preFixedWidth = 40;
    fixed.preFixedHeight = 20;
    InspectedProbe fixedProbe(fixed);
    ASSERT_TRUE(Start(fixedProbe));
    ASSERT_EQ(Frame(fixedProbe, 0.0), FF_SUCCESS);
    EXPECT_TRUE(TargetIs(fixedProbe.PreTarget(), 40, 20, GL_RGBA32F));
    EXPECT_EQ(fixedProbe.DeInitGL(), FF_SUCCESS);
}

// Reads a float uniform of a program (1 to 4 components).
std::array<float, 4> Uniform(GLuint program, const char* name) {
    std::array<float, 4> value{-1.0f, -1.0f, -1.0f, -1.0f};
    const GLint location = glGetUniformLocation(program, name);
    EXPECT_GE(location, 0) << name;
    if (location >= 0)
        glGetUniformfv(program, location, value.data());
    return value;
}

// The memories' uniforms of the main program, read back after each frame: echo ages in
// seconds newest first, the oldest repeated; echoCount; the state's time step; the texel sizes.
TEST_F(MemoryStagesInProcessTest, MainPassUniformsCarryTheMemoriesTimesAndSizes) {
    InspectedProbe probe;
    ASSERT_TRUE(Start(probe));
    for (double time : {0.0, 0.125, 0.25})
        ASSERT_EQ(Frame(probe, time), FF_SUCCESS);
    const GLuint program = probe.MainProgram();
    auto echoAge = Uniform(program, "echoAge");
    EXPECT_FLOAT_EQ(echoAge[0], 0.0f);
    EXPECT_FLOAT_EQ(echoAge[1], 0.125f);
    EXPECT_FLOAT_EQ(echoAge[2], 0.25f);
    EXPECT_FLOAT_EQ(echoAge[3], 0.25f);
    GLint echoCount = 0;
    glGetUniformiv(program, glGetUniformLocation(program, "echoCount"), &echoCount);
    EXPECT_EQ(echoCount, 3);
    EXPECT_FLOAT_EQ(Uniform(program, "stateDt")[0], 1.0f / 15.0f) << "a step of 0.125 s, clamped";
    const auto stateTexel = Uniform(program, "stateTexel"), preTexel = Uniform(program, "preTexel");
    EXPECT_FLOAT_EQ(stateTexel[0], 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(stateTexel[1], 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(preTexel[0], 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(preTexel[1], 1.0f / 64.0f);

    ASSERT_EQ(Frame(probe, 0.25), FF_SUCCESS);
    EXPECT_FLOAT_EQ(Uniform(program, "stateDt")[0], 1.0f / 240.0f) << "time standing still";
    EXPECT_FLOAT_EQ(Uniform(program, "echoAge")[2], 0.25f);

    // After a 2 s pause: the history fills again, the state restarts at 1/60 s.
    ASSERT_EQ(Frame(probe, 2.25), FF_SUCCESS);
    echoAge = Uniform(program, "echoAge");
    for (float age : echoAge)
        EXPECT_FLOAT_EQ(age, 0.0f);
    EXPECT_FLOAT_EQ(Uniform(program, "stateDt")[0], 1.0f / 60.0f);
    EXPECT_EQ(probe.DeInitGL(), FF_SUCCESS);
}

// A target that cannot be made skips only its own memory. A fixed pre-pass size beyond the
// largest texture leaves the pre-pass out of every frame, and the main pass binds no preTex,
// while stabiliser, reveal, history and state go on. An input whose allocated width is beyond
// any texture leaves the stabiliser (and so the reveal) out for that frame: the main pass
// reads the host's texture; the next ordinary frame stabilises again.
TEST_F(MemoryStagesInProcessTest, AMemoryWhoseTargetCannotBeMadeIsSkippedAlone) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    memoryprobe::Options tooLarge;
    tooLarge.preFixedWidth = maxSize + 1;
    tooLarge.preFixedHeight = 8;
    InspectedProbe probe(tooLarge);
    ASSERT_TRUE(Start(probe));
    probe.Set("Scope", kPerson);
    probe.Set("Motion_Mode", kMotion);
    for (double time : {0.0, 0.125}) {
        SCOPED_TRACE(testing::Message() << "time " << time);
        ASSERT_EQ(Frame(probe, time), FF_SUCCESS);
        EXPECT_EQ(probe.PreTarget().GetWidth(), 0);
        EXPECT_EQ(probe.PreTarget().GetFramebuffer(), 0u);
        EXPECT_EQ(probe.boundAtDraw[4], 0u) << "preTex";
        EXPECT_EQ(probe.boundAtDraw[0], probe.StabPair().Current().GetTexture());
        EXPECT_EQ(probe.boundAtDraw[6], probe.RevealPair().Current().GetTexture());
        EXPECT_EQ(probe.boundAtDraw[8], probe.StatePair().Current().GetTexture());
        EXPECT_NE(probe.boundAtDraw[8], 0u);
    }
    // Captured at 0.125 s into slot 0, behind it slots 2 and 1 of the first frame's fill.
    EXPECT_EQ(probe.boundAtDraw[9], probe.History().Slot(0).GetTexture());
    EXPECT_EQ(probe.boundAtDraw[10], probe.History().Slot(2).GetTexture());
    EXPECT_EQ(probe.boundAtDraw[11], probe.History().Slot(1).GetTexture());
    EXPECT_EQ(probe.boundAtDraw[12], probe.History().Slot(1).GetTexture());
    hostkit::TakeGLErrors();  // the refused texture's

    FFGLTextureStruct beyond = input.Info();
    beyond.HardwareWidth = static_cast<FFUInt32>(maxSize) + 1;
    ASSERT_EQ(Frame(probe, 0.25, beyond), FF_SUCCESS);
    EXPECT_EQ(probe.StabPair().targets[0].GetWidth(), 0);
    EXPECT_EQ(probe.StabPair().targets[0].GetFramebuffer(), 0u);
    EXPECT_EQ(probe.boundAtDraw[0], input.Handle());
    EXPECT_EQ(probe.boundAtDraw[6], 0u) << "no reveal";
    EXPECT_NE(probe.boundAtDraw[8], 0u) << "the state goes on";
    hostkit::TakeGLErrors();

    ASSERT_EQ(Frame(probe, 0.375), FF_SUCCESS);
    EXPECT_TRUE(TargetIs(probe.StabPair().targets[0], 320, 80, GL_RGBA8));
    EXPECT_EQ(probe.boundAtDraw[0], probe.StabPair().Current().GetTexture());
    EXPECT_EQ(probe.boundAtDraw[6], probe.RevealPair().Current().GetTexture());
    EXPECT_NE(probe.boundAtDraw[6], 0u);
    EXPECT_EQ(probe.DeInitGL(), FF_SUCCESS);
}

// De-initialisation releases every memory's targets and forgets their sizes, the stabiliser
// and reveal flags, the history's write slot and the history and state times. After a new
// initialisation the next frame starts each memory afresh, although it comes only 0.05 s after
// the last: a full history fill, a state reset to 1/60 s, the stabiliser's warm-up.
TEST_F(MemoryStagesInProcessTest, CleanForgetsSizesFlagsAndTimes) {
    InspectedProbe probe;
    ASSERT_TRUE(Start(probe));
    probe.Set("Scope", kPerson);
    probe.Set("Motion_Mode", kMotion);
    for (double time : {0.0, 0.125, 0.25})
        ASSERT_EQ(Frame(probe, time), FF_SUCCESS);
    EXPECT_TRUE(probe.Stabiliser().StabActive());
    EXPECT_TRUE(probe.Stabiliser().RevealActive());
    EXPECT_EQ(probe.History().WriteSlot(), 2);
    EXPECT_EQ(probe.Stabiliser().StabWarmUp().counter, 0);

    EXPECT_EQ(probe.DeInitGL(), FF_SUCCESS);
    EXPECT_FALSE(probe.Stabiliser().StabActive());
    EXPECT_FALSE(probe.Stabiliser().RevealActive());
    EXPECT_EQ(probe.History().WriteSlot(), 0);
    EXPECT_EQ(probe.History().LastCapture(), -1.0);
    EXPECT_EQ(probe.State().LastStep(), -1.0);
    // Sizes are the targets': none exists, none has a size.
    std::vector<const ffglex::RenderTarget*> targets = {&probe.PreTarget()};
    for (int k = 0; k < 2; ++k)
        for (const TargetPair* pair : {&probe.StabPair(), &probe.RevealPair(), &probe.StatePair()})
            targets.push_back(&pair->targets[k]);
    for (int slot = 0; slot < HistoryStage::kMaxSlots; ++slot)
        targets.push_back(&probe.History().Slot(slot));
    for (const ffglex::RenderTarget* target : targets) {
        EXPECT_EQ(target->GetFramebuffer(), 0u);
        EXPECT_EQ(target->GetWidth(), 0);
        EXPECT_EQ(target->GetHeight(), 0);
    }

    ASSERT_TRUE(Start(probe));
    ASSERT_EQ(Frame(probe, 0.3), FF_SUCCESS);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(probe.History().SlotTime(slot), 0.3) << "slot " << slot;
    EXPECT_EQ(probe.History().WriteSlot(), 0);
    EXPECT_FLOAT_EQ(probe.State().StateDt(), 1.0f / 60.0f);
    EXPECT_EQ(probe.Stabiliser().StabWarmUp().counter, 1);
    EXPECT_TRUE(TargetIs(probe.RevealPair().targets[1], 320, 80, GL_RGBA8));
    EXPECT_EQ(probe.DeInitGL(), FF_SUCCESS);
}

}  // namespace
