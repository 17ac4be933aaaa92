// The framework's OpenGL side with effects built for the test: compile failures of any
// assembled program, the optional pass programs, the single-pass frame with the framework's
// textures reading as zero, the hooks around the draw and the host's state around a frame.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

#include "framework/FXBase.h"
#include "tests/TestHost.h"
#include "tools/hostkit/GLErrorReport.h"

namespace {

// A probe effect that records each framework hook it is called from, with the GL viewport at that
// moment, and also records the 2D textures bound on selected units just before the draw.
class TestEffect : public FXBase {
public:
    // None builds only the main program; State or Pre also enables that optional pass before
    // SetupFX assembles the code.
    enum Pass { None, State, Pre };

    explicit TestEffect(const std::string& code, Pass pass = None, bool brand = false) {
        AddParam(ffglqs::ParamRange::Create("Level", 0.5f, {0.0f, 1.0f}));
        if (pass == State)
            EnableState();
        if (pass == Pre)
            EnablePre();
        brandEnabled = brand;
        SetupFX(code, 1, 0, 2);
    }

    void AfterFields() override { Record("AfterFields"); }
    // Keeps the program handed to the hook so the test can check it matches the program the main
    // pass drew with.
    void BindBrand(GLuint program) override {
        Record("BindBrand");
        brandProgram = program;
    }
    // Reads the 2D binding on units 0, 1, 3, 5 and 15, then restores the active unit so the probe
    // leaves the draw's state as it found it.
    void BeforeDraw() override {
        Record("BeforeDraw");
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        // The order of this list gives the indices of texturesAtDraw: index 0 is unit 0, where the
        // test expects the input, and indices 1 to 4 are units 1, 3, 5 and 15.
        for (GLenum unit : {0u, 1u, 3u, 5u, 15u}) {
            glActiveTexture(GL_TEXTURE0 + unit);
            GLint texture = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
            texturesAtDraw.push_back(texture);
        }
        // Without this, the framework's next texture calls would act on unit 15, the last unit
        // probed.
        glActiveTexture(static_cast<GLenum>(active));
    }
    void AfterDraw() override { Record("AfterDraw"); }
    void UnbindBrand() override { Record("UnbindBrand"); }

    GLuint MainProgram() const { return mainShader.GetGLID(); }
    GLuint DrawnProgram() const { return DrawnMainProgram(); }
    // Returns 0 when no state pass exists, so the same check works before InitGL, after a failed
    // InitGL and after DeInitGL.
    GLuint StateProgram() const { return FXBase::State() ? FXBase::State()->Program().Id() : 0; }
    GLuint PreProgram() const { return PrePass() ? PrePass()->Program().Id() : 0; }

    std::vector<std::string> calls;
    std::vector<std::array<GLint, 4>> viewports;  // at each call, in order
    std::vector<GLint> texturesAtDraw;
    GLuint brandProgram = 0;

private:
    // Pushes the name and the viewport together, so calls[i] and viewports[i] always refer to the
    // same hook call.
    void Record(const char* hook) {
        calls.push_back(hook);
        std::array<GLint, 4> viewport{};
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        viewports.push_back(viewport);
    }
};

class FXBaseGLTest : public ::testing::Test {
protected:
    // An ASSERT failure here stops the test before its body runs, so no test body runs without a
    // started bench.
    void SetUp() override { ASSERT_TRUE(bench.Start(8, 4, hostkit::Picture(8, 4, {200, 100, 50, 255}), 16, 8)); }

    // InitGL with the driver's log captured.
    FFResult InitGL(TestEffect& effect, std::string* log) {
        // The shader compile log goes to stdout; capturing it lets the tests search the text for
        // the failing symbol.
        testing::internal::CaptureStdout();
        const FFResult result = bench.Init(effect, viewport);
        *log = testing::internal::GetCapturedStdout();
        return result;
    }

    testhost::Bench bench;
    // Matches the bench's 8 x 4 picture.
    FFGLViewportStruct viewport{0, 0, 8, 4};
};

TEST_F(FXBaseGLTest, ACompileErrorInAnyAssembledProgramFailsInitialisationWithTheDriversLog) {
    struct Case {
        const char* what;
        const char* code;
        TestEffect::Pass pass;
        const char* inLog;
    };
    const Case cases[] = {
        {"main", "void main() { fragColor = vec4( undefinedFilmValue ); }\n", TestEffect::None, "undefinedFilmValue"},
        // Written with two spaces, the effect's main is not renamed and clashes with the wrapper's.
        {"main", "void  main() { fragColor = vec4( 1.0 ); }\n", TestEffect::None, "main"},
        {"state", "void main() { fragColor = vec4( 1.0 ); }\n", TestEffect::State, "fxState"},
        {"pre", "void main() { fragColor = vec4( 1.0 ); }\n", TestEffect::Pre, "fxPre"},
    };
    for (const Case& c : cases) {
        TestEffect effect(c.code, c.pass);
        std::string log;
        // Kept alive for the whole iteration so it spans the failing InitGL.
        hostkit::ExpectedGLErrors compileErrors;
        // Each case uses a fresh effect, so a program left over from an earlier case cannot affect
        // this one.
        EXPECT_EQ(InitGL(effect, &log), FF_FAIL) << c.what << ": " << c.code;
        EXPECT_NE(log.find("Fragment Shader error: "), std::string::npos) << log;
        EXPECT_NE(log.find(c.inLog), std::string::npos) << log;
        // The failed initialisation de-initialised: nothing is left.
        EXPECT_EQ(effect.MainProgram(), 0u);
        EXPECT_EQ(effect.StateProgram(), 0u);
        EXPECT_EQ(effect.PreProgram(), 0u);
    }
}

// fxPre and fxState are both defined, so one source serves both enabled passes.
TEST_F(FXBaseGLTest, StateAndPreProgramsAreCompiledWhenEnabledAndReleasedByClean) {
    const std::string code = "vec4 fxPre( vec2 uv ) { return vec4( uv, fxUV ); }\n"
                             "vec4 fxState( vec2 uv ) { return stateAt( uv ) + preAt( fxUV0 ); }\n"
                             "void main() { fragColor = srcPM( i_uv / maxUV ); }\n";
    for (TestEffect::Pass pass : {TestEffect::State, TestEffect::Pre}) {
        TestEffect effect(code, pass);
        std::string log;
        ASSERT_EQ(InitGL(effect, &log), FF_SUCCESS) << log;
        // Only the enabled pass has a program; the other must stay 0.
        EXPECT_EQ(effect.StateProgram() != 0, pass == TestEffect::State);
        EXPECT_EQ(effect.PreProgram() != 0, pass == TestEffect::Pre);
        // DeInitGL must release whichever pass program was made, so both read 0 afterwards.
        EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
        EXPECT_EQ(effect.StateProgram(), 0u);
        EXPECT_EQ(effect.PreProgram(), 0u);
    }
    // De-initialising an instance that was never initialised releases nothing and fails nothing.
    TestEffect never(code);
    EXPECT_EQ(never.DeInitGL(), FF_SUCCESS);
    // Confirms that DeInitGL on a never-initialised instance left no GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FXBaseGLTest, HooksRunAroundTheDrawWithTheTexturesBoundAndTheHostsViewport) {
    const char* const code = "vec4 fxPre( vec2 uv ) { return vec4( uv, 0.0, 1.0 ); }\n"
                             "vec4 fxState( vec2 uv ) { return stateAt( uv ); }\n"
                             "void main() { fragColor = srcPM( i_uv / maxUV ); }\n";
    // Every pass draws at its own target's size; the hooks of a frame on the direct route see the
    // host's viewport, whichever memories ran before them.
    const std::array<GLint, 4> hostViewport{1, 1, 6, 3};
    const struct {
        TestEffect::Pass pass;
        bool brand;
    } cases[] = {{TestEffect::None, false}, {TestEffect::None, true}, {TestEffect::State, false}, {TestEffect::Pre, false}};
    // The cases cover each pass kind without the brand, plus the direct route with the brand.
    for (const auto& [pass, brand] : cases) {
        SCOPED_TRACE(testing::Message() << "pass " << pass << ", brand " << brand);
        TestEffect effect(code, pass, brand);
        std::string log;
        ASSERT_EQ(InitGL(effect, &log), FF_SUCCESS) << log;
        ASSERT_EQ(bench.Frame(effect, {hostViewport[0], hostViewport[1], hostViewport[2], hostViewport[3]}, 1.0),
                  FF_SUCCESS);
        // The brand hooks sit inside the pair around the draw: BindBrand after AfterFields, and
        // UnbindBrand after AfterDraw.
        const std::vector<std::string> expected =
            brand ? std::vector<std::string>{"AfterFields", "BindBrand", "BeforeDraw", "AfterDraw", "UnbindBrand"}
                  : std::vector<std::string>{"AfterFields", "BeforeDraw", "AfterDraw"};
        EXPECT_EQ(effect.calls, expected);
        // Every recorded hook, including those after state or pre passes drew at their own sizes,
        // must see {1, 1, 6, 3}.
        for (std::size_t i = 0; i < effect.viewports.size(); ++i)
            EXPECT_EQ(effect.viewports[i], hostViewport) << effect.calls[i];
        if (brand) {
            EXPECT_EQ(effect.brandProgram, effect.DrawnProgram());
            EXPECT_NE(effect.brandProgram, 0u);
        }
        // Input, mask, motion and physics fields, and the prefiltered inertia displacement
        // (read at every output size).
        ASSERT_EQ(effect.texturesAtDraw.size(), 5u);
        // Unit 0 holds the host's input texture at draw time.
        EXPECT_EQ(effect.texturesAtDraw[0], static_cast<GLint>(bench.input.Handle()));
        // The other four units must each hold some framework texture; a 0 would mean the main pass
        // read an unbound unit.
        for (std::size_t i = 1; i < 5; ++i)
            EXPECT_NE(effect.texturesAtDraw[i], 0) << "framework texture " << i;
        // Releases this case's programs before the next effect is initialised.
        effect.DeInitGL();
    }
}

TEST_F(FXBaseGLTest, AFrameWithoutUsableInputFails) {
    TestEffect effect("void main() { fragColor = vec4( 1.0 ); }\n");
    std::string log;
    ASSERT_EQ(InitGL(effect, &log), FF_SUCCESS) << log;
    // A zero input count with a null array must be refused.
    ProcessOpenGLStruct noInput{0, nullptr, 0};
    EXPECT_EQ(effect.ProcessOpenGL(&noInput), FF_FAIL);
    // Width and height are 0 but the handle is real, so the second refusal can come only from the
    // size.
    FFGLTextureStruct empty{0, 0, 0, 0, bench.input.Handle()};
    FFGLTextureStruct* emptyInputs[1] = {&empty};
    ProcessOpenGLStruct zeroSize{1, emptyInputs, 0};
    EXPECT_EQ(effect.ProcessOpenGL(&zeroSize), FF_FAIL);
    effect.DeInitGL();
}

}  // namespace
