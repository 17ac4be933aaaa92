#include "framework/FXBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

#include "framework/ShaderAssembly.h"

namespace {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

struct TextureUnit {
    GLuint unit;
    const char* sampler;
};

// The main pass's texture units: the framework's textures at their fixed units, the input on 0.
constexpr std::array<TextureUnit, 12> kMainPassUnits{{
    {1, "maskField"},
    {3, "motionField"},
    {4, "preTex"},
    {5, "physField"},
    {6, "revealField"},
    {8, "stateTex"},
    {9, "echoTex0"},
    {10, "echoTex1"},
    {11, "echoTex2"},
    {12, "echoTex3"},
    {15, "inertiaField"},
    {0, "inputTexture"},
}};

// Saves the host's 2D texture on each unit the frame binds, and the active unit, and puts them
// back at the end of the block: the host's bindings are not ours to change.
class HostTextureUnits {
public:
    HostTextureUnits() {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
        for (std::size_t i = 0; i < kMainPassUnits.size(); ++i) {
            glActiveTexture(GL_TEXTURE0 + kMainPassUnits[i].unit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[i]);
        }
    }
    ~HostTextureUnits() {
        for (std::size_t i = 0; i < kMainPassUnits.size(); ++i) {
            glActiveTexture(GL_TEXTURE0 + kMainPassUnits[i].unit);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[i]));
        }
        glActiveTexture(static_cast<GLenum>(activeUnit));
    }
    HostTextureUnits(const HostTextureUnits&) = delete;
    HostTextureUnits& operator=(const HostTextureUnits&) = delete;

private:
    GLint activeUnit = GL_TEXTURE0;
    std::array<GLint, kMainPassUnits.size()> textures{};
};

// Uploads from client memory with the default unpack layout whatever the host has set up,
// and puts the host's settings back.
class DefaultUnpackState {
public:
    DefaultUnpackState() {
        for (std::size_t i = 0; i < kSettings.size(); ++i) {
            glGetIntegerv(kSettings[i].name, &saved[i]);
            glPixelStorei(kSettings[i].name, kSettings[i].standard);
        }
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    ~DefaultUnpackState() {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
        for (std::size_t i = 0; i < kSettings.size(); ++i)
            glPixelStorei(kSettings[i].name, saved[i]);
    }
    DefaultUnpackState(const DefaultUnpackState&) = delete;
    DefaultUnpackState& operator=(const DefaultUnpackState&) = delete;

private:
    struct Setting {
        GLenum name;
        GLint standard;
    };
    static constexpr std::array<Setting, 7> kSettings{{
        {GL_UNPACK_ALIGNMENT, 4},
        {GL_UNPACK_ROW_LENGTH, 0},
        {GL_UNPACK_SKIP_ROWS, 0},
        {GL_UNPACK_SKIP_PIXELS, 0},
        {GL_UNPACK_IMAGE_HEIGHT, 0},
        {GL_UNPACK_SKIP_IMAGES, 0},
        {GL_UNPACK_SWAP_BYTES, GL_FALSE},
    }};
    std::array<GLint, kSettings.size()> saved{};
    GLint unpackBuffer = 0;
};

GLuint CreateZeroTexture() {
    GLint hostTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &hostTexture);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0)
        return 0;
    const GLubyte transparent[4] = {0, 0, 0, 0};
    glBindTexture(GL_TEXTURE_2D, texture);
    {
        DefaultUnpackState unpack;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, transparent);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(hostTexture));
    return texture;
}

// The host shows names with spaces for underscores.
std::string DisplayName(std::string name) {
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// Option entries whose values are their indices.
ParamOption::Options Entries(std::initializer_list<const char*> labels) {
    ParamOption::Options options;
    for (const char* label : labels)
        options.push_back({label, static_cast<float>(options.size())});
    return options;
}

float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

FXBase::FXBase() {
    SetMinInputs(1);
    SetMaxInputs(1);
}

FXBase::~FXBase() = default;

void FXBase::SetupFX(const std::string& effectCode, int make3D, int autoMaterialPreset, int scopeMode) {
    autoMaterial = std::clamp(autoMaterialPreset, 0, 9);

    // An effect with a Motion_Sens control of its own does its own motion work.
    if (!GetParam("Motion_Sens")) {
        motionReveal = true;
        AddParam(ParamOption::Create("Motion_Mode", Entries({"No Motion", "Motion"}), 0));
        AddParam(ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
        motionControls = true;
    }
    // Code that reads the body's motion itself rides it its own way.
    genericInertia =
        effectCode.find("bodyVel") == std::string::npos && effectCode.find("inertia") == std::string::npos;

    if (make3D != 0)
        AddParam(ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Debris", 0.35f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Collide", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Ground", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create("Material",
                                 Entries({"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
                                          "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"}),
                                 0));
    AddParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}));
    AddParam(ParamOption::Create("Scope", Entries({"Full Frame", "Person"}), scopeMode == 2 ? 0 : 1));
    AddParam(ParamOption::Create("Mask_Source", Entries({"Alpha (VyrAlpha)", "Luma Key"}), scopeMode == 1 ? 1 : 0));
    AddParam(ParamRange::Create("Luma_Key", 0.12f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create("Render_Scale", Entries({"Auto", "Full", "75%", "50%"}), 0));

    for (FFUInt32 i = 0; i < GetNumParams(); ++i)
        SetParamDisplayName(i, DisplayName(GetParamInfos()[i].name), false);

    vyrfx::MainStages stages;
    stages.genericInertia = genericInertia;
    stages.make3D = make3D != 0;
    stages.motionReveal = motionReveal;
    stages.brand = brandEnabled;
    SetFragmentShader(vyrfx::AssembleMainCode(effectCode, stages));
    if (preEnabled)
        preSource = vyrfx::AssemblePreCode(effectCode);
    if (stateEnabled)
        stateSource = vyrfx::AssembleStateCode(effectCode);
}

void FXBase::EnableState(float scale, int iterations) {
    stateEnabled = true;
    stateScale = std::clamp(FiniteOr(scale, 1.0f), 0.01f, 1.0f);
    stateIterations = std::max(iterations, 1);
}

void FXBase::EnableHistory(int count, float scale, float interval) {
    historyCount = std::clamp(count, 1, 4);
    historyScale = std::clamp(FiniteOr(scale, 0.5f), 0.01f, 1.0f);
    historyInterval = std::max(FiniteOr(interval, 0.1f), 0.0f);
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    preEnabled = true;
    preScale = std::clamp(FiniteOr(scale, 0.5f), 0.01f, 1.0f);
    prePixelBudget = std::isfinite(pixelBudget) && pixelBudget > 0.0 ? pixelBudget : 1036800.0;
    const bool fixed = fixedWidth > 0 && fixedHeight > 0;
    preFixedWidth = fixed ? fixedWidth : 0;
    preFixedHeight = fixed ? fixedHeight : 0;
}

FFResult FXBase::Init() {
    // The effect's own passes use the quick-start assembly and vertex stage, like the main program.
    if (stateEnabled && !stateProgram.Compile(GetVertexShader(), CreateFragmentShader(stateSource)))
        return FF_FAIL;
    if (preEnabled && !preProgram.Compile(GetVertexShader(), CreateFragmentShader(preSource)))
        return FF_FAIL;
    zeroTexture = CreateZeroTexture();
    return zeroTexture != 0 ? FF_SUCCESS : FF_FAIL;
}

void FXBase::Clean() {
    stateProgram.Release();
    preProgram.Release();
    if (zeroTexture != 0) {
        glDeleteTextures(1, &zeroTexture);
        zeroTexture = 0;
    }
}

// The main program draws the whole output in one pass, straight into the host's framebuffer
// with the host's viewport. The program is current with its default and parameter uniforms set.
FFResult FXBase::Render(ProcessOpenGLStruct* frame) {
    const FFGLTextureStruct* input = ffglqs::UsableInputTexture(frame);
    if (!input || !mainShader.IsReady() || zeroTexture == 0)
        return FF_FAIL;
    AfterFields();

    HostTextureUnits hostUnits;
    for (const TextureUnit& binding : kMainPassUnits) {
        glActiveTexture(GL_TEXTURE0 + binding.unit);
        glBindTexture(GL_TEXTURE_2D, binding.unit == 0 ? input->Handle : zeroTexture);
        mainShader.SetInt(binding.sampler, static_cast<GLint>(binding.unit));
    }
    mainShader.SetVec2("maxUV", static_cast<float>(input->Width) / static_cast<float>(input->HardwareWidth),
                       static_cast<float>(input->Height) / static_cast<float>(input->HardwareHeight));
    mainShader.SetFloat("fxInertiaPre", 0.0f);

    if (brandEnabled)
        BindBrand(mainShader.GetGLID());
    BeforeDraw();
    {
        // The quad leaves no vertex array bound; the host may have had one.
        GLint hostVertexArray = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &hostVertexArray);
        quad.Draw();
        glBindVertexArray(static_cast<GLuint>(hostVertexArray));
    }
    AfterDraw();
    if (brandEnabled)
        UnbindBrand();
    return FF_SUCCESS;
}

void FXBase::BeforeDraw() {}
void FXBase::AfterDraw() {}
void FXBase::AfterFields() {}
void FXBase::BindBrand(GLuint) {}
void FXBase::UnbindBrand() {}
