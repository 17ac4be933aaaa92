// Main program variants: the after-stages that are off are compiled out of the program that
// draws, chosen each frame from the controls. The general program draws until a variant is
// ready, so switching a stage on live never stops the picture; variants are shared between
// instances of a context and released with them. (That a variant draws exactly what the general
// program draws is what the golden frames show, for every setting they render.)
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ffglex/ShaderProgram.h"
#include "tests/TestHost.h"
#include "tests/PixelChecks.h"

namespace {

using testhost::Bench;
using testhost::TestEffect;
using hostkit::Picture;
using hostkit::Rgba;

// The input as it is, moved by inertia when that stage is on.
const char* const kCode = "void main() { fragColor = srcPM( fxUV / maxUV ); }\n";
constexpr Rgba kGrey{90, 90, 90, 255};
constexpr FFGLViewportStruct kViewport{0, 0, 480, 16};
constexpr GLint kDraw[4] = {0, 0, 480, 16};

// Frames until the effect draws with a program other than the general one; every frame must
// draw, with some program, the expected colour (the input unchanged, unless a case says). A background compile finishes on the driver's
// time, so the wait is bounded by a generous wall-clock limit, not by a frame count.
int FramesUntilVariant(Bench& bench, TestEffect& effect, double& time, Rgba expected = kGrey) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int frames = 1;; ++frames) {
        EXPECT_EQ(bench.Frame(effect, kDraw, time += 1.0 / 60.0), FF_SUCCESS);
        EXPECT_NE(effect.MainProgram(), 0u) << "frame " << frames << " drew with no program";
        EXPECT_TRUE(pixels::Near(bench.output.ReadPixels().At(7, 5), expected, 0)) << "frame " << frames;
        if (effect.MainProgram() != effect.GeneralProgram() || std::chrono::steady_clock::now() > limit)
            return frames;
    }
}

TEST(MainProgramsGLTest, StagesThatAreOffAreCompiledOutWhileThePictureGoesOn) {
    Bench bench;
    ASSERT_TRUE(bench.Start(480, 16, Picture(480, 16, kGrey)));
    const std::size_t programsBefore = ffglex::ProgramCacheSize();
    double time = 1.0;

    TestEffect first(kCode);
    ASSERT_EQ(bench.Init(first, kViewport), FF_SUCCESS);
    first.Set("Inertia", 0.0f);
    FramesUntilVariant(bench, first, time);
    const GLuint variant = first.MainProgram();
    ASSERT_NE(variant, first.GeneralProgram()) << "no variant came into use";
    EXPECT_EQ(bench.Frame(first, kDraw, time += 1.0 / 60.0), FF_SUCCESS);
    EXPECT_EQ(first.MainProgram(), variant) << "the variant stays";

    // A second instance in the context finds the variant made: it draws with it at once.
    TestEffect second(kCode);
    ASSERT_EQ(bench.Init(second, kViewport), FF_SUCCESS);
    second.Set("Inertia", 0.0f);
    EXPECT_EQ(FramesUntilVariant(bench, second, time), 1);
    EXPECT_EQ(second.MainProgram(), variant);

    // Every stage the effect has on: the general program, at once.
    first.Set("Inertia", 1.0f);
    first.Set("Motion_Mode", 1.0f);
    first.Set("Motion", 1.0f);
    EXPECT_EQ(bench.Frame(first, kDraw, time += 1.0 / 60.0), FF_SUCCESS);
    EXPECT_EQ(first.MainProgram(), first.GeneralProgram());

    first.DeInitGL();
    second.DeInitGL();
    EXPECT_EQ(ffglex::ProgramCacheSize(), programsBefore) << "variants outlived their instances";
}

// The framework's uniforms are set, by their handles, on whichever program draws: a variant,
// then the general program. After each frame the program holds this frame's visible part of the
// input (maxUV) and the texel of the fields (480 wide).
TEST(MainProgramsGLTest, TheFrameworksUniformsReachTheProgramThatDraws) {
    const char* const code = "void main() { fragColor = srcPM( fxUV / maxUV ) * step( 0.0, fieldTexel.x ); }\n";
    struct Case {
        float inertia, motion;  // Motion_Mode and Motion: the motion reveal on or off
        std::uint32_t inputWidth, inputHeight;  // visible part of the 480 x 16 input
        bool variant;
    };
    const Case cases[] = {{0.0f, 0.0f, 360, 12, true}, {1.0f, 1.0f, 240, 4, false}};
    Bench bench;
    ASSERT_TRUE(bench.Start(480, 16, Picture(480, 16, kGrey)));
    double time = 1.0;
    TestEffect effect(code);
    ASSERT_EQ(bench.Init(effect, kViewport), FF_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant);
        effect.Set("Inertia", c.inertia);
        effect.Set("Motion_Mode", c.motion);
        effect.Set("Motion", c.motion);
        bench.inputInfo.Width = c.inputWidth;
        bench.inputInfo.Height = c.inputHeight;
        if (c.variant)
            FramesUntilVariant(bench, effect, time);
        else
            ASSERT_EQ(bench.Frame(effect, kDraw, time += 1.0 / 60.0), FF_SUCCESS);
        ASSERT_EQ(effect.MainProgram() != effect.GeneralProgram(), c.variant);
        const std::vector<float> maxUV = testhost::UniformValue(effect.MainProgram(), "maxUV", 2);
        EXPECT_FLOAT_EQ(maxUV[0], static_cast<float>(c.inputWidth) / 480.0f);
        EXPECT_FLOAT_EQ(maxUV[1], static_cast<float>(c.inputHeight) / 16.0f);
        const std::vector<float> fieldTexel = testhost::UniformValue(effect.MainProgram(), "fieldTexel", 2);
        ASSERT_GT(effect.FieldHeight(), 0);
        EXPECT_FLOAT_EQ(fieldTexel[0], 1.0f / 480.0f);
        EXPECT_FLOAT_EQ(fieldTexel[1], 1.0f / static_cast<float>(effect.FieldHeight()));
    }
    effect.DeInitGL();
}

// Effect code may name every uniform the main header declares for it: fxInertiaPre is 1 while
// inertiaField holds this frame's low-passed displacement (the picture rides the body), 0 at
// Inertia 0, when the prefilter rests, in the general program and in a variant alike.
TEST(MainProgramsGLTest, EffectCodeReadsWhetherTheInertiaFieldIsThisFrames) {
    const char* const code = "void main() { fragColor = vec4( vec3( fxInertiaPre ), 1.0 ); }\n";
    Bench bench;
    ASSERT_TRUE(bench.Start(480, 16, Picture(480, 16, kGrey)));
    double time = 1.0;
    TestEffect effect(code);
    ASSERT_EQ(bench.Init(effect, kViewport), FF_SUCCESS);
    ASSERT_TRUE(effect.Setup().genericInertia);
    for (const float inertia : {1.0f, 0.0f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << "Inertia " << inertia);
        effect.Set("Inertia", inertia);
        const Rgba expected = inertia > 0.0f ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
        ASSERT_EQ(bench.Frame(effect, kDraw, time += 1.0 / 60.0), FF_SUCCESS);
        EXPECT_TRUE(pixels::Near(bench.output.ReadPixels().At(7, 5), expected, 0));
        if (inertia == 0.0f) {
            FramesUntilVariant(bench, effect, time, expected);
            EXPECT_NE(effect.MainProgram(), effect.GeneralProgram()) << "no variant came into use";
        }
    }
    effect.DeInitGL();
}

// The thresholds are those of the general program's own tests of its controls, and a control
// that is not a number is off in both: rows of one group turn the same stages off, so they
// draw with the same shared variant, and the groups' variants differ.
TEST(MainProgramsGLTest, TheVariantFollowsTheGeneralProgramsThresholds) {
    struct Case {
        float inertia, motionMode, motion;
        int group;  // 0: every stage on (the general program); 1: inertia off; 2: motion reveal off
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1e-6f, 0.51f, 0.0011f, 0},  // just above each threshold
        {0.0f, 0.51f, 0.0011f, 1},   // Inertia > 0
        {nan, 1.0f, 1.0f, 1},
        {1.0f, 0.5f, 1.0f, 2},       // Motion_Mode > 0.5
        {1.0f, 1.0f, 0.001f, 2},     // Motion > 0.001
        {1.0f, 1.0f, nan, 2},
    };
    Bench bench;
    ASSERT_TRUE(bench.Start(480, 16, Picture(480, 16, kGrey)));
    double time = 1.0;
    std::vector<std::unique_ptr<TestEffect>> effects;  // alive together, so variants are shared
    GLuint groupProgram[3] = {0, 0, 0};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.inertia) + " " + std::to_string(c.motionMode) + " " +
                                 std::to_string(c.motion);
        effects.push_back(std::make_unique<TestEffect>(kCode));
        TestEffect& effect = *effects.back();
        ASSERT_EQ(bench.Init(effect, kViewport), FF_SUCCESS);
        effect.Set("Inertia", c.inertia);
        effect.Set("Motion_Mode", c.motionMode);
        effect.Set("Motion", c.motion);
        if (c.group == 0) {
            ASSERT_EQ(bench.Frame(effect, kDraw, time += 1.0 / 60.0), FF_SUCCESS);
            EXPECT_EQ(effect.MainProgram(), effect.GeneralProgram()) << what;
            continue;
        }
        FramesUntilVariant(bench, effect, time);
        EXPECT_NE(effect.MainProgram(), effect.GeneralProgram()) << what;
        if (groupProgram[c.group] == 0)
            groupProgram[c.group] = effect.MainProgram();
        EXPECT_EQ(effect.MainProgram(), groupProgram[c.group]) << what;
    }
    EXPECT_NE(groupProgram[1], groupProgram[2]);
    for (auto& effect : effects)
        effect->DeInitGL();
}

// Instantiation compiles the variant for the controls the instance has then, with the driver's
// parallel compile or without it: the first frame draws with it and compiles nothing.
TEST(MainProgramsGLTest, InstantiationLeavesTheVariantForItsControlsReady) {
    for (const bool serial : {false, true}) {
        Bench bench;
        ASSERT_TRUE(bench.Start(480, 16, Picture(480, 16, kGrey)));
        Bench::SetSerialCompile(serial);
        double time = 1.0;
        TestEffect effect(kCode);  // inertia on, motion reveal off: a variant
        ASSERT_EQ(bench.Init(effect, kViewport), FF_SUCCESS);
        const std::size_t programsAfterInit = ffglex::ProgramCacheSize();
        EXPECT_EQ(FramesUntilVariant(bench, effect, time), 1) << serial;
        EXPECT_EQ(ffglex::ProgramCacheSize(), programsAfterInit) << "the first frame compiled, serial " << serial;
        effect.DeInitGL();
    }
}

// Where the context compiles serially, the first frame compiles the variant its controls need
// (a host sets them after instantiation); later frames compile nothing, and a new combination
// of stages is drawn by the general program, the same picture.
TEST(MainProgramsGLTest, CompilingSeriallyOnlyTheFirstFrameCompiles) {
    Bench bench;
    ASSERT_TRUE(bench.Start(480, 16, Picture(480, 16, kGrey)));
    Bench::SetSerialCompile(true);
    double time = 1.0;
    TestEffect effect(kCode);
    ASSERT_EQ(bench.Init(effect, kViewport), FF_SUCCESS);
    effect.Set("Inertia", 0.0f);
    EXPECT_EQ(FramesUntilVariant(bench, effect, time), 1);

    const std::size_t programs = ffglex::ProgramCacheSize();
    effect.Set("Motion_Mode", 1.0f);
    effect.Set("Motion", 1.0f);
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_EQ(bench.Frame(effect, kDraw, time += 1.0 / 60.0), FF_SUCCESS);
        EXPECT_EQ(effect.MainProgram(), effect.GeneralProgram()) << "frame " << frame;
        EXPECT_TRUE(pixels::Near(bench.output.ReadPixels().At(7, 5), kGrey, 0)) << "frame " << frame;
    }
    EXPECT_EQ(ffglex::ProgramCacheSize(), programs) << "a later frame compiled";
    effect.DeInitGL();
}

// An effect's Mix control at exactly 1, the value its program receives (a value above the range
// acts as 1), is compiled in as the constant; just below 1, or not a number, the blend stays.
// Each variant draws what the general program draws for the same value.
TEST(MainProgramsGLTest, MixAtExactlyOneIsCompiledInAsTheConstant) {
    struct Case {
        float mix;
        Rgba expected;
        bool constant;
    };
    const Case cases[] = {
        {1.0f, kGrey, true},
        {2.0f, kGrey, true},
        {0.99999994f, kGrey, false},
        {0.4f, {36, 36, 36, 102}, false},
        {std::numeric_limits<float>::quiet_NaN(), {0, 0, 0, 0}, false},  // transparent, as safePM guards
    };
    const char* const code = "void main() { fragColor = safePM( srcPM( fxUV / maxUV ) * Mix ); }\n";
    Bench bench;
    ASSERT_TRUE(bench.Start(480, 16, Picture(480, 16, kGrey)));
    double time = 1.0;
    std::vector<std::unique_ptr<TestEffect>> effects;  // alive together, so variants are shared
    GLuint constantProgram = 0, blendProgram = 0;
    for (const Case& c : cases) {
        effects.push_back(std::make_unique<TestEffect>(code, false, std::vector<std::pair<std::string, float>>{
                                                                        {"Mix", 1.0f}}));
        TestEffect& effect = *effects.back();
        ASSERT_EQ(bench.Init(effect, kViewport), FF_SUCCESS);
        effect.Set("Inertia", 0.0f);  // so that every case draws with a variant
        effect.Set("Mix", c.mix);
        FramesUntilVariant(bench, effect, time, c.expected);
        ASSERT_NE(effect.MainProgram(), effect.GeneralProgram()) << c.mix;
        GLuint& program = c.constant ? constantProgram : blendProgram;
        if (program == 0)
            program = effect.MainProgram();
        EXPECT_EQ(effect.MainProgram(), program) << c.mix;
        EXPECT_TRUE(pixels::Near(bench.output.ReadPixels().At(7, 5), c.expected, 0)) << c.mix;
    }
    EXPECT_NE(constantProgram, blendProgram);
    for (auto& effect : effects)
        effect->DeInitGL();
}

}  // namespace
