// VyrFX: the framework every effect of the family derives from. An effect's constructor
// registers its own parameters and then calls SetupFX with its GLSL text; the framework adds
// the shared controls, assembles the programs, compiles them at OpenGL initialisation, renders
// every frame and releases its OpenGL objects at de-initialisation.
//
// FXBase conducts; the work is done by stages that each own their programs and targets
// (FieldStage, StabiliserStage, HistoryStage, PrePassStage, StateStage, ScaledOutput and
// vyrfx::DebrisSystem). The road of a frame is FXBase::Render in FXBaseRender.cpp.
#pragma once

#include <GL/glew.h>

#include <optional>
#include <string>

#include "ffglex/RenderTarget.h"
#include "ffglqs/Effect.h"
#include "framework/FieldStage.h"
#include "framework/CompileScheduler.h"
#include "framework/FrameClock.h"
#include "framework/HistoryStage.h"
#include "framework/MainPrograms.h"
#include "framework/PerfLog.h"
#include "framework/PrePassStage.h"
#include "framework/ScaledOutput.h"
#include "framework/StabiliserStage.h"
#include "framework/StateStage.h"
#include "framework/debris/DebrisSystem.h"

struct EffectInputs;
struct FrameControls;

class FXBase : public ffglqs::Effect {
public:
    ~FXBase() override;

    FFResult Init() override;
    FFResult Render(ProcessOpenGLStruct* frame) override;
    void Clean() override;

    // Hooks for effects; the framework's versions do nothing. Around the main draw the order is
    // BindBrand (with brandEnabled), BeforeDraw, draw, AfterDraw, UnbindBrand (with brandEnabled).
    virtual void BeforeDraw();
    virtual void AfterDraw();
    // Once per frame when this frame's fields are complete, before the effect's own passes.
    virtual void AfterFields();
    virtual void BindBrand(GLuint mainProgram);
    virtual void UnbindBrand();

    // What SetupFX settled from the effect's controls and code.
    struct SetupResults {
        int autoMaterial = 0;         // the debris preset (0..9) while Material says None or Auto
        bool motionControls = false;  // the framework's motion controls and motion field
        bool motionReveal = false;
        bool genericInertia = false;  // the framework rides the effect on the body
        bool motionFieldRead = false;  // the effect's own programs sample motionField (known once linked)
    };
    const SetupResults& Setup() const { return setup; }

    // Read-only views of the stages and clocks, for effects and diagnostics. The optional
    // memories are null unless the effect enabled them.
    const FieldStage& Fields() const { return fields; }
    const StabiliserStage& Stabiliser() const { return stabiliser; }
    const HistoryStage* History() const { return history ? &*history : nullptr; }
    const PrePassStage* PrePass() const { return pre ? &*pre : nullptr; }
    const StateStage* State() const { return state ? &*state : nullptr; }
    const vyrfx::DebrisSystem& Debris() const { return debris; }
    const FrameClock& Clock() const { return clock; }
    // The main program variant the last frame drew with (the general one or a narrower one); 0
    // before the first frame since Init.
    GLuint DrawnMainProgram() const { return drawnMainProgram; }

protected:
    // The framework initialiser, called once, last in the effect's constructor.
    // make3D non-zero: the Studio_3D control and lighting stage. autoMaterial: the debris preset
    // (0..9) used while Material says None or Auto. scopeMode: defaults of Scope and Mask_Source
    // (0 Person + Alpha, 1 Person + Luma Key, 2 Full Frame + Alpha, others as 0).
    void SetupFX(const std::string& effectCode, int make3D, int autoMaterial, int scopeMode);

    // Optional passes, switched on before SetupFX. They only store their settings (defaults in
    // each stage's Settings); values out of range are replaced by the nearest sensible one
    // (non-finite by the default).
    // State: the effect defines vec4 fxState( vec2 uv ), its memory from frame to frame.
    void EnableState(const StateStage::Settings& settings = {});
    // History: 1 to 4 past frames, captured every `interval` seconds at `scale` of the output.
    void EnableHistory(const HistoryStage::Settings& settings = {});
    // Pre-pass: the effect defines vec4 fxPre( vec2 uv ), drawn smaller; a fixed size replaces
    // the scaled one when both sides are above 0.
    void EnablePre(const PrePassStage::Settings& settings = {});

    bool brandEnabled = false;  // set by an effect before SetupFX

private:
    // The sizes of one frame, worked out from the current viewport and the render scale.
    struct FrameSizes {
        GLint viewport[4];  // the host's, queried once per frame
        float renderScale;
        int renderWidth;
        int renderHeight;
        int renderHeightUnclamped;
    };

    // Section "main": the main program over the whole output, into `offscreen` (cleared first)
    // or, when null, into the host's framebuffer at its viewport.
    void RunMainPass(const EffectInputs& inputs, const FrameControls& controls, const ffglex::RenderTarget* offscreen);
    // The debris route's resources at the render size for the material the controls choose;
    // the material when the route is taken this frame, else null (the frame-sized targets go
    // back when the controls do not ask for debris or they cannot be had).
    const vyrfx::DebrisMaterial* PrepareDebris(const FrameControls& controls, const FrameSizes& sizes);
    // The material the controls choose, or null for none.
    const vyrfx::DebrisMaterial* ChosenMaterial(const FrameControls& controls) const;
    void SimulateDebris(const vyrfx::DebrisMaterial& material, const FrameControls& controls);

    SetupResults setup;
    FieldStage fields;
    StabiliserStage stabiliser;
    std::optional<HistoryStage> history;
    std::optional<PrePassStage> pre;
    std::optional<StateStage> state;
    // The compiles of the main program's variants and the debris programs, scheduled together.
    vyrfx::CompileScheduler compiles;
    vyrfx::MainPrograms mainPrograms;
    ScaledOutput scaledOutput;
    // Debris: pieces breaking off moving bodies, on while a Material is chosen and Debris is
    // above 0.001; the main pass then draws into its effect target.
    vyrfx::DebrisSystem debris;

    FrameClock clock;
    BeatClock beat;
    GLuint drawnMainProgram = 0;
    PerfLog perfLog;
};
