#include "ffglqs/Plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ffglex/GLLoader.h"
#include "ffglex/HostState.h"
#include "ffglex/ScopedBindings.h"
#include "platform/Platform.h"

namespace ffglqs {

namespace {

const char* const kFragmentHeader =
    "\n\t\t#version 410 core"
    "\n\t\tout vec4 fragColor;"
    "\n\t\tuniform vec2 resolution;"
    "\n\t\tuniform float time;"
    "\n\t\tuniform float deltaTime;"
    "\n\t\tuniform int frame;"
    "\n\t\tuniform float bpm;"
    "\n\t\tuniform float phase;"
    "\n\t";

// Shared by every instance: the answer of the last display query. It keeps 16 visible
// characters and always a terminating zero after them, so a host reading a C string stops.
char displayBuffer[17];

// Whether the clock follows the host's transport; read once per process.
bool DemoClockRequested() {
    static const bool requested = platform::GetEnvironment("FX_DEMO_CLOCK");
    return requested;
}

}  // namespace

Plugin::Plugin() : startTime(platform::WallClockNanoseconds()), fragmentShaderBase(kFragmentHeader) {}

void Plugin::AddParam(std::shared_ptr<Param> param) {
    if (!param)
        return;
    const auto number = static_cast<FFUInt32>(params.size());
    if (auto range = std::dynamic_pointer_cast<ParamRange>(param)) {
        SetParamInfo(number, param->GetName(), param->GetType(), param->GetValue());
        // The default is the registered value itself, also outside 0..1.
        if (param->GetValue() < 0.0f || param->GetValue() > 1.0f)
            SetParamDefault(number, param->GetValue());
        SetParamRange(number, range->GetRange().min, range->GetRange().max);
    } else if (auto option = std::dynamic_pointer_cast<ParamOption>(param)) {
        const ParamOption::Options& options = option->GetOptions();
        SetOptionParamInfo(number, param->GetName(), static_cast<FFUInt32>(options.size()), param->GetValue());
        // The host sees each option's index as its element value.
        for (std::size_t i = 0; i < options.size(); ++i)
            SetParamElementInfo(number, static_cast<FFUInt32>(i), options[i].label, static_cast<float>(i));
    } else if (auto text = std::dynamic_pointer_cast<ParamText>(param)) {
        SetParamInfo(number, param->GetName(), FF_TYPE_TEXT, text->GetText());
    } else {
        SetParamInfo(number, param->GetName(), param->GetType(), param->GetValue());
    }
    params.push_back(std::move(param));
}

std::shared_ptr<Param> Plugin::GetParam(const std::string& name) const {
    for (const auto& param : params)
        if (param->GetName() == name)
            return param;
    return nullptr;
}

std::string Plugin::CreateFragmentShader(const std::string& code) const {
    std::string text = fragmentShaderBase;
    for (const auto& param : params) {
        switch (param->GetType()) {
        case FF_TYPE_BOOLEAN:
        case FF_TYPE_EVENT:
            text += "uniform bool " + param->GetName() + ";\n";
            break;
        case FF_TYPE_BUFFER:
            break;
        default:
            text += "uniform float " + param->GetName() + ";\n";
            break;
        }
    }
    return text + code;
}

FFResult Plugin::InitGL(const FFGLViewportStruct* viewport) {
    // The first instance in the process loads the entry points; its outcome stands for all.
    if (!viewport || !ffglex::EnsureGLLoaded())
        return FF_FAIL;
    ffglex::ScopedHostState hostState;
    glContext = platform::CurrentGLContext();
    if (!mainShader.Compile(vertexShaderCode, CreateFragmentShader(fragmentCode)) || !quad.Create() ||
        Init() == FF_FAIL) {
        DeInitGL();
        return FF_FAIL;
    }
    currentViewport = *viewport;
    return FF_SUCCESS;
}

FFResult Plugin::DeInitGL() {
    // Without OpenGL entry points nothing was made.
    if (!ffglex::EnsureGLLoaded())
        return FF_SUCCESS;
    ffglex::ScopedHostState hostState;
    // With another context current (a host destroying the instance from its other output),
    // the instance lets go of its objects without OpenGL calls; they go with their context.
    ffglex::ScopedForeignContext foreign(glContext != nullptr && glContext != platform::CurrentGLContext());
    mainShader.Release();
    quad.Release();
    Clean();
    return FF_SUCCESS;
}

const char* Plugin::GetParameterDisplay(FFUInt32 index) {
    if (index >= params.size())
        return nullptr;
    const FFUInt32 type = params[index]->GetType();
    if (type == FF_TYPE_TEXT || type == FF_TYPE_FILE)
        return nullptr;
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(params[index]->GetValue()));
    std::memset(displayBuffer, 0, sizeof displayBuffer);
    std::memcpy(displayBuffer, text, std::min(std::strlen(text), sizeof displayBuffer - 1));
    return displayBuffer;
}

FFResult Plugin::SetFloatParameter(FFUInt32 index, float value) {
    if (index >= params.size())
        return FF_FAIL;
    params[index]->SetValue(value);
    return FF_SUCCESS;
}

FFResult Plugin::SetTextParameter(FFUInt32 index, const char* value) {
    auto text = index < params.size() ? std::dynamic_pointer_cast<ParamText>(params[index]) : nullptr;
    if (!text)
        return FF_FAIL;
    text->SetText(value);
    return FF_SUCCESS;
}

float Plugin::GetFloatParameter(FFUInt32 index) {
    return index < params.size() ? params[index]->GetValue() : 0.0f;
}

const char* Plugin::GetTextParameter(FFUInt32 index) {
    auto text = index < params.size() ? std::dynamic_pointer_cast<ParamText>(params[index]) : nullptr;
    return text ? text->GetText().c_str() : nullptr;
}

void Plugin::SetSampleRate(FFUInt32 rate) { sampleRate = rate; }

FFResult Plugin::Init() { return FF_SUCCESS; }
void Plugin::Update() {}
void Plugin::Clean() {}

FFResult Plugin::Render(ProcessOpenGLStruct*) {
    quad.Draw();
    return FF_SUCCESS;
}

void Plugin::AdvanceClock() {
    ++frame;
    if (DemoClockRequested()) {
        const float t = static_cast<float>(std::fmod(GetHostTime(), 4096.0));
        const float d = t - lastTime;
        // Never backwards, never more than a quarter second; NaN counts as no step.
        deltaTime = d > 0.25f ? 0.25f : (d > 0.0f ? d : 0.0f);
        time = t;
        lastTime = t;
    } else {
        // Seconds since construction, wrapping every 4096 s as the host's time does above: a
        // show of many hours keeps the single-precision steps of its first hour, which the
        // grain, flicker and scratches hash from (after a day they would take a few values
        // only). 4096 s is a whole number of film frames. The step is taken before the wrap.
        const double elapsed = static_cast<double>(platform::WallClockNanoseconds() - startTime) / 1e9;
        deltaTime = static_cast<float>(elapsed - lastElapsed);
        time = static_cast<float>(std::fmod(elapsed, 4096.0));
        lastElapsed = elapsed;
    }
}

namespace {

// Every uniform of the header and of the parameters is optional: effect code reads what it needs,
// and the compiler drops the rest.
struct DefaultUniforms {
    ffglex::Uniform time, deltaTime, frame, resolution, bpm, phase;
    void Resolve(ffglex::UniformResolver& r) {
        time = r.Optional("time");
        deltaTime = r.Optional("deltaTime");
        frame = r.Optional("frame");
        resolution = r.Optional("resolution");
        bpm = r.Optional("bpm");
        phase = r.Optional("phase");
    }
};

// One uniform per parameter, in the parameters' order.
struct ParamUniforms {
    std::vector<ffglex::Uniform> params;
    void Resolve(ffglex::UniformResolver& r, const std::vector<std::shared_ptr<Param>>& list) {
        for (const auto& param : list)
            params.push_back(param->GetType() == FF_TYPE_BUFFER ? ffglex::Uniform()
                                                                : r.Optional(param->GetName().c_str()));
    }
};

}  // namespace

void Plugin::SendDefaultUniforms(ffglex::ShaderProgram& program) {
    const DefaultUniforms& u = program.Handles<DefaultUniforms>();
    u.time.SetFloat(time);
    u.deltaTime.SetFloat(deltaTime);
    u.frame.SetInt(frame);
    u.resolution.SetVec2(static_cast<float>(currentViewport.width), static_cast<float>(currentViewport.height));
    u.bpm.SetFloat(GetBpm());
    u.phase.SetFloat(GetBarPhase());
}

void Plugin::SendParams(ffglex::ShaderProgram& program) {
    // The parameter list is complete before any program is compiled (construction registers them all).
    const std::vector<ffglex::Uniform>& uniforms = program.Handles<ParamUniforms>(params).params;
    for (std::size_t i = 0; i < params.size() && i < uniforms.size(); ++i) {
        const Param& param = *params[i];
        switch (param.GetType()) {
        case FF_TYPE_BOOLEAN:
        case FF_TYPE_EVENT:
            uniforms[i].SetInt(param.GetValue() != 0.0f ? 1 : 0);
            break;
        case FF_TYPE_BUFFER:
            break;
        default:
            uniforms[i].SetFloat(ActingValue(param));
            break;
        }
    }
}

FFResult Plugin::ProcessOpenGL(ProcessOpenGLStruct* frameDescription) {
    ffglex::ScopedHostState hostState;
    return ProcessFrame(frameDescription);
}

FFResult Plugin::ProcessFrame(ProcessOpenGLStruct* frameDescription) {
    AdvanceClock();
    // Program and texture bindings are the host's: put back what it had bound.
    ffglex::ScopedProgramBinding programBinding(mainShader.GetGLID());
    SendDefaultUniforms(mainShader);
    SendParams(mainShader);
    Update();
    return Render(frameDescription);
}

}  // namespace ffglqs
