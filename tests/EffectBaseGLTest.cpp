// The quick-start effect base in a real OpenGL context: program assembly and compilation,
// the frame clock, and the default and parameter uniforms as the program holds them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <thread>

#include "ffglex/GLLoader.h"
#include "ffglqs/Effect.h"
#include "tools/hostkit/EglContext.h"
#include "tools/hostkit/GLErrorReport.h"

namespace {

// Uses every default uniform, so none is optimised away.
const char* const kPassThrough = R"(
void main()
{
    float sum = time + deltaTime + float( frame ) + resolution.x + resolution.y + bpm + phase + Level + Mode;
    fragColor = texture( inputTexture, i_uv ) * sum;
}
)";

// Records what the hooks see; renders nothing so the uniforms can be read back.
class ProbeEffect : public ffglqs::Effect {
public:
    explicit ProbeEffect(const char* code = kPassThrough) {
        AddParam(ffglqs::ParamRange::Create("Level", 0.25f, {0.0f, 1.0f}));
        AddParam(ffglqs::ParamOption::Create("Mode", {{"A", 0.0f}, {"B", 0.0f}, {"C", 0.0f}}, 2));
        SetFragmentShader(code);
    }
    FFResult Init() override {
        viewportWidthSeenByInit = GetViewport().width;
        return initResult;
    }
    void Clean() override { ++cleanCalls; }
    FFResult Render(ProcessOpenGLStruct*) override { return FF_SUCCESS; }

    float Uniform(const char* name) {
        GLint location = glGetUniformLocation(mainShader.GetGLID(), name);
        EXPECT_NE(location, -1) << name;
        GLfloat value[2] = {0, 0};
        glGetUniformfv(mainShader.GetGLID(), location, value);
        return value[0];
    }
    float UniformY(const char* name) {
        GLfloat value[2] = {0, 0};
        glGetUniformfv(mainShader.GetGLID(), glGetUniformLocation(mainShader.GetGLID(), name), value);
        return value[1];
    }
    int IntUniform(const char* name) {
        GLint value = 0;
        glGetUniformiv(mainShader.GetGLID(), glGetUniformLocation(mainShader.GetGLID(), name), &value);
        return value;
    }
    GLuint Program() const { return mainShader.GetGLID(); }
    // As if the instance had been made `seconds` earlier.
    void StartEarlier(double seconds) { startTime -= static_cast<std::int64_t>(seconds * 1e9); }

    FFResult initResult = FF_SUCCESS;
    FFUInt32 viewportWidthSeenByInit = 12345;
    int cleanCalls = 0;
};

class EffectBaseGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.Create()) << context.error();
        ASSERT_TRUE(ffglex::EnsureGLLoaded());
    }
    FFResult ProcessFrame(ProbeEffect& effect) { return effect.ProcessOpenGL(&frame); }

    hostkit::EglContext context;
    FFGLViewportStruct viewport{0, 0, 64, 32};
    ProcessOpenGLStruct frame{0, nullptr, 0};
};

TEST_F(EffectBaseGLTest, InitStoresViewportOnlyAfterInitSucceeds) {
    ProbeEffect effect;
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    EXPECT_EQ(effect.viewportWidthSeenByInit, 0u);
    EXPECT_EQ(effect.GetViewport().width, 64u);
    EXPECT_NE(effect.Program(), 0u);
    effect.DeInitGL();
    EXPECT_EQ(effect.cleanCalls, 1);

    ProbeEffect failing;
    failing.initResult = FF_FAIL;
    EXPECT_EQ(failing.InitGL(&viewport), FF_FAIL);
    EXPECT_EQ(failing.GetViewport().width, 0u);
    EXPECT_EQ(failing.Program(), 0u);  // DeInitGL ran
    EXPECT_EQ(failing.cleanCalls, 1);
}

TEST_F(EffectBaseGLTest, BrokenEffectCodeFailsInitialisationWithTheDriversLog) {
    ProbeEffect broken("void main() { fragColor = undefinedThing; }\n");
    hostkit::ExpectedGLErrors compileErrors;  // the driver's message of the broken stage
    testing::internal::CaptureStdout();
    EXPECT_EQ(broken.InitGL(&viewport), FF_FAIL);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.rfind("Fragment Shader error: ", 0), 0u) << log;
    EXPECT_NE(log.find("undefinedThing"), std::string::npos) << log;
    EXPECT_EQ(broken.cleanCalls, 1);
}

TEST_F(EffectBaseGLTest, DefaultAndParameterUniforms) {
    ProbeEffect effect;
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    ASSERT_EQ(ProcessFrame(effect), FF_SUCCESS);
    EXPECT_EQ(effect.IntUniform("frame"), 1);
    EXPECT_FLOAT_EQ(effect.Uniform("resolution"), 64.0f);
    EXPECT_FLOAT_EQ(effect.UniformY("resolution"), 32.0f);
    EXPECT_FLOAT_EQ(effect.Uniform("bpm"), 120.0f);
    EXPECT_FLOAT_EQ(effect.Uniform("phase"), 0.0f);
    EXPECT_FLOAT_EQ(effect.Uniform("Level"), 0.25f);
    EXPECT_FLOAT_EQ(effect.Uniform("Mode"), 2.0f);  // an option sends its index

    effect.SetBeatInfo(96.0f, 0.75f);
    effect.SetFloatParameter(0, 0.5f);
    effect.SetFloatParameter(1, 1.0f);
    FFGLViewportStruct resized{0, 0, 128, 16};
    effect.Resize(&resized);
    for (int i = 2; i <= 100; ++i)
        ASSERT_EQ(ProcessFrame(effect), FF_SUCCESS);
    EXPECT_EQ(effect.IntUniform("frame"), 100);
    EXPECT_FLOAT_EQ(effect.Uniform("bpm"), 96.0f);
    EXPECT_FLOAT_EQ(effect.Uniform("phase"), 0.75f);
    EXPECT_FLOAT_EQ(effect.Uniform("resolution"), 128.0f);
    EXPECT_FLOAT_EQ(effect.UniformY("resolution"), 16.0f);
    EXPECT_FLOAT_EQ(effect.Uniform("Level"), 0.5f);
    EXPECT_FLOAT_EQ(effect.Uniform("Mode"), 1.0f);

    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    effect.DeInitGL();
}

TEST_F(EffectBaseGLTest, WallClockCountsFromConstruction) {
    ASSERT_EQ(std::getenv("FX_DEMO_CLOCK"), nullptr) << "run without FX_DEMO_CLOCK";
    ProbeEffect effect;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    ASSERT_EQ(ProcessFrame(effect), FF_SUCCESS);
    const float first = effect.Uniform("time");
    EXPECT_GE(first, 0.29f);
    EXPECT_LT(first, 5.0f);
    EXPECT_FLOAT_EQ(effect.Uniform("deltaTime"), first);  // last time starts at 0
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(ProcessFrame(effect), FF_SUCCESS);
    EXPECT_GE(effect.Uniform("time") - first, 0.045f);
    EXPECT_NEAR(effect.Uniform("deltaTime"), effect.Uniform("time") - first, 1e-4f);
    effect.DeInitGL();
}

// A show of hours or days: the wall clock wraps every 4096 s, so the effect sees the seconds of
// its first hour again, and the step across the wrap is the real one, not -4096. An instance
// made whole wraps plus a second ago is in its first seconds; one made just under a wrap ago
// has wrapped by its second frame, 50 ms later.
TEST_F(EffectBaseGLTest, WallClockWrapsEvery4096SecondsWithTheRealStep) {
    ASSERT_EQ(std::getenv("FX_DEMO_CLOCK"), nullptr) << "run without FX_DEMO_CLOCK";
    struct Case {
        double ago;      // seconds since construction, at construction
        float earliest;  // of the first frame's time
    };
    for (const Case& c : {Case{4096.0 + 1.0, 1.0f}, Case{24 * 4096.0 + 1.0, 1.0f}, Case{1000 * 4096.0 + 1.0, 1.0f},
                          Case{4096.0 - 0.02, 0.0f}}) {
        SCOPED_TRACE(c.ago);
        ProbeEffect effect;
        effect.StartEarlier(c.ago);
        ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
        ASSERT_EQ(ProcessFrame(effect), FF_SUCCESS);
        const float first = effect.Uniform("time");
        EXPECT_GE(first, c.earliest);
        EXPECT_LE(first, 4096.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(ProcessFrame(effect), FF_SUCCESS);
        const float second = effect.Uniform("time");
        // Wrapped by now, a second or so into the cycle at most a minute later.
        EXPECT_GE(second, 0.02f);
        EXPECT_LT(second, c.earliest + 60.0f);
        EXPECT_GE(effect.Uniform("deltaTime"), 0.045f);
        EXPECT_LT(effect.Uniform("deltaTime"), 60.0f);
        if (c.earliest > 0.0f) {
            EXPECT_NEAR(effect.Uniform("deltaTime"), second - first, 1e-3f);
        }
        effect.DeInitGL();
    }
}

TEST_F(EffectBaseGLTest, DemoClockFollowsHostTime) {
    setenv("FX_DEMO_CLOCK", "", 1);  // present, even empty, counts as set
    ProbeEffect effect;
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    struct Step {
        double hostTime;
        float time;
        float deltaTime;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Step steps[] = {
        {10.0, 10.0f, 0.25f},  // from 0: clamped to a quarter second
        {10.1, 10.1f, 0.1f},
        {12.0, 12.0f, 0.25f},
        {4096.0 + 4.5, 4.5f, 0.0f},  // wraps; stepping back gives no delta
        {4.5, 4.5f, 0.0f},
        {4.6, 4.6f, 0.1f},
    };
    for (const Step& step : steps) {
        effect.SetTime(step.hostTime);
        ASSERT_EQ(ProcessFrame(effect), FF_SUCCESS);
        EXPECT_NEAR(effect.Uniform("time"), step.time, 1e-4f) << step.hostTime;
        EXPECT_NEAR(effect.Uniform("deltaTime"), step.deltaTime, 1e-4f) << step.hostTime;
    }
    effect.SetTime(nan);
    ASSERT_EQ(ProcessFrame(effect), FF_SUCCESS);
    EXPECT_EQ(effect.Uniform("deltaTime"), 0.0f);
    effect.DeInitGL();
}

}  // namespace
