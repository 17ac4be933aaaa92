// The OpenGL utilities in a real (headless EGL) context: loader start-up, shader
// programs and their process-wide cache, uniform lookup, render targets, the screen quad
// and the scoped bindings.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ffglex/GLLoader.h"
#include "ffglex/RenderTarget.h"
#include "ffglex/ScopedBindings.h"
#include "ffglex/ScreenQuad.h"
#include "ffglex/ShaderProgram.h"
#include "ffglex/TexelBuffer.h"
#include "framework/passes/PassSupport.h"
#include "platform/Platform.h"
#include "tools/hostkit/EglContext.h"
#include "tools/hostkit/GLErrorReport.h"

namespace {

// Passes the position at location 0 and the uv at location 1 straight through. ScreenQuadLayout
// checks that the quad feeds attribute 0 with three floats and attribute 1 with two, matching
// these locations.
const char* const kVertex = R"(#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main() {
    gl_Position = vPosition;
    uv = vUV;
}
)";

// Each uniform feeds the output: tint and mode through the mode test, scale and offset through the
// other branch. So the linker drops none as inactive, and each gets a location for the handle and
// setter tests. Mode 7 writes tint; any other mode writes uv scaled and offset.
const char* const kFragment = R"(#version 410 core
in vec2 uv;
uniform float scale;
uniform vec2 offset;
uniform vec4 tint;
uniform int mode;
out vec4 fragColor;
void main() {
    fragColor = mode == 7 ? tint : vec4(uv * scale + offset, 0.0, 1.0);
}
)";

// The same program, but only uv is written out: for the screen-quad read-back.
const char* const kUvFragment = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(uv, 0.0, 1.0); }
)";

// Passes each triangle through unchanged, only renaming uv to gUV. The fragment stage behind it
// must therefore read gUV, not uv.
const char* const kGeometry = R"(#version 410 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in vec2 uv[];
out vec2 gUV;
void main() {
    for (int i = 0; i < 3; ++i) {
        gl_Position = gl_in[i].gl_Position;
        gUV = uv[i];
        EmitVertex();
    }
    EndPrimitive();
}
)";

// Reads gUV, which only kGeometry writes, so this fragment stage links only with the geometry
// stage in between.
const char* const kGeometryFragment = R"(#version 410 core
in vec2 gUV;
out vec4 fragColor;
void main() { fragColor = vec4(gUV, 0.0, 1.0); }
)";

// A unique text per call, so that tests running in one process never share cache entries.
std::string UniqueFragment(const char* base) {
    // Counts calls over the whole process. The first call gives base + "// variant 1\n", the next
    // "// variant 2\n", and so on.
    static int counter = 0;
    // The appended GLSL line comment changes the source text, which is what the cache is keyed on,
    // but not the compiled program.
    return std::string(base) + "// variant " + std::to_string(++counter) + "\n";
}

// Each test gets a new headless context, made current, with the loader started and old errors
// drained. TearDown fails any test that leaves a GL error behind, then destroys the context.
class GLUtilities : public testing::Test {
protected:
    void SetUp() override {
        // Creating the context also makes it current, as SecondContextGetsSecondEntry shows, so
        // the GL calls below go to it.
        ASSERT_TRUE(context.Create()) << context.error();
        ASSERT_TRUE(ffglex::EnsureGLLoaded());
        // glGetError hands back one pending flag per call, so it loops until none is left. Errors
        // from context creation then cannot be charged to the test.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        // Checked before Destroy, while the test's context is still current, so the error read is
        // this test's.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        context.Destroy();
    }

    // Reads one integer of GL state; most of the binding checks below compare its result with 0 or
    // with an object name.
    static GLint GetInt(GLenum name) {
        // Starts at a value no binding query returns, so a query that writes nothing cannot pass
        // as 0, the value many checks expect.
        GLint value = -12345;
        glGetIntegerv(name, &value);
        return value;
    }

    // Created in SetUp and destroyed in TearDown. Tests that make another context current must
    // make this one current again before the end, since TearDown's error check reads the current
    // context.
    hostkit::EglContext context;
};

}  // namespace

// The loader's remembered answer, the GL entry points it fills in, and how the platform's
// current-context query follows release and MakeCurrent.
TEST_F(GLUtilities, LoaderAndContextHandle) {
    EXPECT_TRUE(ffglex::EnsureGLLoaded());  // remembered
    EXPECT_EQ(platform::CurrentGLContext(), context.handle());
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    EXPECT_NE(glCreateProgram, nullptr);
    EXPECT_NE(glGenFramebuffers, nullptr);
    EXPECT_NE(glGenQueries, nullptr);
    // Static: detaches whatever context is current on this thread, so CurrentGLContext must then
    // report none.
    hostkit::EglContext::ReleaseCurrent();
    EXPECT_EQ(platform::CurrentGLContext(), nullptr);
    // Made current again so the rest of the test and TearDown talk to the fixture's context.
    ASSERT_TRUE(context.MakeCurrent());
    EXPECT_EQ(platform::CurrentGLContext(), context.handle());
}

// The first start-up decides for the process: without a context it fails, and a context
// made current afterwards does not change the answer. Runs in a fresh child process.
TEST(GLLoaderStartUp, FailsWithoutContextAndRemembers) {
    // The threadsafe style runs the statement in a freshly started process. The loader's answer,
    // remembered by any earlier test in this process, therefore cannot leak in.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each broken expectation sets its own bit of the exit code, so exit 0 means all held. 1 means
    // a context was still current, 2 that loading succeeded without one, 4 that the late context
    // failed to create, and 8 that loading then changed its answer. For example, exit 10 is 2 | 8.
    EXPECT_EXIT(
        {
            hostkit::EglContext::ReleaseCurrent();
            int code = 0;
            if (platform::CurrentGLContext() != nullptr)
                code |= 1;
            if (ffglex::EnsureGLLoaded())
                code |= 2;
            hostkit::EglContext late;
            if (!late.Create())
                code |= 4;
            if (ffglex::EnsureGLLoaded())
                code |= 8;
            std::exit(code);
        },
        testing::ExitedWithCode(0), "");
}

// Two objects compiling the same sources in one context share one GL program and one cache entry
// whose user count tracks them. The entry and the program go only when the last user releases.
TEST_F(GLUtilities, SharedProgramAndUserCounts) {
    const std::string fragment = UniqueFragment(kFragment);
    const std::size_t sizeBefore = ffglex::ProgramCacheSize();
    // Two separate objects, each counted as one user of the shared entry.
    ffglex::ShaderProgram a, b;
    ASSERT_TRUE(a.Compile(kVertex, nullptr, fragment.c_str()));
    ASSERT_TRUE(b.Compile(kVertex, "", fragment.c_str()));  // empty geometry is "none"
    ASSERT_NE(a.GetGLID(), 0u);
    EXPECT_EQ(a.GetGLID(), b.GetGLID());
    // One entry for two compiles, since nullptr and "" geometry give the same key.
    EXPECT_EQ(ffglex::ProgramCacheSize(), sizeBefore + 1);
    auto entries = ffglex::ProgramCacheLookup(kVertex, nullptr, fragment.c_str());
    ASSERT_EQ(entries.size(), 1u);
    // Each successful Compile of matching sources adds one user.
    EXPECT_EQ(entries[0].users, 2);
    EXPECT_EQ(entries[0].program, a.GetGLID());
    EXPECT_EQ(entries[0].context, context.handle());

    // Kept before Release, which zeroes the object's name, so the program can still be asked about
    // afterwards.
    const GLuint name = a.GetGLID();
    a.Release();
    EXPECT_EQ(a.GetGLID(), 0u);
    EXPECT_FALSE(a.IsReady());
    // The program outlives a's release because b still counts as a user.
    EXPECT_EQ(glIsProgram(name), GL_TRUE);
    entries = ffglex::ProgramCacheLookup(kVertex, nullptr, fragment.c_str());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].users, 1);

    b.Release();
    // b was the last user, so this release deletes the GL program and drops the entry.
    EXPECT_EQ(glIsProgram(name), GL_FALSE);
    EXPECT_TRUE(ffglex::ProgramCacheLookup(kVertex, nullptr, fragment.c_str()).empty());
    EXPECT_EQ(ffglex::ProgramCacheSize(), sizeBefore);

    // b is already empty here; the cache size must not drop below where it started.
    b.Release();  // releasing an empty object is harmless
    EXPECT_EQ(ffglex::ProgramCacheSize(), sizeBefore);
}

// Compiling new sources into an object that holds a program gives up its use of the old one first.
// As the only user, that deletes the old program and drops its entry.
TEST_F(GLUtilities, RecompileReleasesPrevious) {
    const std::string first = UniqueFragment(kFragment);
    const std::string second = UniqueFragment(kFragment);
    ffglex::ShaderProgram p;
    ASSERT_TRUE(p.Compile(kVertex, nullptr, first.c_str()));
    const GLuint firstName = p.GetGLID();
    ASSERT_TRUE(p.Compile(kVertex, nullptr, second.c_str()));
    EXPECT_EQ(glIsProgram(firstName), GL_FALSE);
    EXPECT_TRUE(ffglex::ProgramCacheLookup(kVertex, nullptr, first.c_str()).empty());
    EXPECT_EQ(ffglex::ProgramCacheLookup(kVertex, nullptr, second.c_str()).size(), 1u);
    p.Release();
}

// Cache entries are per context: the same sources compiled while another context is current make a
// second entry and a second program. Lookup lists them in the order they were made.
TEST_F(GLUtilities, SecondContextGetsSecondEntry) {
    const std::string fragment = UniqueFragment(kFragment);
    ffglex::ShaderProgram first;
    ASSERT_TRUE(first.Compile(kVertex, nullptr, fragment.c_str()));

    // Create makes the new context current, so the compile below lands in it, not in the fixture's
    // context.
    hostkit::EglContext other;
    ASSERT_TRUE(other.Create()) << other.error();
    ASSERT_NE(other.handle(), context.handle());
    ASSERT_EQ(platform::CurrentGLContext(), other.handle());
    ffglex::ShaderProgram second;
    ASSERT_TRUE(second.Compile(kVertex, nullptr, fragment.c_str()));
    EXPECT_EQ(glIsProgram(second.GetGLID()), GL_TRUE);

    auto entries = ffglex::ProgramCacheLookup(kVertex, nullptr, fragment.c_str());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].context, context.handle());
    EXPECT_EQ(entries[1].context, other.handle());
    EXPECT_EQ(entries[0].users, 1);
    EXPECT_EQ(entries[1].users, 1);
    EXPECT_EQ(entries[0].program, first.GetGLID());
    EXPECT_EQ(entries[1].program, second.GetGLID());

    // second is released while its own context is still current and before that context is
    // destroyed. Afterwards only the fixture context's entry remains.
    second.Release();
    other.Destroy();
    // The fixture's context must be current again for the checks below and for TearDown.
    ASSERT_TRUE(context.MakeCurrent());
    entries = ffglex::ProgramCacheLookup(kVertex, nullptr, fragment.c_str());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].context, context.handle());
    EXPECT_EQ(glIsProgram(first.GetGLID()), GL_TRUE);
    first.Release();
}

// A missing semicolon in the fragment stage. Compile fails, prints "Fragment Shader error: " and
// the driver's message on one line to standard output, and leaves no program and no cache entry.
TEST_F(GLUtilities, FragmentSyntaxErrorIsLogged) {
    const std::string bad = UniqueFragment("#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0) }\n");
    const std::size_t sizeBefore = ffglex::ProgramCacheSize();
    ffglex::ShaderProgram p;
    // Collects the debug errors raised while in scope, so the driver's report of the broken stage
    // does not fail the test.
    hostkit::ExpectedGLErrors compileErrors;  // the driver's message of the broken stage
    // Capture must start before Compile for its printed message to be caught.
    testing::internal::CaptureStdout();
    const bool ok = p.Compile(kVertex, nullptr, bad.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    const std::string prefix = "Fragment Shader error: ";
    ASSERT_EQ(out.compare(0, prefix.size(), prefix), 0) << out;
    // Longer than the prefix plus the newline, so at least one character of message lies between
    // them.
    EXPECT_GT(out.size(), prefix.size() + 1) << "the driver's message follows the prefix";
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(p.GetGLID(), 0u);
    EXPECT_FALSE(p.IsReady());
    EXPECT_EQ(ffglex::ProgramCacheSize(), sizeBefore);
    EXPECT_TRUE(ffglex::ProgramCacheLookup(kVertex, nullptr, bad.c_str()).empty());
}

// A background compile: not usable (no GL name) until Poll finds it done, then filed in the
// cache like any program; a failing one ends released, logged and out of the cache. Where the
// driver has no background compile it finishes at once, like Compile.
TEST_F(GLUtilities, BackgroundCompileIsUsableOnlyOncePolledReady) {
    // Polls every millisecond until Poll reports done or the compile is no longer pending, giving
    // up after 60 seconds. It returns IsReady, so a failed compile gives false once it stops being
    // pending.
    const auto pollUntilSettled = [](ffglex::ShaderProgram& p) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!p.Poll() && p.IsPending() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return p.IsReady();
    };
    const std::string good = UniqueFragment(kFragment);
    const std::size_t sizeBefore = ffglex::ProgramCacheSize();
    ffglex::ShaderProgram p;
    ASSERT_TRUE(p.CompileInBackground(kVertex, nullptr, good.c_str()));
    // Right after a started compile exactly one of the two holds. A driver that compiles at once
    // gives ready and not pending.
    EXPECT_EQ(p.IsPending(), !p.IsReady());
    // The name is checked only while pending, because a compile that already finished has one.
    if (p.IsPending()) {
        EXPECT_EQ(p.GetGLID(), 0u);
    }
    EXPECT_TRUE(pollUntilSettled(p));
    EXPECT_NE(p.GetGLID(), 0u);
    EXPECT_EQ(ffglex::ProgramCacheLookup(kVertex, nullptr, good.c_str()).size(), 1u);
    // The same sources are now in the cache, so a second background request finds the entry and is
    // ready without any polling.
    ffglex::ShaderProgram shared;
    ASSERT_TRUE(shared.CompileInBackground(kVertex, nullptr, good.c_str()));
    EXPECT_TRUE(shared.IsReady()) << "found in the cache, ready at once";
    EXPECT_EQ(shared.GetGLID(), p.GetGLID());
    shared.Release();
    p.Release();

    // The same broken stage as in FragmentSyntaxErrorIsLogged. The unique suffix keeps its key
    // apart from that test's.
    const std::string bad = UniqueFragment("#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0) }\n");
    hostkit::ExpectedGLErrors compileErrors;
    testing::internal::CaptureStdout();
    const bool started = p.CompileInBackground(kVertex, nullptr, bad.c_str());
    // If the compile did not even start, nothing is polled and ready stays false.
    const bool ready = started && pollUntilSettled(p);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ready);
    // A failed background compile ends neither pending nor ready: released, with no name.
    EXPECT_FALSE(p.IsPending());
    EXPECT_EQ(p.GetGLID(), 0u);
    EXPECT_EQ(out.rfind("Fragment Shader error: ", 0), 0u) << out;
    EXPECT_EQ(ffglex::ProgramCacheSize(), sizeBefore);
}

// A host that sets the context's compiler threads to 0 asks for serial compiling: a background
// compile then finishes at once, and Wait finishes one still under way.
TEST_F(GLUtilities, CompilerThreadsAtZeroMeanSerialCompiling) {
    // This entry point is null when the driver lacks the parallel shader compile extension; then
    // there is nothing to test.
    if (!glMaxShaderCompilerThreadsKHR)
        GTEST_SKIP() << "the driver offers no parallel shader compile";
    ASSERT_TRUE(ffglex::ShaderProgram::BackgroundCompileSupported());
    // Zero compiler threads asks for serial compiling, which BackgroundCompileSupported must then
    // report as unsupported.
    glMaxShaderCompilerThreadsKHR(0);
    EXPECT_FALSE(ffglex::ShaderProgram::BackgroundCompileSupported());
    ffglex::ShaderProgram serial;
    ASSERT_TRUE(serial.CompileInBackground(kVertex, nullptr, UniqueFragment(kFragment).c_str()));
    EXPECT_FALSE(serial.IsPending());
    EXPECT_TRUE(serial.IsReady());
    // Wait on a compile that already finished returns true at once.
    EXPECT_TRUE(serial.Wait());

    // This value asks the implementation to pick its own thread count, turning background
    // compiling back on for this context, as the next line checks.
    glMaxShaderCompilerThreadsKHR(0xFFFFFFFFu);
    EXPECT_TRUE(ffglex::ShaderProgram::BackgroundCompileSupported());
    ffglex::ShaderProgram background;
    ASSERT_TRUE(background.CompileInBackground(kVertex, nullptr, UniqueFragment(kFragment).c_str()));
    EXPECT_TRUE(background.Wait());
    EXPECT_FALSE(background.IsPending());
    EXPECT_NE(background.GetGLID(), 0u);
    background.Release();
    serial.Release();
}

// Each broken stage is logged with its own prefix. The fragment stage is valid here, so the
// message names the vertex stage first and then the geometry stage.
TEST_F(GLUtilities, VertexAndGeometryErrorsAreLogged) {
    const std::string fragment = UniqueFragment(kGeometryFragment);
    ffglex::ShaderProgram p;
    hostkit::ExpectedGLErrors compileErrors;
    testing::internal::CaptureStdout();
    // The vertex stage is missing a semicolon.
    EXPECT_FALSE(p.Compile("#version 410 core\nvoid main() { gl_Position = vec4(1.0) }\n", nullptr, fragment.c_str()));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Vertex Shader error: ", 0), 0u) << out;

    testing::internal::CaptureStdout();
    // The geometry stage calls a function that is defined nowhere.
    EXPECT_FALSE(p.Compile(kVertex, "#version 410 core\nlayout(triangles) in;\nvoid main() { undefinedCall(); }\n",
                           fragment.c_str()));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Geometry Shader error: ", 0), 0u) << out;
    // Neither failure leaves a program behind.
    EXPECT_EQ(p.GetGLID(), 0u);
}

// A link failure is logged under the fragment prefix too, with the linker's message after it, and
// adds nothing to the cache.
TEST_F(GLUtilities, LinkErrorCarriesFragmentPrefix) {
    // The fragment stage compiles but calls a function that no stage defines: the link fails.
    const std::string fragment = UniqueFragment(
        "#version 410 core\nvec4 definedNowhere();\nout vec4 c;\nvoid main() { c = definedNowhere(); }\n");
    const std::size_t sizeBefore = ffglex::ProgramCacheSize();
    ffglex::ShaderProgram p;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(p.Compile(kVertex, nullptr, fragment.c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Fragment Shader error: ", 0), 0u) << out;
    // Longer than the bare prefix and newline, so some linker text follows the prefix.
    EXPECT_GT(out.size(), std::string("Fragment Shader error: \n").size()) << "the linker's message follows";
    EXPECT_EQ(p.GetGLID(), 0u);
    EXPECT_EQ(ffglex::ProgramCacheSize(), sizeBefore);
}

// The geometry source is part of the cache key: the program is found only with kGeometry and not
// under the same vertex and fragment with no geometry.
TEST_F(GLUtilities, GeometryStageCompiles) {
    const std::string fragment = UniqueFragment(kGeometryFragment);
    ffglex::ShaderProgram p;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(p.Compile(kVertex, kGeometry, fragment.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ffglex::ProgramCacheLookup(kVertex, kGeometry, fragment.c_str()).size(), 1u);
    EXPECT_TRUE(ffglex::ProgramCacheLookup(kVertex, nullptr, fragment.c_str()).empty());
    GLint shaders = -1;
    // Zero attached shaders once linked means the stage objects are not kept alive by the program.
    glGetProgramiv(p.GetGLID(), GL_ATTACHED_SHADERS, &shaders);
    EXPECT_EQ(shaders, 0) << "shaders are detached and deleted once linked";
    p.Release();
}

// An empty or null vertex or fragment source is refused before anything changes. The earlier
// program keeps its name, its entry and its single user.
TEST_F(GLUtilities, EmptySourcesChangeNothing) {
    const std::string fragment = UniqueFragment(kFragment);
    ffglex::ShaderProgram p;
    ASSERT_TRUE(p.Compile(kVertex, nullptr, fragment.c_str()));
    const GLuint name = p.GetGLID();
    EXPECT_FALSE(p.Compile(kVertex, nullptr, ""));
    EXPECT_FALSE(p.Compile(kVertex, nullptr, nullptr));
    EXPECT_FALSE(p.Compile("", nullptr, fragment.c_str()));
    EXPECT_FALSE(p.Compile(nullptr, nullptr, fragment.c_str()));
    EXPECT_EQ(p.GetGLID(), name);
    EXPECT_EQ(glIsProgram(name), GL_TRUE);
    auto entries = ffglex::ProgramCacheLookup(kVertex, nullptr, fragment.c_str());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].users, 1);
    p.Release();
}

// The handles of every kind of uniform kFragment declares, and one it lacks.
struct SetterHandles {
    // Filled in by Resolve when Handles<SetterHandles>() is first asked for on a ready program.
    ffglex::Uniform scale, offset, tint, mode, absent;
    void Resolve(ffglex::UniformResolver& r) {
        // scale, offset, tint and mode are all used by kFragment, so Required finds each of them.
        scale = r.Required("scale");
        offset = r.Required("offset");
        tint = r.Required("tint");
        mode = r.Required("mode");
        // Optional: a name the program lacks gives location -1 and is not counted as missing.
        absent = r.Optional("notUsedAnywhere");
    }
};

// Once resolved, handles answer without asking OpenGL anything: with the program gone behind
// their back, a location query would raise GL_INVALID_VALUE, yet the resolved handles come back
// unchanged and without an error; handles of another type are asked of OpenGL.
TEST_F(GLUtilities, ResolvedHandlesAskOpenGLNothing) {
    // A second handle type on the same program, resolved separately from SetterHandles on its
    // first use.
    struct OtherHandles {
        ffglex::Uniform offset;
        void Resolve(ffglex::UniformResolver& r) { offset = r.Optional("offset"); }
    };
    const std::string fragment = UniqueFragment(kFragment);
    ffglex::ShaderProgram p;
    ASSERT_TRUE(p.Compile(kVertex, nullptr, fragment.c_str()));
    // The reference stays valid: later calls for the same type return this same struct.
    const SetterHandles& handles = p.Handles<SetterHandles>();
    const GLint scale = handles.scale.Location();
    EXPECT_GE(scale, 0);
    EXPECT_EQ(handles.absent.Location(), -1);

    const GLuint name = p.GetGLID();
    // A program still in use is only marked for deletion, so it is unbound first. That way the
    // name is really freed and glIsProgram reports false.
    glUseProgram(0);
    glDeleteProgram(name);
    ASSERT_EQ(glIsProgram(name), GL_FALSE);
    // No errors so far, so any error from here on comes from the handle calls below.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Same address: the resolved struct is returned as it was, not rebuilt.
    EXPECT_EQ(&p.Handles<SetterHandles>(), &handles);
    EXPECT_EQ(p.Handles<SetterHandles>().scale.Location(), scale);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "resolved handles make no OpenGL query";
    {
        hostkit::ExpectedGLErrors expected;
        // This type has not been resolved yet, so its location is asked of the deleted program.
        // That raises GL_INVALID_VALUE, and Optional gives -1.
        EXPECT_EQ(p.Handles<OtherHandles>().offset.Location(), -1);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE)) << "new handles are asked of OpenGL";
        // Exactly one debug message: the one raised by the location query.
        EXPECT_EQ(expected.Messages().size(), 1u);
    }
    // The entry still counts p as a user, so Release drops it even though the program behind it is
    // gone.
    p.Release();  // the entry goes; its program is already gone
    EXPECT_TRUE(ffglex::ProgramCacheLookup(kVertex, nullptr, fragment.c_str()).empty());
}

// Each setter of a handle reaches the current program; a handle the program lacks sets nothing.
TEST_F(GLUtilities, HandleSetters) {
    // Setters act on whichever program is current, so they are called inside a binding. The values
    // are read back by program name after the binding has ended.
    const std::string fragment = UniqueFragment(kFragment);
    ffglex::ShaderProgram p;
    ASSERT_TRUE(p.Compile(kVertex, nullptr, fragment.c_str()));
    const SetterHandles& handles = p.Handles<SetterHandles>();
    {
        // Makes p current for the setters, and puts back the previous program at the end of the
        // block.
        ffglex::ScopedProgramBinding bind(p.GetGLID());
        handles.scale.SetFloat(2.5f);
        handles.offset.SetVec2(0.25f, -0.5f);
        handles.tint.SetVec4(1.0f, 2.0f, 3.0f, 4.0f);
        handles.mode.SetInt(7);
        handles.absent.SetFloat(1.0f);  // no effect, no error
    }
    // Four floats, enough for the largest uniform read back, the vec4 tint.
    GLfloat f[4] = {};
    glGetUniformfv(p.GetGLID(), handles.scale.Location(), f);
    EXPECT_FLOAT_EQ(f[0], 2.5f);
    glGetUniformfv(p.GetGLID(), handles.offset.Location(), f);
    EXPECT_FLOAT_EQ(f[0], 0.25f);
    EXPECT_FLOAT_EQ(f[1], -0.5f);
    glGetUniformfv(p.GetGLID(), handles.tint.Location(), f);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[3], 4.0f);
    GLint i = 0;
    // The int uniform is read with the integer query, matching its type.
    glGetUniformiv(p.GetGLID(), handles.mode.Location(), &i);
    EXPECT_EQ(i, 7);
    p.Release();
}

// A quad, a pass framebuffer and two 4 x 4 targets for the pass draw helpers.
struct PassScene {
    // Created and released together, so every draw test gets the same four objects.
    ffglex::ScreenQuad quad;
    // The framebuffer DrawIntoTwo draws through when writing two targets at once.
    fxpass::PassFramebuffer both;
    ffglex::RenderTarget a, b;
    // Stops at the first step that fails. Each target is 4 x 4 RGBA8, so a read-back of one is 4 *
    // 4 * 4 = 64 bytes.
    bool Create() { return quad.Create() && both.Create() && a.Create(4, 4, GL_RGBA8) && b.Create(4, 4, GL_RGBA8); }
    // Releases every member, each target before the framebuffer and the quad.
    void Release() {
        a.Release();
        b.Release();
        both.Release();
        quad.Release();
    }
};

// A program that also samples a texture, for the handles below.
const char* const kSamplingFragment = R"(#version 410 core
in vec2 uv;
uniform float scale;
uniform vec2 offset;
uniform sampler2D picture;
out vec4 fragColor;
void main() { fragColor = texture(picture, uv * scale + offset); }
)";

// Counts every ProbeHandles::Resolve call in the process. The test resets it, then checks when and
// how often a resolve happens.
int handleResolutions = 0;

struct ProbeHandles {
    ffglex::Uniform scale, offset, absent;
    void Resolve(ffglex::UniformResolver& r) {
        // Counted first, so a resolve is counted even if a lookup below comes back empty.
        ++handleResolutions;
        scale = r.Required("scale");
        offset = r.Required("offset");
        absent = r.Optional("notUsedAnywhere");
        // Gives the sampler named picture texture unit 6. SamplerUnit checks the unit through
        // plain GL queries.
        r.Sampler("picture", 6);
    }
};

// Reads the unit stored in a sampler uniform by asking OpenGL for its location by name, apart from
// any handle.
GLint SamplerUnit(GLuint program, const char* name) {
    GLint unit = -1;
    glGetUniformiv(program, glGetUniformLocation(program, name), &unit);
    return unit;
}

// Handles are resolved once per linked program, on their first use once it is ready (a
// background compile included), and again after it is compiled anew; the sampler's unit is set
// then, without touching the current program, and setting by handle reaches the program.
TEST_F(GLUtilities, HandlesAreResolvedOncePerLinkAndSetByLocation) {
    const std::string fragment = UniqueFragment(kSamplingFragment);
    ffglex::ShaderProgram p;
    handleResolutions = 0;
    // With no program yet, Handles hands back unresolved handles (location -1) without calling
    // Resolve.
    EXPECT_EQ(p.Handles<ProbeHandles>().scale.Location(), -1) << "nothing to resolve before a program exists";
    EXPECT_EQ(handleResolutions, 0);

    ASSERT_TRUE(p.CompileInBackground(kVertex, nullptr, fragment.c_str()));
    // Checked only while the compile is still under way; a driver that compiles at once skips
    // this.
    if (p.IsPending()) {
        EXPECT_EQ(p.Handles<ProbeHandles>().scale.Location(), -1);
        EXPECT_EQ(handleResolutions, 0) << "not resolved while the compile is under way";
    }
    // Blocks until the background compile ends, so the program is ready for the first resolve
    // below.
    ASSERT_TRUE(p.Wait());
    const ProbeHandles& first = p.Handles<ProbeHandles>();
    EXPECT_EQ(&p.Handles<ProbeHandles>(), &first);
    // Two requests but one resolve: the struct is made once per linked program.
    EXPECT_EQ(handleResolutions, 1);
    EXPECT_EQ(first.scale.Location(), glGetUniformLocation(p.GetGLID(), "scale"));
    EXPECT_EQ(first.offset.Location(), glGetUniformLocation(p.GetGLID(), "offset"));
    EXPECT_GE(first.offset.Location(), 0);
    EXPECT_EQ(first.absent.Location(), -1);
    EXPECT_TRUE(p.MissingUniforms().empty()) << "an optional uniform the program lacks is no fault";
    EXPECT_EQ(SamplerUnit(p.GetGLID(), "picture"), 6);
    // Setting the sampler's unit during the resolve did not leave p, or any program, current.
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), 0);

    {
        ffglex::ScopedProgramBinding bind(p.GetGLID());
        first.scale.SetFloat(2.5f);
        first.offset.SetVec2(0.25f, -0.5f);
        first.absent.SetFloat(1.0f);  // sets nothing, raises nothing
    }
    GLfloat f[2] = {};
    glGetUniformfv(p.GetGLID(), first.scale.Location(), f);
    EXPECT_FLOAT_EQ(f[0], 2.5f);
    glGetUniformfv(p.GetGLID(), first.offset.Location(), f);
    EXPECT_FLOAT_EQ(f[0], 0.25f);
    EXPECT_FLOAT_EQ(f[1], -0.5f);

    // A second user of the same shared program resolves its own, to the same locations and unit.
    ffglex::ShaderProgram shared;
    // A cache hit: the same GL program, but a separate object, whose handles are resolved again.
    ASSERT_TRUE(shared.Compile(kVertex, nullptr, fragment.c_str()));
    ASSERT_EQ(shared.GetGLID(), p.GetGLID());
    EXPECT_EQ(shared.Handles<ProbeHandles>().offset.Location(), first.offset.Location());
    // Handles belong to each ShaderProgram object, so the shared program is resolved a second
    // time.
    EXPECT_EQ(handleResolutions, 2);
    shared.Release();

    p.Release();
    // No resolve happens here: the count is still 2 before the recompile, as the 3 below shows.
    EXPECT_EQ(p.Handles<ProbeHandles>().scale.Location(), -1) << "released with the program";
    // A new variant, so this is a fresh link with its own entry.
    ASSERT_TRUE(p.Compile(kVertex, nullptr, UniqueFragment(kSamplingFragment).c_str()));
    EXPECT_GE(p.Handles<ProbeHandles>().scale.Location(), 0);
    EXPECT_EQ(handleResolutions, 3);
    // The sampler unit is set again on the new program when its handles are resolved.
    EXPECT_EQ(SamplerUnit(p.GetGLID(), "picture"), 6);
    p.Release();
}

// A required uniform the program lacks (here a misspelt name) is reported once: listed once,
// logged once, and in the test build sent once as a debug error, however often it is asked for.
TEST_F(GLUtilities, AMissingRequiredUniformIsReportedOnce) {
    // The required name is misspelt, so the program lacks it. The optional alsoAbsent is also
    // missing but is never reported.
    struct Misspelt {
        ffglex::Uniform scale;
        void Resolve(ffglex::UniformResolver& r) {
            scale = r.Required("scael");
            r.Optional("alsoAbsent");
        }
    };
    struct AlsoMisspelt {
        // Asks for the same misspelt name as a sampler, through another handle type.
        void Resolve(ffglex::UniformResolver& r) { r.Sampler("scael", 2); }
    };
    ffglex::ShaderProgram p;
    ASSERT_TRUE(p.Compile(kVertex, nullptr, UniqueFragment(kSamplingFragment).c_str()));
    hostkit::ExpectedGLErrors expected;
    testing::internal::CaptureStdout();
    // Resolves Misspelt and reports scael.
    EXPECT_EQ(p.Handles<Misspelt>().scale.Location(), -1);
    // Returns the struct already resolved: no second resolve and no second report.
    p.Handles<Misspelt>();
    // A new type, so a new resolve. It meets the same missing name, which is not reported again.
    p.Handles<AlsoMisspelt>();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p.MissingUniforms(), std::vector<std::string>{"scael"});
    // Names the program by its GL name; for program 3 the line reads "Uniform missing from program
    // 3: scael".
    const std::string line = "Uniform missing from program " + std::to_string(p.GetGLID()) + ": scael\n";
    EXPECT_EQ(out, line);
#if defined(FX_GPU_CHECKS)
    ASSERT_EQ(expected.Messages().size(), 1u);
    EXPECT_TRUE(expected.Saw("scael"));
#else
    EXPECT_TRUE(expected.Messages().empty());
#endif
    p.Release();
    // The list of missing uniforms belongs to the program and is cleared by Release.
    EXPECT_TRUE(p.MissingUniforms().empty());
}

// The draw helpers set the viewport to their target and put the previous one back.
TEST_F(GLUtilities, DrawHelpersRestoreTheViewport) {
    // An odd host viewport that no helper would choose, so any helper that leaves its own viewport
    // behind is caught.
    glViewport(3, 4, 50, 60);
    {
        // Sets the viewport for the block and puts the earlier one back when the block ends.
        ffglex::ScopedViewport viewport(0, 0, 8, 2);
        GLint inside[4] = {};
        glGetIntegerv(GL_VIEWPORT, inside);
        EXPECT_EQ(std::vector<GLint>(inside, inside + 4), (std::vector<GLint>{0, 0, 8, 2}));
    }
    GLint after[4] = {};
    glGetIntegerv(GL_VIEWPORT, after);
    EXPECT_EQ(std::vector<GLint>(after, after + 4), (std::vector<GLint>{3, 4, 50, 60}));

    // Writes one constant colour, (1, 0.5, 0, 1), to outputs 0 and 1. The same program can then
    // serve both the one-target and the two-target helper.
    const std::string fragment = UniqueFragment(R"(#version 410 core
layout( location = 0 ) out vec4 first;
layout( location = 1 ) out vec4 second;
void main() { first = vec4(1.0, 0.5, 0.0, 1.0); second = first; }
)");
    ffglex::ShaderProgram program;
    ASSERT_TRUE(fxpass::CompileFramework(program, fragment.c_str()));
    PassScene scene;
    ASSERT_TRUE(scene.Create());
    ffglex::RenderTarget& a = scene.a;
    // No uniforms to set.
    const auto none = [](ffglex::ShaderProgram&) {};
    // Both draw helpers go through the same checks in the loop below.
    const std::function<void()> draws[] = {
        [&] { fxpass::DrawPass(program, a, scene.quad, {}, none); },
        [&] { fxpass::DrawIntoTwo(scene.both, a, scene.b, program, scene.quad, {}, none); },
    };
    for (const auto& draw : draws) {
        // Cleared before each draw so each helper's pixels are judged on their own.
        fxpass::ClearTarget(a);
        draw();
        glGetIntegerv(GL_VIEWPORT, after);
        EXPECT_EQ(std::vector<GLint>(after, after + 4), (std::vector<GLint>{3, 4, 50, 60}));
        // The whole target was drawn: its viewport was the target's.
        std::vector<GLubyte> pixels(4 * 4 * 4);
        ffglex::Scoped2DTextureBinding bind(a.GetTexture());
        // Reads back all 16 texels of target a; a draw that stopped short of the whole target
        // would leave some unwritten.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            EXPECT_EQ(pixels[i], 255);
            // 0.5 in 8 bits is 127.5, which a driver may round to 127 or 128, hence the tolerance
            // of one.
            EXPECT_NEAR(pixels[i + 1], 128, 1);
        }
    }
    scene.Release();
    program.Release();
}

// Create on a target that already exists fails and changes nothing, even with a new size and
// format. After Release, the same object can be created afresh.
TEST_F(GLUtilities, RenderTargetRecreationRules) {
    ffglex::RenderTarget target;
    EXPECT_EQ(target.GetFramebuffer(), 0u);
    ASSERT_TRUE(target.Create(64, 32, GL_RGBA8));
    const GLuint fbo = target.GetFramebuffer();
    const GLuint tex = target.GetTexture();
    EXPECT_NE(fbo, 0u);
    EXPECT_NE(tex, 0u);
    EXPECT_EQ(target.GetWidth(), 64);
    EXPECT_EQ(target.GetHeight(), 32);

    // Refused because the target already exists: size, format, framebuffer and texture must all
    // stay as they were.
    EXPECT_FALSE(target.Create(16, 8, GL_RGBA16F));
    EXPECT_EQ(target.GetWidth(), 64);
    EXPECT_EQ(target.GetHeight(), 32);
    EXPECT_EQ(target.GetInternalFormat(), static_cast<GLenum>(GL_RGBA8));
    EXPECT_EQ(target.GetFramebuffer(), fbo);
    EXPECT_EQ(target.GetTexture(), tex);

    // The reported hardware size equals the requested size: the texture is not padded.
    const FFGLTextureStruct info = target.GetTextureInfo();
    EXPECT_EQ(info.Width, 64u);
    EXPECT_EQ(info.Height, 32u);
    EXPECT_EQ(info.HardwareWidth, 64u);
    EXPECT_EQ(info.HardwareHeight, 32u);
    EXPECT_EQ(info.Handle, tex);

    target.Release();
    EXPECT_EQ(target.GetFramebuffer(), 0u);
    EXPECT_EQ(target.GetTexture(), 0u);
    EXPECT_EQ(target.GetWidth(), 0);
    EXPECT_EQ(target.GetHeight(), 0);
    // Release deletes the framebuffer and the texture, not just the object's copies of their
    // names.
    EXPECT_EQ(glIsFramebuffer(fbo), GL_FALSE);
    EXPECT_EQ(glIsTexture(tex), GL_FALSE);

    ASSERT_TRUE(target.Create(16, 8, GL_RGBA16F));
    EXPECT_EQ(target.GetWidth(), 16);
    EXPECT_EQ(target.GetHeight(), 8);
    target.Release();
}

// A zero or negative width or height is refused and leaves the target empty. A valid size
// afterwards still works.
TEST_F(GLUtilities, RenderTargetRejectsBadSizes) {
    ffglex::RenderTarget target;
    EXPECT_FALSE(target.Create(0, 16, GL_RGBA8));
    EXPECT_FALSE(target.Create(16, 0, GL_RGBA8));
    EXPECT_FALSE(target.Create(-4, 16, GL_RGBA8));
    EXPECT_FALSE(target.Create(16, -1, GL_RGBA8));
    EXPECT_EQ(target.GetFramebuffer(), 0u);
    EXPECT_EQ(target.GetTexture(), 0u);
    EXPECT_EQ(target.GetWidth(), 0);
    EXPECT_EQ(target.GetHeight(), 0);
    ASSERT_TRUE(target.Create(4, 4, GL_RGBA8));
    target.Release();
}

// For each supported format: the texture's internal format, component type, size, linear filtering
// and edge clamping. The framebuffer must be complete with the texture on colour attachment 0.
TEST_F(GLUtilities, RenderTargetFormatsAndParameters) {
    struct Case {
        GLenum format;
        GLint redType;
    };
    const Case cases[] = {{GL_RGBA8, GL_UNSIGNED_NORMALIZED}, {GL_RGBA16F, GL_FLOAT}, {GL_RGBA32F, GL_FLOAT}};
    for (const Case& c : cases) {
        // The trace shows the format's enum number, telling failing cases apart.
        SCOPED_TRACE(c.format);
        ffglex::RenderTarget target;
        ASSERT_TRUE(target.Create(8, 4, c.format));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Bound directly and unbound by hand at the end of the block, since the fixture's context
        // starts with no 2D texture bound.
        glBindTexture(GL_TEXTURE_2D, target.GetTexture());
        GLint value = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &value);
        EXPECT_EQ(value, static_cast<GLint>(c.format));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_TYPE, &value);
        EXPECT_EQ(value, c.redType);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
        EXPECT_EQ(value, 8);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &value);
        EXPECT_EQ(value, 4);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
        EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);

        glBindFramebuffer(GL_FRAMEBUFFER, target.GetFramebuffer());
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // Reads which texture sits on colour attachment 0 of the target's framebuffer.
        GLint attached = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
        EXPECT_EQ(static_cast<GLuint>(attached), target.GetTexture());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        target.Release();
    }
}

// Test builds fill every new target with poison, as a GPU may hand out any bytes: a pass that
// reads a texel it never wrote then shows it. NaN in float formats, 0xFF in 8-bit ones.
TEST_F(GLUtilities, NewRenderTargetsHoldPoisonInTestBuilds) {
#if !defined(FX_GPU_CHECKS)
    // The poison is written only in builds with GPU checks, so other builds have nothing to check.
    GTEST_SKIP() << "a build without FX_GPU_CHECKS";
#endif
    const GLenum eightBit[] = {GL_RGBA8, GL_R8};
    const GLenum floating[] = {GL_RGBA16F, GL_RGBA32F, GL_R16F};
    for (GLenum format : eightBit) {
        SCOPED_TRACE(format);
        ffglex::RenderTarget target;
        ASSERT_TRUE(target.Create(5, 3, format));
        // 5 * 3 texels of four bytes, 60 bytes, starting at 0. A texel read as 0xFF must therefore
        // come from the target.
        std::vector<GLubyte> texels(5 * 3 * 4, 0);
        glBindTexture(GL_TEXTURE_2D, target.GetTexture());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        // Only the red channel is checked, the one channel every listed format has. A read of R8
        // as RGBA fills green, blue and alpha itself.
        for (std::size_t i = 0; i < texels.size(); i += 4)
            EXPECT_EQ(texels[i], 0xFF) << "texel " << i / 4;
    }
    for (GLenum format : floating) {
        SCOPED_TRACE(format);
        ffglex::RenderTarget target;
        ASSERT_TRUE(target.Create(5, 3, format));
        // Starts at 0.0 rather than NaN, so a read that writes nothing fails the check.
        std::vector<GLfloat> texels(5 * 3 * 4, 0.0f);
        glBindTexture(GL_TEXTURE_2D, target.GetTexture());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        for (std::size_t i = 0; i < texels.size(); i += 4)
            EXPECT_TRUE(std::isnan(texels[i])) << "texel " << i / 4 << ": " << texels[i];
    }
}

// Test builds check before every draw of the framework's helpers that no texture the program
// samples is attached to the framebuffer drawn into (undefined on a GPU, forgiven by llvmpipe),
// and report one as a debug message of type error, which fails a test unless it expects it.
TEST_F(GLUtilities, ADrawSamplingATextureAttachedToItsFramebufferIsReported) {
#if !defined(FX_GPU_CHECKS)
    // The feedback check runs only in builds with GPU checks.
    GTEST_SKIP() << "a build without FX_GPU_CHECKS";
#endif
    // Samples src and writes it to outputs 0 and 1. unread is never sampled, so a texture bound
    // for it cannot form a loop.
    const std::string fragment = UniqueFragment(R"(#version 410 core
in vec2 uv;
uniform sampler2D src;
uniform sampler2D unread;  // optimised away: not sampled
layout( location = 0 ) out vec4 first;
layout( location = 1 ) out vec4 second;
void main() { first = texture( src, uv ); second = first; }
)");
    // src reads unit 3, so that a report names the unit the sampler reads rather than its name's.
    struct Samplers {
        // src on unit 3 while unread takes unit 1. A report must name the unit the sampler
        // actually reads.
        void Resolve(ffglex::UniformResolver& r) {
            r.Sampler("src", 3);
            // Optional, since the linker may drop the unread sampler.
            r.OptionalSampler("unread", 1);
        }
    };
    ffglex::ShaderProgram program;
    ASSERT_TRUE(fxpass::CompileWithHandles<Samplers>(program, fragment.c_str(), ""));
    PassScene scene;
    ASSERT_TRUE(scene.Create());
    ffglex::ScreenQuad& quad = scene.quad;
    fxpass::PassFramebuffer& both = scene.both;
    ffglex::RenderTarget &a = scene.a, &b = scene.b;
    const auto none = [](ffglex::ShaderProgram&) {};

    struct Case {
        const char* draw;
        std::function<void()> run;
        const char* reported;  // part of the message, or nullptr for none
    };
    // Each case pairs a draw with the text its report must contain, or nullptr when no report may
    // come. The last two draw into b, so a texture only sampled, or bound to the unread sampler,
    // forms no loop.
    const Case cases[] = {
        {"into a, sampling a", [&] { fxpass::DrawPass(program, a, quad, {{3, a.GetTexture()}}, none); },
         "colour attachment 0"},
        {"into b and a, sampling a",
         [&] { fxpass::DrawIntoTwo(both, b, a, program, quad, {{3, a.GetTexture()}}, none); },
         "sampler src (unit 3)"},
        {"into b, sampling a", [&] { fxpass::DrawPass(program, b, quad, {{3, a.GetTexture()}}, none); }, nullptr},
        {"into b, a on the unread sampler",
         [&] { fxpass::DrawPass(program, b, quad, {{3, a.GetTexture()}, {1, b.GetTexture()}}, none); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        // A new collector per case, so each case's messages are counted alone.
        hostkit::ExpectedGLErrors expected;
        c.run();
        if (c.reported) {
            // Exactly one report per offending draw.
            ASSERT_EQ(expected.Messages().size(), 1u);
            EXPECT_TRUE(expected.Saw("feedback loop")) << expected.Messages()[0];
            EXPECT_TRUE(expected.Saw(c.reported)) << expected.Messages()[0];
        } else {
            EXPECT_TRUE(expected.Messages().empty()) << expected.Messages()[0];
        }
    }
    program.Release();
    scene.Release();
}

// A host with different draw and read framebuffers bound. Create must put both back and leave no
// 2D texture bound.
TEST_F(GLUtilities, RenderTargetCreateRestoresHostBindings) {
    GLuint host[2] = {};
    glGenFramebuffers(2, host);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host[0]);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, host[1]);
    ffglex::RenderTarget target;
    ASSERT_TRUE(target.Create(8, 8, GL_RGBA8));
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(host[0]));
    EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(host[1]));
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
    target.Release();
    // Unbinds both draw and read before deleting them.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, host);
}

// While a pixel unpack buffer is bound, a texture upload reads from that buffer. A 64 x 64 RGBA32F
// texture needs 64 * 64 * 16 = 65536 bytes, far beyond the buffer's 16, so Create must allocate
// with no buffer bound and then put the host's buffer back.
TEST_F(GLUtilities, RenderTargetIgnoresAHostsPixelUnpackBuffer) {
    // Too small to be read as the target's pixels: allocation must not take its data from it.
    GLuint hostBuffer = 0;
    glGenBuffers(1, &hostBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, hostBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STREAM_DRAW);
    ffglex::RenderTarget target;
    EXPECT_TRUE(target.Create(64, 64, GL_RGBA32F));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The host's buffer is bound again after Create.
    EXPECT_EQ(GetInt(GL_PIXEL_UNPACK_BUFFER_BINDING), static_cast<GLint>(hostBuffer));
    target.Release();
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &hostBuffer);
}

// The binding sets both draw and read to the given framebuffer. Revert puts back the separate
// earlier bindings, and Unbind leaves 0 on both.
TEST_F(GLUtilities, ScopedFramebufferBindingModes) {
    GLuint fbo[3] = {};
    glGenFramebuffers(3, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo[0]);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo[1]);
    {
        // Both targets take fbo[2], even though the host had different ones bound before.
        ffglex::ScopedFramebufferBinding bind(fbo[2], ffglex::ScopedFramebufferBinding::Revert);
        EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo[2]));
        EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo[2]));
    }
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo[0]));
    EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo[1]));
    {
        ffglex::ScopedFramebufferBinding bind(fbo[2], ffglex::ScopedFramebufferBinding::Unbind);
        EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo[2]));
        EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo[2]));
    }
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING), 0);
    {
        // Reverts to what was bound before. That is 0 here, left by the Unbind block, so the
        // checks below still expect 0.
        ffglex::ScopedFramebufferBinding bind(fbo[1]);  // revert is the default
    }
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING), 0);
    glDeleteFramebuffers(3, fbo);
}

TEST_F(GLUtilities, ScopedTextureProgramAndUnit) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    {
        // Selects unit 5 for the block; the texture bindings below apply to that unit.
        ffglex::ScopedActiveTexture unit(5);
        EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + 5);
        {
            ffglex::Scoped2DTextureBinding bind(tex);
            EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(tex));
        }
        // Restores unit 5's earlier binding, which was none.
        EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
        {
            ffglex::ScopedTextureBinding bind(GL_TEXTURE_2D, tex);
            EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(tex));
        }
        EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
    }
    // The active unit goes back to the one the fresh context started with.
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    glDeleteTextures(1, &tex);

    const std::string fragment = UniqueFragment(kFragment);
    ffglex::ShaderProgram p;
    ASSERT_TRUE(p.Compile(kVertex, nullptr, fragment.c_str()));
    {
        ffglex::ScopedProgramBinding bind(p.GetGLID());
        EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), static_cast<GLint>(p.GetGLID()));
    }
    // The earlier program, none in a fresh context, is current again.
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), 0);
    p.Release();
}

// The quad is two triangles of six vertices, each two uv floats then three position floats, in one
// buffer. Create leaves no vertex array or buffer bound.
TEST_F(GLUtilities, ScreenQuadLayout) {
    ffglex::ScreenQuad quad;
    ASSERT_TRUE(quad.Create());
    ASSERT_NE(quad.GetVertexArray(), 0u);
    ASSERT_NE(quad.GetVertexBuffer(), 0u);
    EXPECT_EQ(GetInt(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(GetInt(GL_ARRAY_BUFFER_BINDING), 0);

    glBindBuffer(GL_ARRAY_BUFFER, quad.GetVertexBuffer());
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // 120 bytes is 30 floats: 6 vertices of 5.
    EXPECT_EQ(size, 120);
    float data[30] = {};
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof data, data);
    // Vertices in order: uv (0,1) at (-1,1), uv (1,1) at (1,1), uv (0,0) at (-1,-1). Then uv (0,0)
    // at (-1,-1), uv (1,1) at (1,1), uv (1,0) at (1,-1). Each uv is (position + 1) / 2.
    const float expected[30] = {0, 1, -1, 1, 0, 1, 1, 1, 1, 0, 0, 0, -1, -1, 0,
                                0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, 0, 1, -1, 0};
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(data[i], expected[i]) << "float " << i;
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    glBindVertexArray(quad.GetVertexArray());
    struct Attribute {
        GLuint index;
        GLint size;
        GLintptr offset;
    };
    // Position is attribute 0, three floats at byte 8 after the two uv floats. The uv is attribute
    // 1, two floats at byte 0. The 20-byte stride is five floats.
    for (const Attribute& a : {Attribute{0, 3, 8}, Attribute{1, 2, 0}}) {
        SCOPED_TRACE(a.index);
        GLint v = 0;
        glGetVertexAttribiv(a.index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &v);
        EXPECT_EQ(v, GL_TRUE);
        glGetVertexAttribiv(a.index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &v);
        EXPECT_EQ(v, a.size);
        glGetVertexAttribiv(a.index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &v);
        EXPECT_EQ(v, 20);
        glGetVertexAttribiv(a.index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &v);
        EXPECT_EQ(v, GL_FLOAT);
        glGetVertexAttribiv(a.index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &v);
        EXPECT_EQ(v, GL_FALSE);
        glGetVertexAttribiv(a.index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &v);
        EXPECT_EQ(static_cast<GLuint>(v), quad.GetVertexBuffer());
        void* pointer = nullptr;
        glGetVertexAttribPointerv(a.index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        // With a buffer bound, the attribute "pointer" is its byte offset into that buffer.
        EXPECT_EQ(reinterpret_cast<GLintptr>(pointer), a.offset);
    }
    glBindVertexArray(0);

    quad.Release();
    EXPECT_EQ(quad.GetVertexArray(), 0u);
    EXPECT_EQ(quad.GetVertexBuffer(), 0u);
    quad.Draw();  // nothing to draw: no call, no error
    // A second Release of an empty quad must not fail.
    quad.Release();
}

// Draws uv as colour into a 64 x 64 float target. Every pixel must be covered, and each must hold
// the uv of its own centre.
TEST_F(GLUtilities, ScreenQuadCoversViewportWithUV) {
    const int size = 64;
    ffglex::RenderTarget target;
    ASSERT_TRUE(target.Create(size, size, GL_RGBA32F));
    ffglex::ScreenQuad quad;
    ASSERT_TRUE(quad.Create());
    const std::string fragment = UniqueFragment(kUvFragment);
    ffglex::ShaderProgram p;
    ASSERT_TRUE(p.Compile(kVertex, nullptr, fragment.c_str()));

    std::vector<float> pixels(static_cast<size_t>(size * size * 4), -1.0f);
    {
        ffglex::ScopedFramebufferBinding bind(target.GetFramebuffer());
        glViewport(0, 0, size, size);
        // Cleared to blue with zero alpha, so any pixel the quad misses keeps b = 1 and a = 0.
        // Drawn ones get b = 0 and a = 1.
        glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        {
            ffglex::ScopedProgramBinding program(p.GetGLID());
            quad.Draw();
        }
        // Draw leaves no vertex array bound.
        EXPECT_EQ(GetInt(GL_VERTEX_ARRAY_BINDING), 0);
        glReadPixels(0, 0, size, size, GL_RGBA, GL_FLOAT, pixels.data());
    }
    // One pixel's width plus slack: 1/64 + 0.001 is about 0.0166.
    const float tolerance = 1.0f / size + 1e-3f;
    int uncovered = 0;
    float worst = 0.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float* px = &pixels[static_cast<size_t>((y * size + x) * 4)];
            if (px[3] != 1.0f || px[2] != 0.0f)
                ++uncovered;
            // The expected uv at a pixel centre is (x + 0.5) / size. Pixel 0 expects 0.5 / 64,
            // about 0.0078.
            worst = std::max(worst, std::fabs(px[0] - (x + 0.5f) / size));
            worst = std::max(worst, std::fabs(px[1] - (y + 0.5f) / size));
        }
    }
    EXPECT_EQ(uncovered, 0) << "the quad covers every pixel of the viewport";
    EXPECT_LE(worst, tolerance) << "uv follows the pixel centres";
    const float* bottomLeft = &pixels[0];
    const float* topRight = &pixels[static_cast<size_t>(((size - 1) * size + size - 1) * 4)];
    // Corner centres lie 0.0078 inside the edge, within the tolerance of 0 and 1.
    EXPECT_NEAR(bottomLeft[0], 0.0f, tolerance);
    EXPECT_NEAR(bottomLeft[1], 0.0f, tolerance);
    EXPECT_NEAR(topRight[0], 1.0f, tolerance);
    EXPECT_NEAR(topRight[1], 1.0f, tolerance);

    p.Release();
    quad.Release();
    target.Release();
}

// An object destroyed without Release still gives back its user count. The program stays for
// keeper, and keeper's release then deletes it.
TEST_F(GLUtilities, DestroyedWhileHoldingDoesNotPinTheEntry) {
    const std::string fragment = UniqueFragment(kFragment);
    ffglex::ShaderProgram keeper;
    ASSERT_TRUE(keeper.Compile(kVertex, nullptr, fragment.c_str()));
    {
        ffglex::ShaderProgram careless;
        ASSERT_TRUE(careless.Compile(kVertex, nullptr, fragment.c_str()));
        auto entries = ffglex::ProgramCacheLookup(kVertex, nullptr, fragment.c_str());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].users, 2);
    }  // destroyed without Release(): gives its count back, makes no OpenGL call
    auto entries = ffglex::ProgramCacheLookup(kVertex, nullptr, fragment.c_str());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].users, 1);
    const GLuint name = keeper.GetGLID();
    EXPECT_EQ(glIsProgram(name), GL_TRUE);
    keeper.Release();
    EXPECT_EQ(glIsProgram(name), GL_FALSE);
    EXPECT_TRUE(ffglex::ProgramCacheLookup(kVertex, nullptr, fragment.c_str()).empty());
}

// A buffer copy of a target holds its texels row by row, at the target's precision and beyond
// 0..1, for both formats the field passes copy; a pass reads them back through texelNearIn with
// the edge clamped as texelNear clamps. The copy leaves the bindings it used as they were.
TEST_F(GLUtilities, TexelBufferHoldsTheTargetsTexelsRowByRow) {
    // Values run from -4.5 at (0,0,0) to 405.25 at (6,4,3), far outside 0..1 and all different, so
    // a misplaced texel shows.
    constexpr GLint kWidth = 7, kHeight = 5;
    const auto texelValue = [](int x, int y, int c) { return (x - 3) * 1.5f + 100.0f * y + 0.25f * c; };
    std::vector<float> texels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c)
                texels.push_back(texelValue(x, y, c));
    // Reads the texel one column right and one row down of each pixel, with the edge clamped, as
    // the expected value below computes.
    const std::string fragment = UniqueFragment(R"(#version 410 core
uniform samplerBuffer texels;
uniform ivec2 size;
out vec4 fragColor;
void main() { fragColor = texelNearIn( texels, size, ivec2( 1, -1 ) ); }
)");
    ffglex::ShaderProgram program;
    ASSERT_TRUE(fxpass::CompileFramework(program, fragment.c_str()));
    ffglex::ScreenQuad quad;
    ASSERT_TRUE(quad.Create());
    // Kept bound across the copy to show that CopyFrom puts the host's pack buffer back.
    GLuint hostPackBuffer = 0;
    glGenBuffers(1, &hostPackBuffer);

    for (const GLenum format : {GL_RGBA16F, GL_RGBA32F}) {
        SCOPED_TRACE(format == GL_RGBA16F ? "RGBA16F" : "RGBA32F");
        ffglex::RenderTarget source, result;
        ASSERT_TRUE(source.Create(kWidth, kHeight, format));
        // The result is always 32-bit float, so the read-back is exact whatever the source format.
        ASSERT_TRUE(result.Create(kWidth, kHeight, GL_RGBA32F));
        {
            ffglex::Scoped2DTextureBinding bind(source.GetTexture());
            // Float data is uploaded into both formats; RGBA16F stores it converted to half
            // floats.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, texels.data());
        }
        ffglex::TexelBuffer copy;
        // The first Ensure makes the buffer. A second one with the same size and format keeps it.
        EXPECT_EQ(copy.Ensure(kWidth, kHeight, format), ffglex::Ensured::Created);
        EXPECT_EQ(copy.Ensure(kWidth, kHeight, format), ffglex::Ensured::Kept);
        // Host bindings set just before the copy, so the two checks after it show CopyFrom
        // restored them.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, hostPackBuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, result.GetFramebuffer());
        copy.CopyFrom(source);
        EXPECT_EQ(GetInt(GL_PIXEL_PACK_BUFFER_BINDING), static_cast<GLint>(hostPackBuffer));
        EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(result.GetFramebuffer()));
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        // Cleared so the draw below starts from no host bindings.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        // Binds the copy as a buffer texture on unit 0. The setter points the texels sampler at
        // unit 0 and passes the size.
        fxpass::DrawPass(program, result, quad, {{0, copy.GetTexture(), GL_TEXTURE_BUFFER}},
                         [](ffglex::ShaderProgram& p) {
                             glUniform1i(glGetUniformLocation(p.GetGLID(), "texels"), 0);
                             glUniform2i(glGetUniformLocation(p.GetGLID(), "size"), kWidth, kHeight);
                         });
        std::vector<float> read(texels.size());
        {
            ffglex::Scoped2DTextureBinding bind(result.GetTexture());
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, read.data());
        }
        // Every value above is a whole multiple of 1/4 below 512: exact in half floats too.
        int mismatches = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c) {
                    // For example, pixel (6,0) clamps to (6,0) and expects 4.5 + 0.25c; pixel
                    // (2,3) reads (3,2) and expects 200 + 0.25c.
                    const float want = texelValue(std::min(x + 1, kWidth - 1), std::max(y - 1, 0), c);
                    const float got = read[(static_cast<std::size_t>(y) * kWidth + x) * 4 + c];
                    // Every mismatch is counted, but only the first four are reported.
                    if (got != want && ++mismatches < 5)
                        ADD_FAILURE() << "texel " << x << "," << y << " channel " << c << ": " << got << " vs "
                                      << want;
                }
        EXPECT_EQ(mismatches, 0);
        copy.Release();
        // Release leaves no buffer behind.
        EXPECT_FALSE(copy.Exists());
        source.Release();
        result.Release();
    }
    ffglex::TexelBuffer refused;
    // Only RGBA16F and RGBA32F are accepted, and a zero width is refused. A refused Ensure creates
    // nothing.
    EXPECT_EQ(refused.Ensure(kWidth, kHeight, GL_RGBA8), ffglex::Ensured::Failed);
    EXPECT_EQ(refused.Ensure(0, kHeight, GL_RGBA32F), ffglex::Ensured::Failed);
    EXPECT_FALSE(refused.Exists());
    glDeleteBuffers(1, &hostPackBuffer);
    quad.Release();
    program.Release();
}
