// The quick-start plug-in: parameter list, fragment-program assembly, frame clock, default
// and parameter uniforms, and the Init/Update/Render/Clean hooks derived effects fill in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffglex/ScreenQuad.h"
#include "ffglex/ShaderProgram.h"
#include "ffglqs/Param.h"
#include "host/FFGLPlugin.h"

namespace ffglqs {

class Plugin : public CFFGLPlugin {
public:
    Plugin();
    ~Plugin() override = default;

    FFResult InitGL(const FFGLViewportStruct* viewport) override;
    FFResult DeInitGL() override;
    const char* GetParameterDisplay(FFUInt32 index) override;
    FFResult SetFloatParameter(FFUInt32 index, float value) override;
    FFResult SetTextParameter(FFUInt32 index, const char* value) override;
    float GetFloatParameter(FFUInt32 index) override;
    const char* GetTextParameter(FFUInt32 index) override;
    // ProcessFrame with the host's OpenGL state saved before and put back after.
    FFResult ProcessOpenGL(ProcessOpenGLStruct* frame) override;
    // One frame: clock, default and parameter uniforms, Update, Render. It leaves the host's
    // state as it was except the texture on unit 0, where the main pass had the input.
    FFResult ProcessFrame(ProcessOpenGLStruct* frame);
    void SetSampleRate(FFUInt32 rate) override;

    // Hooks for derived classes.
    virtual FFResult Init();
    virtual void Update();
    virtual FFResult Render(ProcessOpenGLStruct* frame);
    virtual void Clean();

    // Registers a parameter: its number is its position in the list.
    void AddParam(std::shared_ptr<Param> param);
    // The first parameter with exactly this name, or null.
    std::shared_ptr<Param> GetParam(const std::string& name) const;
    const std::vector<std::shared_ptr<Param>>& GetParams() const { return params; }

    void SetFragmentShader(const std::string& code) { fragmentCode = code; }
    const std::string& GetFragmentShader() const { return fragmentCode; }
    // The complete fragment program for a piece of effect code: header, one uniform per
    // parameter, then the code.
    std::string CreateFragmentShader(const std::string& code) const;
    const std::string& GetVertexShader() const { return vertexShaderCode; }

    // Both expect the program to be current.
    void SendDefaultUniforms(ffglex::ShaderProgram& program);
    void SendParams(ffglex::ShaderProgram& program);

    float GetTime() const { return time; }
    float GetDeltaTime() const { return deltaTime; }
    std::int32_t GetFrame() const { return frame; }

protected:
    void AdvanceClock();

    std::string fragmentCode;
    std::vector<std::shared_ptr<Param>> params;
    ffglex::ShaderProgram mainShader;
    ffglex::ScreenQuad quad;
    float time = 0.0f;
    float deltaTime = 0.0f;
    float lastTime = 0.0f;
    double lastElapsed = 0.0;  // wall-clock seconds of the previous frame, not wrapped
    std::int32_t frame = 0;
    std::int64_t startTime;
    void* glContext = nullptr;  // current at OpenGL initialisation; the objects' own
    std::string fragmentShaderBase;
    std::string vertexShaderCode;
};

}  // namespace ffglqs
