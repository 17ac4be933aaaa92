// libFuzzer target: the plug-in library loaded with dlopen and driven only through plugMain, as
// an FFGL host drives it, on one real OpenGL context (EGL surfaceless, llvmpipe) made once for
// the process. Each input decodes into a short program of host calls: known and unknown
// function codes, a few live instances, parameter values of any bit pattern, texts of any
// bytes, host time, viewports and frames of every odd shape, input textures with NaN and
// infinite texels, and state a careless host leaves on.
//
// Every pointer handed to the plug-in is null or points at memory of exactly the size the call
// describes (AddressSanitizer sees any read or write past it). A host that hands over a
// dangling pointer or an instance ID it never received cannot be told apart from a good one by
// any plug-in, so the program never does that.
//
// After every call the host kit compares the OpenGL state with the state before it and takes
// the pending OpenGL errors; any difference or error aborts, and libFuzzer reports the input.
#include <GL/glew.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/FFGLTypes.h"
#include "tools/hostkit/GLStateSnapshot.h"
#include "tools/hostkit/Host.h"
#include "tools/hostkit/HostContext.h"
#include "tools/hostkit/HostTexture.h"
#include "tools/hostkit/PluginLibrary.h"

namespace {

using hostkit::MixedFromPointer;
using hostkit::MixedFromUInt;

// Sizes stay small enough for llvmpipe to run many inputs a second.
constexpr std::uint32_t kMaxSide = 512;
constexpr std::size_t kMaxInstances = 4;
constexpr int kMaxFramesPerInput = 6;
constexpr int kMaxCallsPerInput = 48;

hostkit::HostContext* context = nullptr;
hostkit::PluginLibrary* library = nullptr;
hostkit::HostTexture* hostTexture = nullptr;
FFUInt32 parameterCount = 0;
const std::map<std::string, FFUInt32>* parameterNumbers = nullptr;

void IgnoreLog(const char*) {}

[[noreturn]] void Abort(const std::string& report) {
    std::fprintf(stderr, "PlugMainFuzzer: %s\n", report.c_str());
    std::abort();
}

float FloatFromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Any float: mostly the values that break arithmetic, else any bit pattern.
float AnyFloat(FuzzedDataProvider& in) {
    static const float kSpecial[] = {0.0f,
                                     -0.0f,
                                     0.5f,
                                     1.0f,
                                     -1.0f,
                                     2.0f,
                                     0.999f,
                                     1.0001f,
                                     100.0f,
                                     -1e9f,
                                     1e9f,
                                     std::numeric_limits<float>::max(),
                                     std::numeric_limits<float>::lowest(),
                                     std::numeric_limits<float>::denorm_min(),
                                     std::numeric_limits<float>::min() / 4.0f,
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN(),
                                     FloatFromBits(0xFFC00001u),  // negative NaN with payload
                                     4294967296.0f};
    if (in.ConsumeBool())
        return in.PickValueInArray(kSpecial);
    return FloatFromBits(in.ConsumeIntegral<std::uint32_t>());
}

double AnyDouble(FuzzedDataProvider& in) {
    static const double kSpecial[] = {0.0,  1.0 / 60.0, 1.0,   59.99, 4095.99, 4096.0, 4096.01, 1e6, 1e18,
                                      -1.0, -4096.0,    1e300, -1e300, std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::denorm_min()};
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return in.PickValueInArray(kSpecial);
    case 1:
        return in.ConsumeIntegralInRange(0, 100000) / 60.0;
    default: {
        const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    }
}

// A parameter number: mostly one that exists, else one just past the end or any number.
FFUInt32 AnyParameterNumber(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
    case 1:
        return in.ConsumeIntegralInRange<FFUInt32>(0, parameterCount);
    case 2:
        return in.PickValueInArray<FFUInt32>({parameterCount, parameterCount + 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu});
    default:
        return in.ConsumeIntegral<FFUInt32>();
    }
}

// A side length as a host has it: 1x1, odd, tall, wide; at most kMaxSide.
std::uint32_t Side(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return in.PickValueInArray<std::uint32_t>({1, 2, 3, 16, 17, 31, 64, 255, kMaxSide});
    default:
        return in.ConsumeIntegralInRange<std::uint32_t>(1, kMaxSide);
    }
}

// A size field of a structure: a sensible side, zero, or what a negative number cast to
// unsigned or a careless computation gives.
std::uint32_t SizeField(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
        return in.PickValueInArray<std::uint32_t>({0, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 65536, 16385});
    default:
        return Side(in);
    }
}

FFGLViewportStruct AnyViewport(FuzzedDataProvider& in) {
    FFGLViewportStruct viewport;
    viewport.x = in.ConsumeBool() ? 0 : SizeField(in);
    viewport.y = in.ConsumeBool() ? 0 : SizeField(in);
    viewport.width = SizeField(in);
    viewport.height = SizeField(in);
    return viewport;
}

// Arbitrary bytes, zero-terminated where the text ends (it may hold more zeros inside).
std::string AnyText(FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(64); }

// The host's output: a framebuffer of a bounded size and the viewport inside it where the
// plug-in is asked to draw (zero sizes included: glViewport accepts them).
struct HostOutput {
    hostkit::HostFramebuffer framebuffer;
    FFGLViewportStruct viewport{0, 0, 1, 1};

    void Create(FuzzedDataProvider& in) {
        const std::uint32_t width = Side(in);
        const std::uint32_t height = Side(in);
        if (!framebuffer.Create(width, height))
            Abort("host framebuffer: " + framebuffer.Error());
        viewport.x = in.ConsumeIntegralInRange<std::uint32_t>(0, width - 1);
        viewport.y = in.ConsumeIntegralInRange<std::uint32_t>(0, height - 1);
        viewport.width = in.ConsumeIntegralInRange<std::uint32_t>(0, width - viewport.x);
        viewport.height = in.ConsumeIntegralInRange<std::uint32_t>(0, height - viewport.y);
    }
};

// State an FFGL host may leave on when it calls; undone after the call.
struct Leftovers {
    std::uint32_t mask = 0;
    GLuint sampler = 0;
    GLuint unpackBuffer = 0;

    void Choose(FuzzedDataProvider& in) { mask = in.ConsumeBool() ? 0 : in.ConsumeIntegral<std::uint16_t>(); }

    void Apply() {
        if (mask & 1u) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        if (mask & 2u) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(1, 1, 3, 2);
        }
        if (mask & 4u) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_NEVER);
        }
        if (mask & 8u) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT_AND_BACK);
        }
        if (mask & 16u)
            glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
        if (mask & 32u)
            glEnable(GL_FRAMEBUFFER_SRGB);
        if (mask & 64u) {
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_NEVER, 0, 0xFF);
        }
        if (mask & 128u) {
            glGenSamplers(1, &sampler);
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
            for (GLuint unit = 0; unit < 16; ++unit)
                glBindSampler(unit, sampler);
        }
        if (mask & 256u) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glPixelStorei(GL_PACK_SKIP_ROWS, 3);
        }
        if (mask & 512u) {
            // A small pixel-unpack buffer: an upload that forgets it reads from it and fails.
            glGenBuffers(1, &unpackBuffer);
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer);
            glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STREAM_DRAW);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, unpackBuffer);
        }
        if (mask & 1024u) {
            glEnable(GL_COLOR_LOGIC_OP);
            glLogicOp(GL_XOR);
        }
        if (mask & 2048u)
            glEnable(GL_RASTERIZER_DISCARD);
    }

    void Undo() {
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glDisable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_COPY);
        glDisable(GL_RASTERIZER_DISCARD);
        for (GLuint unit = 0; unit < 16; ++unit)
            glBindSampler(unit, 0);
        if (sampler)
            glDeleteSamplers(1, &sampler);
        sampler = 0;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        if (unpackBuffer)
            glDeleteBuffers(1, &unpackBuffer);
        unpackBuffer = 0;
    }
};

// An input texture the host made for one frame: RGBA8, or float with texels that may be NaN,
// infinite, denormal or huge.
struct InputTexture {
    GLuint name = 0;
    ~InputTexture() {
        if (name)
            glDeleteTextures(1, &name);
    }

    void Create(FuzzedDataProvider& in, std::uint32_t width, std::uint32_t height) {
        hostkit::ScopedGLState keep;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A repeating pattern of a few texels keeps the input short whatever the size.
        const std::size_t period = in.ConsumeIntegralInRange<std::size_t>(1, 8);
        const std::size_t count = static_cast<std::size_t>(width) * height * 4;
        const GLenum format = in.PickValueInArray<GLenum>({GL_RGBA8, GL_RGBA16F, GL_RGBA32F});
        if (format == GL_RGBA8) {
            std::vector<std::uint8_t> pattern(period * 4);
            for (auto& value : pattern)
                value = in.ConsumeIntegral<std::uint8_t>();
            std::vector<std::uint8_t> texels(count);
            for (std::size_t i = 0; i < count; ++i)
                texels[i] = pattern[i % pattern.size()];
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        } else {
            std::vector<float> pattern(period * 4);
            for (auto& value : pattern)
                value = AnyFloat(in);
            std::vector<float> texels(count);
            for (std::size_t i = 0; i < count; ++i)
                texels[i] = pattern[i % pattern.size()];
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(width),
                         static_cast<GLsizei>(height), 0, GL_RGBA, GL_FLOAT, texels.data());
        }
        const std::string errors = hostkit::TakeGLErrors();
        if (!errors.empty())
            Abort("input texture upload: " + errors);
    }
};

class Session {
public:
    // A host has its output and, mostly, an instance before anything else happens.
    explicit Session(FuzzedDataProvider& data) : in(data) {
        output.Create(in);
        if (in.ConsumeProbability<float>() >= 0.1f)
            Instantiate();
        if (!instances.empty())
            SetLook(instances.front());
    }

    ~Session() {
        // The host ends what it started, so every input starts from a plug-in with no instance.
        for (FFInstanceID instance : instances)
            Check(hostkit::MixedBits(Call(FF_DEINSTANTIATE_GL, MixedFromUInt(0), instance)) == FF_SUCCESS,
                  "FF_DEINSTANTIATE_GL of a live instance failed");
    }

    void Run() {
        for (int call = 0; call < kMaxCallsPerInput && in.remaining_bytes() > 0; ++call)
            Step();
    }

private:
    void Check(bool condition, const char* what) {
        if (!condition)
            Abort(what);
    }

    // The host's state before a call: its framebuffer and viewport, its texture on unit 0, and
    // perhaps some leftovers.
    void Prepare() {
        hostkit::PrepareHostState(output.framebuffer.Framebuffer(), output.viewport, hostTexture->Handle());
        leftovers.Apply();
    }

    FFMixed Call(FFUInt32 code, FFMixed input, FFInstanceID instance) {
        if (trace)
            std::fprintf(stderr, "call %s (%u) instance %p leftovers 0x%x output %ux%u viewport %u,%u %ux%u\n",
                         hostkit::FunctionCodeName(code), code, instance, leftovers.mask,
                         output.framebuffer.Width(), output.framebuffer.Height(), output.viewport.x,
                         output.viewport.y, output.viewport.width, output.viewport.height);
        Prepare();
        const FFMixed answer = library->Call(code, input, instance);
        leftovers.Undo();
        return answer;
    }

    // A live instance or, now and then, none.
    FFInstanceID AnyInstance() {
        if (instances.empty() || in.ConsumeProbability<float>() < 0.1f)
            return nullptr;
        return instances[in.ConsumeIntegralInRange<std::size_t>(0, instances.size() - 1)];
    }

    // Reads a text answer through, so a dangling or unterminated answer shows.
    static void ReadText(FFMixed answer) {
        if (const char* text = hostkit::TextFromMixed(answer))
            (void)std::strlen(text);
    }

    void Step() {
        leftovers.Choose(in);
        switch (in.ConsumeIntegralInRange(0, 19)) {
        case 0:
        case 1:
            Instantiate();
            break;
        case 2:
            Deinstantiate();
            break;
        case 3:
        case 4:
        case 5:
            ProcessFrame();
            break;
        case 6:
        case 7:
            SetParameters();
            break;
        case 8:
            NumberQuery();
            break;
        case 9:
            SetTime();
            break;
        case 10:
            Resize();
            break;
        case 11:
            ElementCall();
            break;
        case 12:
            BeatOrHostInfo();
            break;
        case 13:
            RangeOrThumbnail();
            break;
        case 14:
            ParameterEvents();
            break;
        case 15:
            TextCopy();
            break;
        case 16:
            RegistrationCall();
            break;
        case 17:
            UnknownCode();
            break;
        case 18:
            output.Create(in);  // the host's output changes size
            break;
        default:
            Connection();
            break;
        }
    }

    void Instantiate() {
        if (instances.size() >= kMaxInstances)
            return;
        const bool null = in.ConsumeProbability<float>() < 0.05f;
        FFGLViewportStruct viewport = in.ConsumeBool() ? output.viewport : AnyViewport(in);
        const FFMixed answer = Call(FF_INSTANTIATE_GL, MixedFromPointer(null ? nullptr : &viewport), nullptr);
        if (null) {
            Check(hostkit::IsFail(answer), "FF_INSTANTIATE_GL with a null viewport did not fail");
            return;
        }
        if (!hostkit::IsFail(answer) && answer.PointerValue)
            instances.push_back(answer.PointerValue);
    }

    void Deinstantiate() {
        if (instances.empty() || in.ConsumeProbability<float>() < 0.1f) {
            Check(hostkit::IsFail(Call(FF_DEINSTANTIATE_GL, MixedFromUInt(0), nullptr)),
                  "FF_DEINSTANTIATE_GL without an instance did not fail");
            return;
        }
        const std::size_t pick = in.ConsumeIntegralInRange<std::size_t>(0, instances.size() - 1);
        const FFInstanceID instance = instances[pick];
        instances.erase(instances.begin() + static_cast<std::ptrdiff_t>(pick));
        Check(hostkit::MixedBits(Call(FF_DEINSTANTIATE_GL, MixedFromUInt(0), instance)) == FF_SUCCESS,
              "FF_DEINSTANTIATE_GL failed");
    }

    void ProcessFrame() {
        if (frames >= kMaxFramesPerInput)
            return;
        ++frames;
        const FFInstanceID instance = AnyInstance();
        if (in.ConsumeProbability<float>() < 0.05f) {
            Check(hostkit::IsFail(Call(FF_PROCESS_OPENGL, MixedFromPointer(nullptr), instance)),
                  "FF_PROCESS_OPENGL with a null frame did not fail");
            return;
        }
        // The host's description of its input: visible size, allocated size, texture name.
        FFGLTextureStruct description{};
        description.Width = SizeField(in);
        description.Height = SizeField(in);
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:  // allocated as shown
            description.HardwareWidth = description.Width;
            description.HardwareHeight = description.Height;
            break;
        case 1:  // allocated larger, as hosts round up
            description.HardwareWidth = description.Width + in.ConsumeIntegralInRange<std::uint32_t>(0, 64);
            description.HardwareHeight = description.Height + in.ConsumeIntegralInRange<std::uint32_t>(0, 64);
            break;
        default:  // anything, smaller than the visible size included
            description.HardwareWidth = SizeField(in);
            description.HardwareHeight = SizeField(in);
            break;
        }
        InputTexture texture;
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
            description.Handle = 0;
            break;
        case 1:  // a name that may be nothing, or any object of the host's or the plug-in's
            description.Handle = in.ConsumeBool() ? in.ConsumeIntegralInRange<FFUInt32>(1, 200)
                                                  : in.ConsumeIntegral<FFUInt32>();
            break;
        default: {
            // A real texture; its size is the allocated size when that is sensible.
            const auto sensible = [](std::uint32_t side) { return side >= 1 && side <= kMaxSide; };
            const std::uint32_t width = sensible(description.HardwareWidth) ? description.HardwareWidth : 4;
            const std::uint32_t height = sensible(description.HardwareHeight) ? description.HardwareHeight : 4;
            texture.Create(in, width, height);
            description.Handle = texture.name;
            break;
        }
        }
        // Input count and array as the host has them; a count above the array's length would be
        // the host's own overrun, so the array always holds `count` entries.
        const FFUInt32 count = in.PickValueInArray<FFUInt32>({0, 1, 1, 1, 2, 3});
        std::unique_ptr<FFGLTextureStruct*[]> inputs(new FFGLTextureStruct*[count]);
        for (FFUInt32 i = 0; i < count; ++i)
            inputs[i] = in.ConsumeProbability<float>() < 0.1f ? nullptr : &description;
        ProcessOpenGLStruct frame{};
        frame.numInputTextures = count;
        frame.inputTextures = in.ConsumeProbability<float>() < 0.05f ? nullptr : inputs.get();
        frame.HostFBO = in.ConsumeBool() ? output.framebuffer.Framebuffer() : 0;
        if (trace)
            std::fprintf(stderr, "frame: %u inputs%s, texture %ux%u of %ux%u, name %u (%s)\n", count,
                         frame.inputTextures ? "" : " (null array)", description.Width, description.Height,
                         description.HardwareWidth, description.HardwareHeight, description.Handle,
                         texture.name ? "made" : "not made here");
        const FFMixed answer = Call(FF_PROCESS_OPENGL, MixedFromPointer(&frame), instance);
        if (!instance)
            Check(hostkit::IsFail(answer), "FF_PROCESS_OPENGL without an instance did not fail");
    }

    // The routes that take several controls at once, each on or off: debris (a material and
    // an amount), stabiliser (Scope Person), motion reveal (Motion mode), a reduced render
    // scale. Random values reach them too seldom for the frames that follow to run them.
    void SetLook(FFInstanceID instance) {
        const std::uint8_t routes = in.ConsumeIntegral<std::uint8_t>();
        const auto set = [&](const char* name, float value) {
            const auto found = parameterNumbers->find(name);
            if (found == parameterNumbers->end())
                return;
            SetParameterStruct request{found->second, hostkit::MixedFromFloat(value)};
            Call(FF_SET_PARAMETER, MixedFromPointer(&request), instance);
        };
        if (routes & 1u) {
            set("Material", static_cast<float>(in.ConsumeIntegralInRange(1, 9)));
            set("Debris", 1.0f);
        }
        if (routes & 2u)
            set("Scope", 1.0f);
        if (routes & 4u)
            set("Motion_Mode", 1.0f);
        if (routes & 8u)
            set("Render_Scale", in.ConsumeBool() ? 2.0f : 3.0f);
    }

    // One to four values at once, as a host recalling a saved look.
    void SetParameters() {
        const FFInstanceID instance = AnyInstance();
        for (int count = in.ConsumeIntegralInRange(1, 4); count > 0; --count)
            SetParameter(instance);
    }

    void SetParameter(FFInstanceID instance) {
        if (in.ConsumeProbability<float>() < 0.05f) {
            Call(FF_SET_PARAMETER, MixedFromPointer(nullptr), instance);
            return;
        }
        SetParameterStruct request{};
        request.ParameterNumber = AnyParameterNumber(in);
        std::string text;
        if (in.ConsumeProbability<float>() < 0.2f) {
            text = AnyText(in);
            request.NewParameterValue = MixedFromPointer(in.ConsumeBool() ? text.c_str() : nullptr);
        } else {
            // Values that mean something to a control (its options, its range) half the time,
            // so the routes they switch on (debris, scaling, stabiliser, reveal) are reached.
            const bool known = request.ParameterNumber < parameterCount && in.ConsumeBool();
            request.NewParameterValue = hostkit::MixedFromFloat(
                known ? in.PickValueInArray<float>({0.0f, 1.0f, 2.0f, 3.0f, 0.25f, 0.5f, 0.75f, 9.0f}) : AnyFloat(in));
        }
        Call(FF_SET_PARAMETER, MixedFromPointer(&request), instance);
    }

    // Codes whose input is a plain number, on an instance or on none.
    void NumberQuery() {
        static const FFUInt32 kCodes[] = {FF_GET_NUM_PARAMETERS,         FF_GET_PARAMETER_NAME,
                                          FF_GET_PARAMETER_DEFAULT,      FF_GET_PARAMETER_DISPLAY,
                                          FF_GET_PARAMETER,              FF_GET_PLUGIN_CAPS,
                                          FF_GET_PARAMETER_TYPE,         FF_GET_INPUT_STATUS,
                                          FF_GET_NUM_PARAMETER_ELEMENTS, FF_GET_PARAMETER_USAGE,
                                          FF_GET_PLUGIN_SHORT_NAME,      FF_GET_NUM_FILE_PARAMETER_EXTENSIONS,
                                          FF_GET_PARAMETER_VISIBILITY,   FF_GET_NUM_ELEMENT_SEPARATORS,
                                          FF_SET_SAMPLERATE,             FF_ENABLE_PLUGIN_CAP};
        const FFUInt32 code = in.PickValueInArray(kCodes);
        const FFUInt32 number = AnyParameterNumber(in);
        const FFInstanceID instance = AnyInstance();
        const FFMixed answer = Call(code, MixedFromUInt(number), instance);
        if (code == FF_GET_PARAMETER_NAME || code == FF_GET_PLUGIN_SHORT_NAME)
            ReadText(answer);
        if (code == FF_GET_PARAMETER_DISPLAY && !hostkit::IsFail(answer) && answer.PointerValue) {
            // 16 bytes, not always zero-terminated.
            char copy[16];
            std::memcpy(copy, answer.PointerValue, sizeof copy);
        }
        if (code == FF_GET_PARAMETER_DEFAULT || code == FF_GET_PARAMETER) {
            const FFUInt32 type = hostkit::MixedBits(Call(FF_GET_PARAMETER_TYPE, MixedFromUInt(number), nullptr));
            if (type == FF_TYPE_TEXT || type == FF_TYPE_FILE)
                ReadText(answer);
        }
    }

    void SetTime() {
        const FFInstanceID instance = AnyInstance();
        double seconds = AnyDouble(in);
        Call(FF_SET_TIME, MixedFromPointer(in.ConsumeProbability<float>() < 0.05f ? nullptr : &seconds), instance);
    }

    void Resize() {
        const FFInstanceID instance = AnyInstance();
        FFGLViewportStruct viewport = in.ConsumeBool() ? output.viewport : AnyViewport(in);
        Call(FF_RESIZE, MixedFromPointer(in.ConsumeProbability<float>() < 0.05f ? nullptr : &viewport), instance);
    }

    void ElementCall() {
        const FFInstanceID instance = AnyInstance();
        const bool null = in.ConsumeProbability<float>() < 0.05f;
        const FFUInt32 parameter = AnyParameterNumber(in);
        const FFUInt32 element = in.ConsumeBool() ? in.ConsumeIntegralInRange<FFUInt32>(0, 12) : in.ConsumeIntegral<FFUInt32>();
        const FFUInt32 code = in.PickValueInArray<FFUInt32>({FF_GET_PARAMETER_ELEMENT_NAME,
                                                             FF_GET_PARAMETER_ELEMENT_DEFAULT,
                                                             FF_SET_PARAMETER_ELEMENT_VALUE,
                                                             FF_GET_FILE_PARAMETER_EXTENSION,
                                                             FF_GET_SEPARATOR_ELEMENT_INDEX});
        if (code == FF_SET_PARAMETER_ELEMENT_VALUE) {
            SetParameterElementValueStruct request{parameter, element, hostkit::MixedFromFloat(AnyFloat(in))};
            Call(code, MixedFromPointer(null ? nullptr : &request), instance);
            return;
        }
        GetParameterElementStruct request{parameter, element};
        const FFMixed answer = Call(code, MixedFromPointer(null ? nullptr : &request), instance);
        if (code == FF_GET_PARAMETER_ELEMENT_NAME || code == FF_GET_FILE_PARAMETER_EXTENSION)
            ReadText(answer);
    }

    void BeatOrHostInfo() {
        const FFInstanceID instance = AnyInstance();
        const bool null = in.ConsumeProbability<float>() < 0.05f;
        if (in.ConsumeBool()) {
            SetBeatinfoStruct beat{AnyFloat(in), AnyFloat(in)};
            Call(FF_SET_BEATINFO, MixedFromPointer(null ? nullptr : &beat), instance);
            return;
        }
        const std::string name = AnyText(in);
        const std::string version = AnyText(in);
        SetHostinfoStruct host{in.ConsumeBool() ? name.c_str() : nullptr, in.ConsumeBool() ? version.c_str() : nullptr};
        Call(FF_SET_HOSTINFO, MixedFromPointer(null ? nullptr : &host), instance);
    }

    void RangeOrThumbnail() {
        const bool null = in.ConsumeProbability<float>() < 0.05f;
        if (in.ConsumeBool()) {
            GetRangeStruct range{AnyParameterNumber(in), 0.0f, 0.0f};
            Call(FF_GET_RANGE, MixedFromPointer(null ? nullptr : &range), AnyInstance());
            return;
        }
        std::vector<std::uint8_t> pixels(64);
        GetThumbnailStruct thumbnail{7, 7, pixels.data()};
        Check(hostkit::IsFail(Call(FF_GET_THUMBNAIL, MixedFromPointer(null ? nullptr : &thumbnail), AnyInstance())),
              "FF_GET_THUMBNAIL did not fail");
    }

    void ParameterEvents() {
        const FFInstanceID instance = AnyInstance();
        const FFUInt32 capacity = in.ConsumeIntegralInRange<FFUInt32>(0, 4);
        std::unique_ptr<ParamEventStruct[]> events(new ParamEventStruct[capacity]);
        GetParamEventsStruct request{capacity, in.ConsumeBool() ? events.get() : nullptr};
        Call(FF_GET_PARAMETER_EVENTS, MixedFromPointer(in.ConsumeProbability<float>() < 0.05f ? nullptr : &request),
             instance);
        if (request.events)
            Check(request.numEvents <= capacity, "FF_GET_PARAMETER_EVENTS wrote more entries than there was room for");
    }

    // Codes 50 and 51 into a buffer of exactly the capacity given.
    void TextCopy() {
        const FFInstanceID instance = AnyInstance();
        const FFUInt32 capacity = in.ConsumeIntegralInRange<FFUInt32>(0, 40);
        std::unique_ptr<char[]> buffer(new char[capacity]());
        GetStringStruct request{AnyParameterNumber(in), in.ConsumeProbability<float>() < 0.1f ? nullptr : buffer.get(),
                                capacity};
        const FFUInt32 code = in.ConsumeBool() ? FF_GET_PARAMETER_GROUP : FF_GET_PARAMETER_DISPLAY_NAME;
        Call(code, MixedFromPointer(in.ConsumeProbability<float>() < 0.05f ? nullptr : &request), instance);
    }

    // Codes with no input: information, initialise, de-initialise (live instances stay).
    void RegistrationCall() {
        const FFUInt32 code = in.PickValueInArray<FFUInt32>({FF_GET_INFO, FF_GET_EXTENDED_INFO, FF_INITIALISE_V2,
                                                             FF_DEINITIALISE, FF_GET_NUM_PARAMETERS});
        const FFMixed answer = Call(code, MixedFromUInt(0), nullptr);
        if (code == FF_GET_INFO) {
            const auto* info = static_cast<const PluginInfoStruct*>(answer.PointerValue);
            Check(info && std::memcmp(info->PluginUniqueID, "KQ37", 4) == 0, "FF_GET_INFO answered no record");
        }
        if (code == FF_GET_EXTENDED_INFO) {
            const auto* info = static_cast<const PluginExtendedInfoStruct*>(answer.PointerValue);
            Check(info != nullptr, "FF_GET_EXTENDED_INFO answered no record");
            (void)std::strlen(info->Description);
            (void)std::strlen(info->About);
        }
    }

    // Codes FFGL does not define (the old software-video codes among them) with any number.
    void UnknownCode() {
        FFUInt32 code;
        switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            code = in.PickValueInArray<FFUInt32>({1, 3, 11, 12, 14, 24, 25, 26, 27, 28, 29, 30});
            break;
        case 1:
            code = in.ConsumeIntegralInRange<FFUInt32>(52, 300);
            break;
        default:
            code = in.ConsumeIntegral<FFUInt32>();
            if ((code <= 51 && code != 1 && code != 3 && code != 11 && code != 12 && code != 14 &&
                 (code < 24 || code > 30)))
                code += 52;  // defined codes are driven above, with inputs of their own kind
            break;
        }
        Check(hostkit::IsFail(Call(code, MixedFromUInt(in.ConsumeIntegral<FFUInt32>()), AnyInstance())),
              "an unknown function code did not fail");
    }

    void Connection() {
        const FFInstanceID instance = AnyInstance();
        Call(in.ConsumeBool() ? FF_CONNECT : FF_DISCONNECT, MixedFromUInt(0), instance);
    }

    FuzzedDataProvider& in;
    HostOutput output;
    Leftovers leftovers;
    std::vector<FFInstanceID> instances;
    int frames = 0;
    // FX_FUZZ_TRACE=1 writes every call to standard error, to read a finding's program.
    const bool trace = std::getenv("FX_FUZZ_TRACE") != nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    context = new hostkit::HostContext;
    if (!context->Create())
        Abort("OpenGL context: " + context->error());
    hostTexture = new hostkit::HostTexture;
    if (!hostTexture->Create(hostkit::Picture(1, 1, {90, 60, 30, 255})))
        Abort("host texture: " + hostTexture->Error());
    const char* path = std::getenv("FX_FUZZ_PLUGIN");
    library = new hostkit::PluginLibrary;
    if (!library->Load(path ? path : FX_BUILD_DIR "/VyriKavlet.so"))
        Abort(library->Error());
    library->SetLogCallback(&IgnoreLog);
    library->SetStateCheck([](const std::string& report) { Abort(report); });
    parameterCount = library->GetNumParameters();
    parameterNumbers = new std::map<std::string, FFUInt32>(library->ParameterNumbers());
    // An instance kept for the whole run, as a host keeps one on another layer: the linked
    // programs it holds stay in the shared cache, so not every input pays for compiling them.
    hostkit::HostFramebuffer framebuffer;
    if (!framebuffer.Create(64, 16))
        Abort("host framebuffer: " + framebuffer.Error());
    const FFGLViewportStruct viewport{0, 0, 64, 16};
    hostkit::PrepareHostState(framebuffer.Framebuffer(), viewport, hostTexture->Handle());
    if (!library->Instantiate(viewport))
        Abort("the resident instance could not be made");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Session session(in);
    session.Run();
    return 0;
}
