// What a careless or hostile host does to the framework: a frame of NaN and infinity from a
// float pipeline (in process, where the framework's insides are in reach), and OpenGL state
// left on by the host around every call (through plugMain, with the product).
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/TestHost.h"
#include "tests/PixelChecks.h"
#include "tools/hostkit/GLObjectCensus.h"
#include "tools/hostkit/Host.h"

namespace {

// An effect whose memories the test reads back.
class MemoryView : public testhost::TestEffect {
public:
    MemoryView() : TestEffect("void main() { fragColor = srcPM( i_uv / maxUV ); }\n") {}
    // Every float memory of the fields and the physics, both copies, that the frames write: a
    // full-frame field is finished by the mask pass, so the blur's intermediate is left as made.
    std::vector<const ffglex::RenderTarget*> FloatMemories(bool fullFrame) const {
        const FieldStage& fields = Fields();
        std::vector<const ffglex::RenderTarget*> memories = {&fields.Raw()};
        for (const TargetPair* pair : {&fields.FieldPair(), &fields.MotionPair(), &fields.BodyPair(), &fields.SpringPair()})
            for (const ffglex::RenderTarget& target : pair->targets)
                memories.push_back(&target);
        if (!fullFrame)
            memories.push_back(&fields.Blur());
        return memories;
    }
    std::vector<vyrfx::DebrisPiece> Pieces() const { return Debris().ReadPieces(); }
};

// A float input: an opaque body across the middle half on a clear background; the bad one
// has NaN and infinities over the body.
GLuint FloatInput(GLsizei width, GLsizei height, bool bad) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> texels(4 * width * height, 0.0f);
    for (GLsizei y = 0; y < height; ++y)
        for (GLsizei x = width / 4; x < 3 * width / 4; ++x) {
            float* t = &texels[4 * (y * width + x)];
            for (int c = 0; c < 4; ++c)
                t[c] = !bad ? (c == 3 ? 1.0f : 0.5f) : ((x + y + c) % 3 == 0 ? nan : ((x + c) % 2 ? inf : -inf));
        }
    GLuint texture = 0;
    hostkit::ScopedGLState keep;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return texture;
}

int NonFinite(const std::vector<float>& values) {
    int count = 0;
    for (float v : values)
        count += !std::isfinite(v);
    return count;
}

// Non-finite values are replaced where they enter a memory: after a bad frame no field,
// motion, physics or debris memory holds a NaN or an infinity, so none can live on.
TEST(HostileHostGLTest, ABadFrameLeavesNoNonFiniteValueInAnyMemory) {
    constexpr GLsizei width = 96, height = 24;
    testhost::Bench bench;
    ASSERT_TRUE(bench.Start(width, height, hostkit::Picture(width, height)));
    const GLuint clean = FloatInput(width, height, false), bad = FloatInput(width, height, true);
    // Full frame without the reveal: the fields read the host's input itself. Person with the
    // reveal: the stabiliser and the reveal read it first.
    for (const float person : {0.0f, 1.0f}) {
        SCOPED_TRACE(person > 0.5f ? "person, reveal" : "full frame");
        MemoryView effect;
        effect.Set("Scope", person);
        effect.Set("Motion_Mode", person);
        effect.Set("Material", 2.0f);
        effect.Set("Debris", 1.0f);
        const FFGLViewportStruct viewport{0, 0, width, height};
        ASSERT_EQ(bench.Init(effect, viewport), FF_SUCCESS);
        const GLint glViewport[4] = {0, 0, width, height};
        for (int frame = 0; frame < 6; ++frame) {
            bench.inputInfo = {width, height, width, height, frame == 3 ? bad : clean};
            ASSERT_EQ(bench.Frame(effect, glViewport, 2.0 + frame / 30.0), FF_SUCCESS);
            // The first frame writes one target of each pair; the other holds what the GPU gave.
            int memory = 0;
            for (const ffglex::RenderTarget* target : effect.FloatMemories(person < 0.5f)) {
                if (frame > 0) {
                    EXPECT_EQ(NonFinite(testhost::ReadTexels(*target)), 0) << "frame " << frame << ", memory " << memory;
                }
                ++memory;
            }
            std::vector<float> pieces;
            for (const vyrfx::DebrisPiece& p : effect.Pieces())
                pieces.insert(pieces.end(), &p.x, &p.x + 16);
            ASSERT_FALSE(pieces.empty());
            EXPECT_EQ(NonFinite(pieces), 0) << "frame " << frame << ", debris";
        }
        effect.DeInitGL();
    }
    glDeleteTextures(1, &clean);
    glDeleteTextures(1, &bad);
    EXPECT_EQ(hostkit::TakeGLErrors(), "");
}

// ---------------------------------------------------------------- state a host leaves on

// The plug-in reads FX_DEMO_CLOCK once, at its first frame in the process: its clock then
// follows the host's time, so runs with the same times give the same pictures.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "", 1) == 0;

// Product parameter numbers.
constexpr FFUInt32 kDebris = 12, kMaterial = 15, kScope = 18, kRenderScale = 21;

// The product driven by one host: a second instance stays alive all along so programs stay
// compiled; each run is a fresh instance fed a box sliding right.
class LeftoverStateHost : public testhost::PluginHost {
public:
    static constexpr std::uint32_t kWidth = 96, kHeight = 16;

    LeftoverStateHost() : PluginHost(testhost::FilmPlugin()) { KeepProgramsCompiled(kWidth, kHeight); }

    // Five frames; the host leaves `leave` on during each of the first four calls (`undo` ends it
    // after each, before the host reads its output back); the pictures of all five, the fifth
    // drawn in a clean state.
    std::vector<hostkit::Picture> Run(const std::map<FFUInt32, float>& settings, const std::function<void()>& leave,
                                      const std::function<void()>& undo) {
        hostkit::Host& host = Host();
        EXPECT_TRUE(host.Instantiate(kWidth, kHeight)) << host.Error();
        for (const auto& [index, value] : settings)
            host.SetParameter(index, value);
        std::vector<hostkit::Picture> outputs;
        for (std::uint32_t frame = 0; frame < 5; ++frame) {
            host.SetLeftoverState(frame < 4 ? leave : nullptr);
            hostkit::Picture picture(kWidth, kHeight);
            for (std::uint32_t y = 2; y < kHeight - 2; ++y)
                for (std::uint32_t x = 20u + 3u * frame; x < 50u + 3u * frame; ++x)
                    picture.Set(x, y, {static_cast<std::uint8_t>(60 + 2 * x), 120, 200, 255});
            EXPECT_TRUE(host.SetTime(4.0 + frame / 30.0));
            EXPECT_TRUE(host.ProcessFrame(picture)) << host.Error();
            // The host's own uploads and read-backs go with its own state.
            if (frame < 4 && undo) {
                hostkit::ScopedGLState keep;
                undo();
            }
            outputs.push_back(host.ReadOutput());
        }
        EXPECT_TRUE(host.Deinstantiate()) << host.Error();
        return outputs;
    }
};

// What a piece of state a host leaves set may change.
enum class Reach {
    // How the host composites into its own framebuffer: it applies to the plug-in's write there,
    // never to the framework's passes, so once it is gone the pictures are as without it.
    Output,
    // Nothing the plug-in draws: every picture is as without it.
    Nothing,
};

struct Leftover {
    const char* what;
    Reach reach;
    std::function<void()> leave;
    std::function<void()> undo;
};

int Differing(const hostkit::Picture& a, const hostkit::Picture& b) {
    int differing = 0;
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x)
            differing += !pixels::Near(a.At(x, y), b.At(x, y), 1);
    return differing;
}

constexpr GLuint kDrawBuffers = 8;
constexpr GLenum kClipDistances = 8;  // the least a context has

void EveryDrawBufferButTheFirst(void (*set)(GLuint)) {
    for (GLuint i = 1; i < kDrawBuffers; ++i)
        set(i);
}

void EveryClipDistance(void (*set)(GLenum)) {
    for (GLenum i = 0; i < kClipDistances; ++i)
        set(GL_CLIP_DISTANCE0 + i);
}

// A host's own transform feedback: a program capturing each vertex's number, a buffer for
// kCapacity captured vertices and a transform feedback object holding it. The host begins
// capturing triangles before a call and, after it, captures one triangle of its own and ends:
// its buffer then holds that triangle at the start and nothing else, so transform feedback was
// still on, not paused, and captured nothing of the plug-in's.
class HostTransformFeedback {
public:
    static constexpr int kCapacity = 32;
    static constexpr float kUnwritten = -1.0f;

    HostTransformFeedback() {
        const char* vertex = "#version 410 core\n"
                             "out vec4 captured;\n"
                             "void main() {\n"
                             "    captured = vec4(float(gl_VertexID), 7.0, 7.0, 7.0);\n"
                             "    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n"
                             "}\n";
        const char* fragment = "#version 410 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
        const GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
        glShaderSource(shaders[0], 1, &vertex, nullptr);
        glShaderSource(shaders[1], 1, &fragment, nullptr);
        program = glCreateProgram();
        for (GLuint shader : shaders) {
            glCompileShader(shader);
            glAttachShader(program, shader);
        }
        const char* varying = "captured";
        glTransformFeedbackVaryings(program, 1, &varying, GL_INTERLEAVED_ATTRIBS);
        glLinkProgram(program);
        for (GLuint shader : shaders)
            glDeleteShader(shader);
        glGenBuffers(1, &buffer);
        glGenTransformFeedbacks(1, &feedback);
        glGenVertexArrays(1, &vertexArray);
        hostkit::ScopedGLState keep;
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, feedback);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
        glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, kCapacity * 4 * sizeof(float), nullptr, GL_DYNAMIC_COPY);
        glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    }
    ~HostTransformFeedback() {
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteTransformFeedbacks(1, &feedback);
        glDeleteBuffers(1, &buffer);
        glDeleteProgram(program);
    }
    HostTransformFeedback(const HostTransformFeedback&) = delete;
    HostTransformFeedback& operator=(const HostTransformFeedback&) = delete;

    bool Linked() const {
        GLint status = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        return status == GL_TRUE;
    }

    // Empties the buffer and begins capturing triangles with the host's program current
    // (paused at once when asked).
    void Begin(bool paused) const {
        const std::vector<float> unwritten(kCapacity * 4, kUnwritten);
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
        glBufferSubData(GL_COPY_WRITE_BUFFER, 0, kCapacity * 4 * sizeof(float), unwritten.data());
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        glUseProgram(program);
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, feedback);
        glBeginTransformFeedback(GL_TRIANGLES);
        if (paused)
            glPauseTransformFeedback();
    }

    // Resumes if it paused, captures one triangle of its own (nothing rasterized), ends, and
    // checks what the buffer holds.
    void CaptureAndEnd(bool paused) const {
        if (paused)
            glResumeTransformFeedback();
        glBindVertexArray(vertexArray);
        glEnable(GL_RASTERIZER_DISCARD);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisable(GL_RASTERIZER_DISCARD);
        glEndTransformFeedback();
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
        std::vector<float> captured(kCapacity * 4, 0.0f);
        glBindBuffer(GL_COPY_READ_BUFFER, buffer);
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, kCapacity * 4 * sizeof(float), captured.data());
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        for (int v = 0; v < kCapacity; ++v) {
            const float* c = &captured[4 * v];
            const bool hosts = v < 3;
            EXPECT_TRUE(hosts ? c[0] == static_cast<float>(v) && c[1] == 7.0f && c[2] == 7.0f && c[3] == 7.0f
                              : c[0] == kUnwritten && c[1] == kUnwritten && c[2] == kUnwritten && c[3] == kUnwritten)
                << "captured vertex " << v << ": " << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
        }
    }

private:
    GLuint program = 0, buffer = 0, feedback = 0, vertexArray = 0;
};

// The OpenGL 4.1 core state a host can leave set, table by table (per-fragment operations,
// rasterization, vertex processing, transform feedback, textures, pixel storage), each item left
// on during the calls. The host's compositing state applies to the plug-in's output only;
// everything else changes no picture at all. After every call the host's state is as it set it
// (the host kit's check of every plugMain call).
TEST(HostileHostGLTest, StateTheHostLeavesOnDoesNotReachTheFrameworksPasses) {
    ASSERT_TRUE(kDemoClock);
    LeftoverStateHost shows;
    ASSERT_TRUE(shows.Ready()) << shows.Error();
    GLuint sampler = 0, buffer = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    glGenBuffers(1, &buffer);
    const HostTransformFeedback feedback;
    ASSERT_TRUE(feedback.Linked());
    GLuint bufferTexture = 0;
    glGenTextures(1, &bufferTexture);
    {
        hostkit::ScopedGLState keep;
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, 1 << 16, nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glBindTexture(GL_TEXTURE_BUFFER, bufferTexture);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffer);
        glBindTexture(GL_TEXTURE_BUFFER, 0);
    }
    // The host's textures of a kind the framework binds as well, on every unit.
    const auto bindEveryUnit = [](GLenum target, GLuint texture) {
        for (GLuint unit = 0; unit < 16; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(target, texture);
        }
        glActiveTexture(GL_TEXTURE0);
    };
    const std::vector<Leftover> leftovers = {
        // Per-fragment operations on the host's framebuffer.
        {"blending", Reach::Output, [] { glEnable(GL_BLEND); glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); },
         [] { glDisable(GL_BLEND); glBlendFunc(GL_ONE, GL_ZERO); }},
        {"scissor box", Reach::Output, [] { glEnable(GL_SCISSOR_TEST); glScissor(4, 2, 20, 8); },
         [] { glDisable(GL_SCISSOR_TEST); glScissor(0, 0, LeftoverStateHost::kWidth, LeftoverStateHost::kHeight); }},
        {"depth test", Reach::Output, [] { glEnable(GL_DEPTH_TEST); glDepthFunc(GL_NEVER); glDepthMask(GL_FALSE); },
         [] { glDisable(GL_DEPTH_TEST); glDepthFunc(GL_LESS); glDepthMask(GL_TRUE); }},
        {"stencil test", Reach::Output, [] { glEnable(GL_STENCIL_TEST); glStencilFunc(GL_NEVER, 1, 0xFF); },
         [] { glDisable(GL_STENCIL_TEST); glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFF); }},
        {"colour mask", Reach::Output, [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); },
         [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        {"logic op", Reach::Output, [] { glEnable(GL_COLOR_LOGIC_OP); glLogicOp(GL_INVERT); },
         [] { glDisable(GL_COLOR_LOGIC_OP); glLogicOp(GL_COPY); }},
        {"sRGB writes", Reach::Output, [] { glEnable(GL_FRAMEBUFFER_SRGB); }, [] { glDisable(GL_FRAMEBUFFER_SRGB); }},
        // Per draw buffer: the framework's passes write up to five at once; the host's output is buffer 0.
        {"blending of draw buffers 1 to 7", Reach::Nothing,
         [] { EveryDrawBufferButTheFirst([](GLuint i) { glEnablei(GL_BLEND, i); glBlendFunci(i, GL_ONE, GL_ONE); }); },
         [] { EveryDrawBufferButTheFirst([](GLuint i) { glDisablei(GL_BLEND, i); glBlendFunci(i, GL_ONE, GL_ZERO); }); }},
        {"colour masks of draw buffers 1 to 7", Reach::Nothing,
         [] { EveryDrawBufferButTheFirst([](GLuint i) { glColorMaski(i, GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE); }); },
         [] { EveryDrawBufferButTheFirst([](GLuint i) { glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }); }},
        // Rasterization.
        {"face culling", Reach::Nothing, [] { glEnable(GL_CULL_FACE); glCullFace(GL_FRONT_AND_BACK); },
         [] { glDisable(GL_CULL_FACE); glCullFace(GL_BACK); }},
        {"clockwise front faces, culled", Reach::Nothing,
         [] { glEnable(GL_CULL_FACE); glFrontFace(GL_CW); glCullFace(GL_FRONT); },
         [] { glDisable(GL_CULL_FACE); glFrontFace(GL_CCW); glCullFace(GL_BACK); }},
        {"rasterizer discard", Reach::Nothing, [] { glEnable(GL_RASTERIZER_DISCARD); },
         [] { glDisable(GL_RASTERIZER_DISCARD); }},
        {"polygon mode lines", Reach::Nothing, [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
         [] { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }},
        {"polygon mode points", Reach::Nothing, [] { glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); glPointSize(3.0f); },
         [] { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); glPointSize(1.0f); }},
        {"polygon smoothing", Reach::Nothing, [] { glEnable(GL_POLYGON_SMOOTH); }, [] { glDisable(GL_POLYGON_SMOOTH); }},
        {"polygon offset and depth clamp", Reach::Nothing,
         [] { glEnable(GL_POLYGON_OFFSET_FILL); glPolygonOffset(4.0f, 1e4f); glEnable(GL_DEPTH_CLAMP); },
         [] { glDisable(GL_POLYGON_OFFSET_FILL); glPolygonOffset(0.0f, 0.0f); glDisable(GL_DEPTH_CLAMP); }},
        {"multisample coverage", Reach::Nothing,
         [] {
             glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE), glEnable(GL_SAMPLE_ALPHA_TO_ONE), glEnable(GL_SAMPLE_COVERAGE);
             glSampleCoverage(0.0f, GL_FALSE), glEnable(GL_SAMPLE_MASK), glSampleMaski(0, 0u);
             glEnable(GL_SAMPLE_SHADING), glMinSampleShading(1.0f), glDisable(GL_MULTISAMPLE);
         },
         [] {
             glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE), glDisable(GL_SAMPLE_ALPHA_TO_ONE), glDisable(GL_SAMPLE_COVERAGE);
             glSampleCoverage(1.0f, GL_FALSE), glDisable(GL_SAMPLE_MASK), glSampleMaski(0, ~0u);
             glDisable(GL_SAMPLE_SHADING), glMinSampleShading(0.0f), glEnable(GL_MULTISAMPLE);
         }},
        // Vertex processing.
        {"clip distances", Reach::Nothing, [] { EveryClipDistance(glEnable); },
         [] { EveryClipDistance(glDisable); }},
        {"first vertex convention", Reach::Nothing, [] { glProvokingVertex(GL_FIRST_VERTEX_CONVENTION); },
         [] { glProvokingVertex(GL_LAST_VERTEX_CONVENTION); }},
        {"primitive restart and program point size", Reach::Nothing,
         [] { glEnable(GL_PRIMITIVE_RESTART); glPrimitiveRestartIndex(0); glEnable(GL_PROGRAM_POINT_SIZE); },
         [] { glDisable(GL_PRIMITIVE_RESTART); glPrimitiveRestartIndex(0); glDisable(GL_PROGRAM_POINT_SIZE); }},
        // Transform feedback of the host's own, capturing or paused.
        {"transform feedback active", Reach::Nothing, [&feedback] { feedback.Begin(false); },
         [&feedback] { feedback.CaptureAndEnd(false); }},
        {"transform feedback paused", Reach::Nothing, [&feedback] { feedback.Begin(true); },
         [&feedback] { feedback.CaptureAndEnd(true); }},
        // Textures, pixel storage and pixel buffers.
        {"sampler objects", Reach::Nothing,
         [sampler] {
             for (GLuint unit = 0; unit < 16; ++unit)
                 glBindSampler(unit, sampler);
         },
         [] {
             for (GLuint unit = 0; unit < 16; ++unit)
                 glBindSampler(unit, 0);
         }},
        {"buffer textures", Reach::Nothing, [&] { bindEveryUnit(GL_TEXTURE_BUFFER, bufferTexture); },
         [&] { bindEveryUnit(GL_TEXTURE_BUFFER, 0); }},
        {"pixel store and read clamping", Reach::Nothing,
         [] {
             glPixelStorei(GL_UNPACK_ALIGNMENT, 1), glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
             glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3), glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
             glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE), glPixelStorei(GL_PACK_ALIGNMENT, 8);
             glPixelStorei(GL_PACK_ROW_LENGTH, 5), glPixelStorei(GL_PACK_SKIP_PIXELS, 1);
             glPixelStorei(GL_PACK_SWAP_BYTES, GL_TRUE), glClampColor(GL_CLAMP_READ_COLOR, GL_TRUE);
         },
         [] {
             glPixelStorei(GL_UNPACK_ALIGNMENT, 4), glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
             glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0), glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
             glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE), glPixelStorei(GL_PACK_ALIGNMENT, 4);
             glPixelStorei(GL_PACK_ROW_LENGTH, 0), glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
             glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE), glClampColor(GL_CLAMP_READ_COLOR, GL_FIXED_ONLY);
         }},
        {"pixel buffers", Reach::Nothing,
         [buffer] { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer); glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer); },
         [] { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0); glBindBuffer(GL_PIXEL_PACK_BUFFER, 0); }},
    };
    struct Route {
        const char* what;
        std::map<FFUInt32, float> settings;
    };
    const Route routes[] = {{"direct", {{kRenderScale, 1.0f}}},
                            {"scaled", {{kRenderScale, 3.0f}}},
                            {"debris", {{kDebris, 1.0f}, {kMaterial, 2.0f}, {kScope, 1.0f}, {kRenderScale, 3.0f}}}};
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        const std::vector<hostkit::Picture> clean = shows.Run(route.settings, nullptr, nullptr);
        for (const Leftover& leftover : leftovers) {
            SCOPED_TRACE(leftover.what);
            const std::vector<hostkit::Picture> left = shows.Run(route.settings, leftover.leave, leftover.undo);
            ASSERT_EQ(left.size(), clean.size());
            const std::size_t first = leftover.reach == Reach::Output ? clean.size() - 1 : 0;
            for (std::size_t frame = first; frame < clean.size(); ++frame)
                EXPECT_EQ(Differing(left[frame], clean[frame]), 0) << "pixels of frame " << frame << " that differ";
        }
    }
    glDeleteSamplers(1, &sampler);
    glDeleteTextures(1, &bufferTexture);
    glDeleteBuffers(1, &buffer);
}

// ---------------------------------------------------------------- two contexts

// Two outputs, two OpenGL contexts in one process, an instance in each drawing alternately
// (scaled, so both use pooled targets of the same size) with the pass timers on: each picture
// is right and no call leaves an error. One instance is then destroyed while the other context
// is current: nothing of the other context is touched, and it draws on.
TEST(HostileHostGLTest, TwoContextsEachWithAnInstanceDrawAlternately) {
    ASSERT_EQ(setenv("FX_PASS_TIMES", "", 1), 0);  // read when the library loads
    constexpr std::uint32_t width = 96, height = 16;
    hostkit::Host hosts[2];
    const hostkit::Rgba colours[2] = {{200, 40, 10, 255}, {10, 60, 200, 255}};
    for (hostkit::Host& host : hosts) {
        ASSERT_TRUE(host.Start(std::string(FX_BUILD_DIR) + "/VyriKavlet.so")) << host.Error();
        host.OnStateLeak([](const std::string& report) { ADD_FAILURE() << report; });
        ASSERT_TRUE(host.Instantiate(width, height)) << host.Error();
        for (FFUInt32 look = 0; look < 5; ++look)  // Grain, Scratches, Flicker, Vignette, Contrast
            host.SetParameter(look, 0.0f);
        host.SetParameter(kRenderScale, 3.0f);
    }
    auto drawAndCheck = [&](int which, int frame) {
        hostkit::Host& host = hosts[which];
        ASSERT_TRUE(host.MakeCurrent());
        ASSERT_TRUE(host.SetTime(1.0 + frame / 30.0));
        const hostkit::Rgba c = colours[which];
        ASSERT_TRUE(host.ProcessFrame(hostkit::Picture(width, height, c))) << host.Error();
        const std::uint8_t grey = pixels::Byte(pixels::Luma(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f));
        const hostkit::Picture output = host.ReadOutput();
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                ASSERT_TRUE(pixels::Near(output.At(x, y), {grey, grey, grey, 255}, 1))
                    << "context " << which << ", frame " << frame << ", pixel " << x << "," << y;
        EXPECT_EQ(hostkit::TakeGLErrors(), "");
    };
    for (int frame = 0; frame < 4; ++frame)
        for (int which : {0, 1})
            drawAndCheck(which, frame);

    ASSERT_TRUE(hosts[1].MakeCurrent());
    const hostkit::GLObjectCensus before = hostkit::GLObjectCensus::Take();
    EXPECT_TRUE(hosts[0].DeinstantiateFromElsewhere()) << hosts[0].Error();
    EXPECT_EQ(hostkit::TakeGLErrors(), "");
    EXPECT_EQ(hostkit::GLObjectCensus::Take().Describe(), before.Describe()) << "the other context's objects";
    for (int frame = 4; frame < 6; ++frame)
        drawAndCheck(1, frame);

    for (hostkit::Host& host : hosts) {
        ASSERT_TRUE(host.MakeCurrent());
        host.Stop();
    }
}

// ---------------------------------------------------------------- a resize storm

// Resident memory of this process in bytes (Linux), once the allocator has given back what
// it holds free: freed memory counts as gone.
double ResidentBytes() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    double pages = 0.0, resident = 0.0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// A storm: the output size changes every frame through these sizes and the input between two,
// for this many frames of each of the three instances, some with Render_Scale moving too.
struct Storm {
    const char* what;
    std::vector<FFGLViewportStruct> sizes;
    int frames;
    bool scaleChanges;
};

void PrintTo(const Storm& storm, std::ostream* out) { *out << storm.what; }

const Storm kStorms[] = {
    // Mostly wide sizes keep the fields (480 wide, as high as the aspect makes them) small.
    {"Wide", {{0, 0, 96, 16}, {0, 0, 90, 20}, {0, 0, 30, 60}, {0, 0, 64, 16}, {0, 0, 96, 24}}, 90, false},
    {"SquareAndTallWithRenderScaleMoving",
     {{0, 0, 64, 36}, {0, 0, 48, 48}, {0, 0, 96, 24}, {0, 0, 30, 60}, {0, 0, 80, 45}},
     40,
     true},
};

// Three instances (scaled, with debris, with the stabiliser and reveal) through a storm, then
// steady again. Every target made for a passing size is released: the process's live OpenGL
// objects are exactly as many as before the storm, and its resident memory is back. Each
// storm re-creates thousands of objects; the census counts every name handed out, since
// llvmpipe never reuses one. One process per storm.
class ResizeStorm : public ::testing::TestWithParam<Storm> {};

TEST_P(ResizeStorm, LeavesNothingBehind) {
    constexpr std::uint32_t kTargetWidth = 96, kTargetHeight = 60;
    const Storm& storm = GetParam();
    const std::vector<FFGLViewportStruct>& sizes = storm.sizes;
    hostkit::Host host;
    ASSERT_TRUE(host.Start(std::string(FX_BUILD_DIR) + "/VyriKavlet.so")) << host.Error();
    host.OnStateLeak([](const std::string& report) { ADD_FAILURE() << report; });
    ASSERT_TRUE(host.Instantiate(kTargetWidth, kTargetHeight, sizes[0])) << host.Error();
    hostkit::PluginLibrary& library = host.Library();
    FFInstanceID instances[3] = {host.Instance(), library.Instantiate(sizes[0]), library.Instantiate(sizes[0])};
    ASSERT_NE(instances[1], nullptr);
    ASSERT_NE(instances[2], nullptr);
    library.SetParameterFloat(instances[0], kRenderScale, 3.0f);  // 50%: pooled targets
    library.SetParameterFloat(instances[1], kMaterial, 2.0f);     // debris
    library.SetParameterFloat(instances[2], 18, 1.0f);             // Scope Person: stabiliser
    library.SetParameterFloat(instances[2], 7, 1.0f);              // Motion_Mode: reveal
    hostkit::HostTexture inputs[2];
    ASSERT_TRUE(inputs[0].Create(hostkit::Picture(64, 36, {120, 90, 60, 255})));
    ASSERT_TRUE(inputs[1].Create(hostkit::Picture(40, 30, {60, 90, 120, 200}), 64, 32));

    const int count = static_cast<int>(sizes.size());
    auto frame = [&](int n, bool stormy) {
        for (int k = 0; k < 3; ++k) {
            const FFGLViewportStruct& viewport = stormy ? sizes[(n + k) % count] : sizes[0];
            FFGLTextureStruct input = inputs[stormy ? (n + k) % 2 : 0].Info();
            FFGLTextureStruct* list[1] = {&input};
            ASSERT_TRUE(host.Output().SetViewport(viewport));
            host.PrepareHostState();
            ASSERT_EQ(library.Resize(instances[k], viewport), FF_SUCCESS);
            // Auto, Full, 75 %, 50 %: the first two instances' render sizes change too.
            if (storm.scaleChanges && k < 2)
                library.SetParameterFloat(instances[k], kRenderScale, stormy ? static_cast<float>((n / 3 + k) % 4) : 3.0f);
            ASSERT_EQ(library.SetTime(instances[k], 1.0 + n / 60.0), FF_SUCCESS);
            ASSERT_EQ(library.ProcessOpenGL(instances[k], {1, list, host.Output().Framebuffer()}), FF_SUCCESS);
        }
    };
    int n = 0;
    for (; n < 20; ++n)
        frame(n, false);
    const hostkit::GLObjectCensus before = hostkit::GLObjectCensus::Take();
    const double residentBefore = ResidentBytes();
    for (; n < 20 + storm.frames; ++n)
        frame(n, true);
    for (int steady = 0; steady < 20; ++steady, ++n)
        frame(n, false);
    EXPECT_EQ(hostkit::GLObjectCensus::Take().Describe(), before.Describe());
    // The tall size's fields alone are over ten megabytes an instance: leaking them every
    // few frames would be hundreds. AddressSanitizer keeps freed memory in quarantine, so
    // there resident memory tells nothing and the object count above is the check.
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(ResidentBytes() - residentBefore, 16.0 * 1024 * 1024);
#else
    (void)residentBefore;
#endif
    host.PrepareHostState();
    EXPECT_EQ(library.Deinstantiate(instances[1]), FF_SUCCESS);
    EXPECT_EQ(library.Deinstantiate(instances[2]), FF_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(HostileHostGLTest, ResizeStorm, ::testing::ValuesIn(kStorms),
                         [](const ::testing::TestParamInfo<Storm>& info) { return std::string(info.param.what); });

}  // namespace
