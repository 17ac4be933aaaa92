#include "framework/FXBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/FrameControls.h"
#include "framework/ShaderAssembly.h"
#include "framework/SharedControls.h"

namespace {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

// The host shows names with spaces for underscores.
std::string DisplayName(std::string name) {
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// A shared control as a parameter, with its own default or `defaultValue` when given.
std::shared_ptr<ffglqs::Param> Create(const vyrfx::SharedControl& control, float defaultValue) {
    if (!control.labels)
        return ParamRange::Create(control.name, defaultValue, {control.minimum, control.maximum});
    ParamOption::Options options;
    for (const std::string& label : control.labels())
        options.push_back({label, static_cast<float>(options.size())});
    return ParamOption::Create(control.name, options, static_cast<int>(defaultValue));
}
std::shared_ptr<ffglqs::Param> Create(const vyrfx::SharedControl& control) {
    return Create(control, control.defaultValue);
}

float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

FXBase::~FXBase() = default;

void FXBase::SetupFX(const std::string& effectCode, int make3D, int autoMaterialPreset, int scopeMode) {
    setup.autoMaterial = std::clamp(autoMaterialPreset, 0, 9);

    namespace shared = vyrfx::shared;
    // An effect with a Motion_Sens control of its own does its own motion work.
    if (!GetParam(shared::kMotionSens.name)) {
        setup.motionReveal = true;
        for (const vyrfx::SharedControl* control :
             {&shared::kMotionMode, &shared::kMotion, &shared::kMotionSens, &shared::kMotionDecay})
            AddParam(Create(*control));
        setup.motionControls = true;
    }
    // Code that reads the body's motion itself rides it its own way.
    setup.genericInertia =
        effectCode.find("bodyVel") == std::string::npos && effectCode.find("inertia") == std::string::npos;

    if (make3D != 0)
        AddParam(Create(shared::kStudio3D));
    for (const vyrfx::SharedControl* control : {&shared::kDebris, &shared::kCollide, &shared::kGround,
                                                &shared::kMaterial, &shared::kEdgeSmooth, &shared::kInertia})
        AddParam(Create(*control));
    AddParam(Create(shared::kScope, scopeMode == 2 ? 0.0f : 1.0f));
    AddParam(Create(shared::kMaskSource, scopeMode == 1 ? 1.0f : 0.0f));
    AddParam(Create(shared::kLumaKey));
    AddParam(Create(shared::kRenderScale));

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

void FXBase::EnableState(const StateStage::Settings& settings) {
    const StateStage::Settings defaults;
    state.emplace(StateStage::Settings{std::clamp(FiniteOr(settings.scale, defaults.scale), 0.01f, 1.0f),
                                       std::max(settings.iterations, 1)});
}

void FXBase::EnableHistory(const HistoryStage::Settings& settings) {
    const HistoryStage::Settings defaults;
    history.emplace(HistoryStage::Settings{std::clamp(settings.count, 1, HistoryStage::kMaxSlots),
                                           std::clamp(FiniteOr(settings.scale, defaults.scale), 0.01f, 1.0f),
                                           std::max(FiniteOr(settings.interval, defaults.interval), 0.0f)});
}

void FXBase::EnablePre(const PrePassStage::Settings& settings) {
    const PrePassStage::Settings defaults;
    const bool fixed = settings.fixedWidth > 0 && settings.fixedHeight > 0;
    const double budget = settings.pixelBudget;
    pre.emplace(PrePassStage::Settings{std::clamp(FiniteOr(settings.scale, defaults.scale), 0.01f, 1.0f),
                                       std::isfinite(budget) && budget > 0.0 ? budget : defaults.pixelBudget,
                                       fixed ? settings.fixedWidth : defaults.fixedWidth,
                                       fixed ? settings.fixedHeight : defaults.fixedHeight});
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
    debris.Expect(ChosenMaterial(controls), compiles);
    // The motion field is drawn only on frames something reads it: debris, or the effect's own
    // code, whose programs name the sampler once linked.
    const auto reads = [](GLuint program) { return program && glGetUniformLocation(program, "motionField") >= 0; };
    setup.motionFieldRead = setup.motionControls && (reads(mainShader.GetGLID()) || (pre && reads(pre->Program().Id())) ||
                                                     (state && reads(state->Program().Id())));
    return FF_SUCCESS;
}

const vyrfx::DebrisMaterial* FXBase::ChosenMaterial(const FrameControls& controls) const {
    const int row = vyrfx::DebrisMaterialRow(controls.material, setup.autoMaterial);
    return row >= 0 ? &vyrfx::kDebrisMaterials[row] : nullptr;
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
