#include "framework/FXBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "framework/FrameControls.h"
#include "framework/ShaderAssembly.h"

namespace {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

// The host shows names with spaces for underscores.
std::string DisplayName(std::string name) {
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// Option entries whose values are their indices.
ParamOption::Options Entries(const std::vector<std::string>& labels) {
    ParamOption::Options options;
    for (const std::string& label : labels)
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
    setup.autoMaterial = std::clamp(autoMaterialPreset, 0, 9);

    // An effect with a Motion_Sens control of its own does its own motion work.
    if (!GetParam("Motion_Sens")) {
        setup.motionReveal = true;
        AddParam(ParamOption::Create("Motion_Mode", Entries({"No Motion", "Motion"}), 0));
        AddParam(ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
        setup.motionControls = true;
    }
    // Code that reads the body's motion itself rides it its own way.
    setup.genericInertia =
        effectCode.find("bodyVel") == std::string::npos && effectCode.find("inertia") == std::string::npos;

    if (make3D != 0)
        AddParam(ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Debris", 0.35f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Collide", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Ground", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create("Material", Entries(vyrfx::DebrisMaterialEntries()), 0));
    AddParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}));
    AddParam(ParamOption::Create("Scope", Entries({"Full Frame", "Person"}), scopeMode == 2 ? 0 : 1));
    AddParam(ParamOption::Create("Mask_Source", Entries({"Alpha (VyrAlpha)", "Luma Key"}), scopeMode == 1 ? 1 : 0));
    AddParam(ParamRange::Create("Luma_Key", 0.12f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create("Render_Scale", Entries({"Auto", "Full", "75%", "50%"}), 0));

    for (FFUInt32 i = 0; i < GetNumParams(); ++i)
        SetParamDisplayName(i, DisplayName(GetParamInfos()[i].name), false);

    vyrfx::MainStages stages;
    stages.genericInertia = setup.genericInertia;
    stages.make3D = make3D != 0;
    stages.motionReveal = setup.motionReveal;
    stages.brand = brandEnabled;
    SetFragmentShader(vyrfx::AssembleMainCode(effectCode, stages));
    mainPrograms.Setup(effectCode, stages, CreateFragmentShader(""));
    if (pre)
        pre->Program().SetSource(vyrfx::AssemblePreCode(effectCode));
    if (state)
        state->Program().SetSource(vyrfx::AssembleStateCode(effectCode));
}

void FXBase::EnableState(float scale, int iterations) {
    state.emplace(StateStage::Settings{std::clamp(FiniteOr(scale, 1.0f), 0.01f, 1.0f), std::max(iterations, 1)});
}

void FXBase::EnableHistory(int count, float scale, float interval) {
    history.emplace(HistoryStage::Settings{std::clamp(count, 1, HistoryStage::kMaxSlots),
                                           std::clamp(FiniteOr(scale, 0.5f), 0.01f, 1.0f),
                                           std::max(FiniteOr(interval, 0.1f), 0.0f)});
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    const bool fixed = fixedWidth > 0 && fixedHeight > 0;
    pre.emplace(PrePassStage::Settings{std::clamp(FiniteOr(scale, 0.5f), 0.01f, 1.0f),
                                       std::isfinite(pixelBudget) && pixelBudget > 0.0 ? pixelBudget : 1036800.0,
                                       fixed ? fixedWidth : 0, fixed ? fixedHeight : 0});
}

FFResult FXBase::Init() {
    // Framework programs first, in the order the frame uses them; the effect's own pre-pass and
    // state programs use the quick-start assembly and vertex stage, like the main program.
    const bool compiled =
        fields.Compile(setup.motionControls, setup.genericInertia) &&
        (!state || state->Program().Compile(GetVertexShader(), CreateFragmentShader(state->Program().Source()))) &&
        (!pre || pre->Program().Compile(GetVertexShader(), CreateFragmentShader(pre->Program().Source()))) &&
        (!history || history->Compile()) && stabiliser.Compile(setup.motionReveal);
    if (!compiled)
        return FF_FAIL;
    // What a frame may need later is made ready now, so no frame waits for a compiler: the main
    // program's variant for the controls as they are, the motion reveal (above) and the scale-up
    // copy (a failure of these only leaves their pass or route out).
    const FrameControls controls = FrameControls::Read(*this);
    compiles.Begin();
    mainPrograms.Prepare(controls.MainStagesOn(), GetVertexShader(), compiles);
    scaledOutput.Compile();
    // Where the driver compiles in the background, every debris material's programs are started
    // ahead, a few a frame, the chosen one's first, so choosing one shows pieces at once.
    const int row = vyrfx::DebrisMaterialRow(controls.material, setup.autoMaterial);
    debris.Expect(row >= 0 ? &vyrfx::kDebrisMaterials[row] : nullptr, compiles);
    return FF_SUCCESS;
}

void FXBase::Clean() {
    // Also reached after a failed or partial Init: every release accepts an empty object.
    fields.Release();
    stabiliser.Release();
    if (history)
        history->Release();
    if (pre)
        pre->Release();
    if (state)
        state->Release();
    compiles.Release();
    mainPrograms.Release();
    drawnMainProgram = 0;
    scaledOutput.Release();
    debris.Release();
    perfLog.ReleaseQueries();
}

void FXBase::BeforeDraw() {}
void FXBase::AfterDraw() {}
void FXBase::AfterFields() {}
void FXBase::BindBrand(GLuint) {}
void FXBase::UnbindBrand() {}
