// Test support: effects of the framework built in the test process, so a test can look at what
// the host cannot see (the frame clock, field targets, pooled targets, uniforms), and a bare
// host around them: an OpenGL context, an output framebuffer and an input texture.
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <string>
#include <utility>
#include <vector>

#include "ffglex/GLLoader.h"
#include "framework/FXBase.h"
#include "framework/TextureUnits.h"
#include "tools/hostkit/EglContext.h"
#include "tools/hostkit/GLStateSnapshot.h"
#include "tools/hostkit/HostFramebuffer.h"
#include "tools/hostkit/HostTexture.h"

namespace harness {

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

// An OpenGL context with an output framebuffer and an input texture, as a host has them.
class Bench {
public:
    bool Start(std::uint32_t outputWidth, std::uint32_t outputHeight, const hostkit::Picture& input) {
        return context.Create() && ffglex::EnsureGLLoaded() && output.Create(outputWidth, outputHeight) &&
               SetInput(input);
    }
    bool SetInput(const hostkit::Picture& picture) {
        if (!this->input.Create(picture))
            return false;
        inputInfo = this->input.Info();
        return true;
    }

    // The host's side of initialising an effect: `viewport` becomes its recorded viewport.
    FFResult Init(TestEffect& effect, const FFGLViewportStruct& viewport) {
        output.Bind();
        return effect.InitGL(&viewport);
    }

    // One frame at host time `seconds` with the GL viewport (x, y, w, h) the host draws into;
    // the output framebuffer is cleared to the host's colour first.
    FFResult Frame(TestEffect& effect, const GLint (&viewport)[4], double seconds) {
        effect.SetTime(seconds);
        output.Clear(kClear);
        output.Bind();
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        FFGLTextureStruct* inputs[1] = {&inputInfo};
        ProcessOpenGLStruct frame{1, inputs, output.Framebuffer()};
        return effect.ProcessOpenGL(&frame);
    }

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
};

}  // namespace harness
