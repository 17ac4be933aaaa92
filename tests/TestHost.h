// Test support: the one harness tests drive effects of the framework with, in two forms.
// - PluginHost: a plug-in library loaded and driven through plugMain by the host kit, exactly as
//   an FFGL host does; every OpenGL state change a call leaves behind fails the test.
// - Bench and TestEffect: an effect built in the test process, so a test can look at what the
//   host cannot see (the frame clock, field targets, pooled targets, uniforms), with a bare host
//   around it: an OpenGL context, an output framebuffer and an input texture.
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ffglex/GLLoader.h"
#include "framework/FXBase.h"
#include "framework/TextureUnits.h"
#include "tools/hostkit/EglContext.h"
#include "tools/hostkit/GLStateSnapshot.h"
#include "tools/hostkit/Host.h"
#include "tools/hostkit/HostFramebuffer.h"
#include "tools/hostkit/HostTexture.h"

namespace testhost {

// A plug-in of this build by its file name without extension ("VyriKavlet", "FieldProbePlugin").
inline std::string PluginFile(const std::string& name) { return std::string(FX_BUILD_DIR) + "/" + name + ".so"; }
inline std::string FilmPlugin() { return PluginFile("VyriKavlet"); }

// A host with one plug-in library; every OpenGL state change or error a call leaves behind fails
// the test. The instance is the host kit's (Instantiate, Deinstantiate); parameters are found by
// name, as a host lists them, or set by number.
class PluginHost {
public:
    explicit PluginHost(const std::string& plugin) {
        host.OnStateLeak([](const std::string& report) { ADD_FAILURE() << "host state changed: " << report; });
        started = host.Start(plugin);
    }
    // With an instance drawing into `viewport` of a target of that size.
    PluginHost(const std::string& plugin, std::uint32_t targetWidth, std::uint32_t targetHeight,
               const FFGLViewportStruct& viewport)
        : PluginHost(plugin) {
        started = started && host.Instantiate(targetWidth, targetHeight, viewport);
    }
    PluginHost(const std::string& plugin, std::uint32_t width, std::uint32_t height)
        : PluginHost(plugin, width, height, FFGLViewportStruct{0, 0, width, height}) {}
    ~PluginHost() {
        if (keeper)
            host.Library().Deinstantiate(keeper);
    }
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // A second instance alive all along, so the programs stay compiled while a test makes fresh
    // instances one after the other (they share the linked programs).
    bool KeepProgramsCompiled(std::uint32_t width, std::uint32_t height) {
        if (started && !keeper)
            keeper = host.Library().Instantiate(FFGLViewportStruct{0, 0, width, height});
        started = keeper != nullptr;
        return started;
    }

    bool Ready() const { return started; }
    const std::string& Error() const { return host.Error(); }
    hostkit::Host& Host() { return host; }

    FFUInt32 Index(const std::string& name) {
        hostkit::PluginLibrary& library = host.Library();
        for (FFUInt32 i = 0; i < library.GetNumParameters(); ++i) {
            const char* parameter = library.GetParameterName(i);
            if (parameter && name == parameter)
                return i;
        }
        ADD_FAILURE() << "no parameter " << name;
        return 0xFFFFFFFFu;
    }
    void Set(const std::string& name, float value) { Set(Index(name), value); }
    void Set(FFUInt32 index, float value) { EXPECT_TRUE(host.SetParameter(index, value)) << index << ": " << Error(); }

    // The host viewport's pixels of the frame drawn at host time `seconds`, the input inside a
    // host texture of the given hardware size (0: the picture's).
    hostkit::Picture Frame(const hostkit::Picture& input, double seconds, std::uint32_t hardwareWidth = 0,
                           std::uint32_t hardwareHeight = 0) {
        EXPECT_TRUE(host.SetTime(seconds)) << Error();
        EXPECT_TRUE(host.ProcessFrame(input, hardwareWidth, hardwareHeight)) << Error();
        return host.ReadOutput();
    }

private:
    hostkit::Host host;
    FFInstanceID keeper = nullptr;
    bool started = false;
};

// An effect with a view of the framework's insides. Its own code is the test's.
class TestEffect : public FXBase {
public:
    // ownControls: the effect's own 0..1 controls (name, default), registered before the shared ones.
    explicit TestEffect(const std::string& code, bool withPrePass = false,
                        const std::vector<std::pair<std::string, float>>& ownControls = {}) {
        if (withPrePass)
            EnablePre();
        for (const auto& [name, value] : ownControls)
            AddParam(ffglqs::ParamRange::Create(name, value, {0.0f, 1.0f}));
        SetupFX(code, 0, 0, 2);
    }

    void BeforeDraw() override {
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glActiveTexture(GL_TEXTURE0 + vyrfx::kInertiaFieldUnit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &inertiaFieldAtDraw);
        glActiveTexture(static_cast<GLenum>(active));
    }

    // Sets a parameter by name.
    void Set(const std::string& name, float value) {
        for (FFUInt32 i = 0; i < GetNumParams(); ++i)
            if (GetParamInfos()[i].name == name) {
                EXPECT_EQ(SetFloatParameter(i, value), FF_SUCCESS) << name;
                return;
            }
        ADD_FAILURE() << "no parameter " << name;
    }

    float FrameDt() const { return Clock().frameDt; }
    // The field height the targets were made at; 0 until all of them exist.
    int FieldHeight() const { return Fields().Height(); }
    // Every field target of this effect exists.
    bool FieldTargetsExist() const {
        const FieldStage& fields = Fields();
        for (const ffglex::RenderTarget* target :
             {&fields.Raw(), &fields.Blur(), &fields.FieldPair().targets[0], &fields.FieldPair().targets[1],
              &fields.MotionPair().targets[0], &fields.MotionPair().targets[1], &fields.BodyPair().targets[0],
              &fields.BodyPair().targets[1], &fields.SpringPair().targets[0], &fields.SpringPair().targets[1],
              &fields.InertiaTarget()})
            if (!target->Exists())
                return false;
        return true;
    }
    const ffglex::RenderTarget& Body() const { return Fields().BodyPair().Current(); }
    const ffglex::RenderTarget& InertiaTarget() const { return Fields().InertiaTarget(); }
    // The main program variant the last frame drew with.
    GLuint MainProgram() const { return DrawnMainProgram(); }
    // The program with every stage the effect was built with.
    GLuint GeneralProgram() const { return mainShader.GetGLID(); }
    GLuint PreProgram() const { return PrePass() ? PrePass()->Program().Id() : 0; }
    // The debris route has been taken since Init (its piece state exists).
    bool DebrisStarted() const { return !Debris().ReadPieces().empty(); }

    GLint inertiaFieldAtDraw = -1;  // texture on unit 15 while the main pass draws
};

// The first component(s) of a float uniform as a program holds it.
inline std::vector<float> UniformValue(GLuint program, const char* name, int components = 1) {
    const GLint location = glGetUniformLocation(program, name);
    EXPECT_NE(location, -1) << name;
    GLfloat value[4] = {0, 0, 0, 0};
    glGetUniformfv(program, location, value);
    return std::vector<float>(value, value + components);
}

// Float RGBA texels of a render target, rows bottom-up.
inline std::vector<float> ReadTexels(const ffglex::RenderTarget& target) {
    std::vector<float> texels(static_cast<std::size_t>(target.GetWidth()) * target.GetHeight() * 4);
    hostkit::ScopedGLState keep;
    glBindTexture(GL_TEXTURE_2D, target.GetTexture());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    return texels;
}

// An OpenGL context with an output framebuffer and an input texture, as a host has them, for
// effects built in the test process.
class Bench {
public:
    bool Start(std::uint32_t outputWidth, std::uint32_t outputHeight, const hostkit::Picture& input,
               std::uint32_t hardwareWidth = 0, std::uint32_t hardwareHeight = 0) {
        return context.Create() && ffglex::EnsureGLLoaded() && output.Create(outputWidth, outputHeight) &&
               SetInput(input, hardwareWidth, hardwareHeight);
    }
    bool SetInput(const hostkit::Picture& picture, std::uint32_t hardwareWidth = 0, std::uint32_t hardwareHeight = 0) {
        if (!input.Create(picture, hardwareWidth, hardwareHeight))
            return false;
        inputInfo = input.Info();
        return true;
    }

    // The host's side of initialising an effect: `viewport` becomes its recorded viewport.
    FFResult Init(FXBase& effect, const FFGLViewportStruct& viewport) {
        output.Bind();
        return effect.InitGL(&viewport);
    }

    // One frame at host time `seconds` with the GL viewport (x, y, w, h) the host draws into;
    // the output framebuffer is cleared to the host's colour first.
    FFResult Frame(FXBase& effect, const GLint (&viewport)[4], double seconds) {
        output.Clear(kClear);
        output.Bind();
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        return Send(effect, seconds, inputInfo);
    }
    // One frame into the output framebuffer as it stands (bound anew, its whole size), with the
    // given description of the input (a host may describe it wrongly).
    FFResult Process(FXBase& effect, double seconds, FFGLTextureStruct description) {
        output.Bind();
        return Send(effect, seconds, description);
    }
    FFResult Process(FXBase& effect, double seconds) { return Process(effect, seconds, inputInfo); }

    // Serial compiling, as a host asks for it by setting the context's compiler threads to 0, or
    // the driver's own way back. Drivers without parallel compile are serial anyway.
    static void SetSerialCompile(bool serial) {
        if (glMaxShaderCompilerThreadsKHR)
            glMaxShaderCompilerThreadsKHR(serial ? 0u : 0xFFFFFFFFu);
    }

    static constexpr hostkit::Rgba kClear{24, 40, 200, 255};
    hostkit::EglContext context;
    hostkit::HostFramebuffer output;
    hostkit::HostTexture input;
    FFGLTextureStruct inputInfo{};

private:
    FFResult Send(FXBase& effect, double seconds, FFGLTextureStruct description) {
        effect.SetTime(seconds);
        FFGLTextureStruct* inputs[1] = {&description};
        ProcessOpenGLStruct frame{1, inputs, output.Framebuffer()};
        return effect.ProcessOpenGL(&frame);
    }
};

}  // namespace testhost
