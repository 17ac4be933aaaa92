// VyrFX: the framework every effect of the family derives from. An effect's constructor
// registers its own parameters and then calls SetupFX with its GLSL text; the framework adds
// the shared controls, assembles the programs, compiles them at OpenGL initialisation, renders
// every frame and releases its OpenGL objects at de-initialisation.
#pragma once

#include <GL/glew.h>

#include <string>

#include "ffglex/RenderTarget.h"
#include "ffglex/ShaderProgram.h"
#include "ffglqs/Effect.h"
#include "framework/FrameMemory.h"
#include "framework/MainPrograms.h"
#include "framework/PerfLog.h"
#include "framework/SharedTargetPool.h"
#include "framework/debris/DebrisSystem.h"
#include "framework/passes/BlurPass.h"
#include "framework/passes/HistoryPass.h"
#include "framework/passes/InertiaPrefilterPass.h"
#include "framework/passes/MaskPass.h"
#include "framework/passes/MotionRevealPass.h"
#include "framework/passes/PhysicsPass.h"
#include "framework/passes/StabiliserPass.h"

namespace ffglex {
class ScopedPassState;
}

class FXBase : public ffglqs::Effect {
public:
    FXBase();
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

protected:
    // The framework initialiser, called once, last in the effect's constructor.
    // make3D non-zero: the Studio_3D control and lighting stage. autoMaterial: the debris preset
    // (0..9) used while Material says None or Auto. scopeMode: defaults of Scope and Mask_Source
    // (0 Person + Alpha, 1 Person + Luma Key, 2 Full Frame + Alpha, others as 0).
    void SetupFX(const std::string& effectCode, int make3D, int autoMaterial, int scopeMode);

    // Optional passes, switched on before SetupFX. They only store their settings; values out
    // of range are replaced by the nearest sensible one (non-finite by the default).
    // State: the effect defines vec4 fxState( vec2 uv ), its memory from frame to frame.
    void EnableState(float scale = 1.0f, int iterations = 1);
    // History: 1 to 4 past frames, captured every `interval` seconds at `scale` of the output.
    void EnableHistory(int count, float scale = 0.5f, float interval = 0.1f);
    // Pre-pass: the effect defines vec4 fxPre( vec2 uv ), drawn smaller; a fixed size replaces
    // the scaled one when both sides are above 0.
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);

    // Set up by SetupFX.
    int autoMaterial = 0;
    bool brandEnabled = false;  // set by an effect before SetupFX
    bool motionControls = false;
    bool motionReveal = false;
    bool genericInertia = false;

    bool stateEnabled = false;
    float stateScale = 1.0f;
    int stateIterations = 1;
    std::string stateSource;
    ffglex::ShaderProgram stateProgram;
    TargetPair statePair;
    int stateWidth = 0;   // size in use; 0 when the targets could not be made
    int stateHeight = 0;
    double stateLast = -1.0;  // host time of the last state step; none yet
    float stateDt = 1.0f / 60.0f;

    int historyCount = 0;
    float historyScale = 0.5f;
    float historyInterval = 0.1f;
    ffglex::RenderTarget historyTargets[4];
    int historyWidth = 0;
    int historyHeight = 0;
    int historyWrite = 0;  // slot of the next single capture
    double historyTimes[4] = {0.0, 0.0, 0.0, 0.0};
    double historyLast = -1.0;  // none yet

    bool preEnabled = false;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;
    int preFixedWidth = 0;
    int preFixedHeight = 0;
    std::string preSource;
    ffglex::ShaderProgram preProgram;
    ffglex::RenderTarget preTarget;
    int preWidth = 0;
    int preHeight = 0;

    // Alpha stabiliser and motion reveal, at the input's allocated size (the render size at most
    // when scaling); their targets keep the input texture's layout.
    TargetPair stabPair;
    TargetPair revealPair;
    int stabWidth = 0;
    int stabHeight = 0;
    WarmUp stabWarmUp;
    WarmUp revealWarmUp;
    bool stabActive = false;
    bool revealActive = false;

    // Fields: 480 x fieldH, following the aspect of the host's recorded viewport.
    static constexpr int kFieldWidth = 480;
    ffglex::RenderTarget fieldRaw;
    ffglex::RenderTarget fieldBlur;
    TargetPair fieldPair;
    TargetPair motionPair;
    TargetPair bodyPair;
    TargetPair springPair;  // flips together with bodyPair
    ffglex::RenderTarget inertiaTarget;
    WarmUp fieldWarmUp;
    WarmUp motionWarmUp{0};   // the field allocation sets it going
    WarmUp physicsWarmUp{0};
    int fieldWidth = 0;       // size the field targets were created at
    int fieldHeight = 0;

    // Frame clock shared by the passes.
    float frameDt = 1.0f / 60.0f;
    double lastFrameTime = -1.0;  // none yet
    float barCount = 0.0f;
    float lastBarPhase = 0.0f;

    // Debris: pieces breaking off moving bodies, on while a Material is chosen and Debris is
    // above 0.001; the main pass then draws into its effect target.
    vyrfx::DebrisSystem debris;

    // The main program variant the last frame drew with (the general one or a narrower one); 0
    // before the first frame since Init.
    GLuint drawnMainProgram = 0;

private:
    // The sizes of one frame, worked out from the recorded and the current viewport.
    struct FrameSizes {
        GLint viewport[4];  // the host's, queried once per frame
        float renderScale;
        int renderWidth;
        int renderHeight;
        int renderHeightUnclamped;
    };
    // What a frame's passes read: the frame input (the host's, or the stabilised picture) and
    // the part of it that is visible.
    struct FrameInput {
        GLuint texture;
        float maxU;
        float maxV;
    };

    // The current value of a control, or the fallback when the effect has no such control.
    float ControlValue(const char* name, float fallback) const;
    static int FieldHeightFor(const FFGLViewportStruct& viewport);
    float RenderScale(int width, int height) const;
    bool AllocateFields(int height);
    void UpdateFrameClock();
    // Section "stab": answers the frame input for every later pass.
    GLuint RunStabiliserSection(const FFGLTextureStruct& hostInput, const FrameSizes& sizes, float edgeSmooth,
                                float edgeHold);
    void RunFields(const FrameInput& input, const FrameSizes& sizes, float edgeSmooth, float edgeHold);
    void CaptureHistory(const FrameInput& input, const FrameSizes& sizes);
    void RunPrePass(const FrameInput& input, const FrameSizes& sizes);
    void RunStatePasses(const FrameInput& input, const FrameSizes& sizes);
    // The framework textures an effect program reads (input, mask, motion, physics, pre-pass)
    // and the uniforms that go with them; shared by the pre-pass, state and main passes.
    void AddEffectInputs(fxpass::TextureSet& textures, const FrameInput& input, bool withPre) const;
    void SendEffectInputUniforms(ffglex::ShaderProgram& program, const FrameInput& input) const;
    // The route the main pass draws into: the pooled reduced-size target, or null for the host's.
    const ffglex::RenderTarget* ChooseOutputTarget(const FrameSizes& sizes);
    // The after-stages this frame needs, as MainPrograms bits: each on exactly when the general
    // program's own test of its control would run it.
    unsigned MainStagesOn() const;
    void RunMainPass(const FrameInput& input, const ffglex::RenderTarget* offscreen);
    void ScaleUp(const ffglex::RenderTarget& scaled, const FrameSizes& sizes);
    // Section "debris": the controls asking for it, its resources at the render size (given
    // back when the controls do not ask for it or they cannot be had), the simulation step,
    // and the composite into the host's framebuffer at its viewport.
    bool DebrisSelected() const;
    bool PrepareDebris(const FrameSizes& sizes);
    const vyrfx::DebrisMaterial& DebrisMaterialNow() const;
    void SimulateDebris();
    // Bins and accumulates the pieces with the framework's own pass state, and draws into the
    // host's framebuffer with the host's output state.
    void DrawDebris(const GLint viewport[4], ffglex::ScopedPassState& passState);

    vyrfx::MainPrograms mainPrograms;
    MaskPass maskPass;
    BlurPass blurPass;
    PhysicsPass physicsPass;
    InertiaPrefilterPass inertiaPrefilterPass;
    StabiliserPass stabiliserPass;
    MotionRevealPass motionRevealPass;  // compiled by Init; failed, its pass is left out
    HistoryPass historyPass;

    // Output: the scale-up copy, compiled by Init; failed, the scaled route is left out.
    ffglex::ShaderProgram outputCopyProgram;
    SharedTargetPool::Slot scaledTarget = nullptr;
    int scaledWidth = 0;
    int scaledHeight = 0;

    PerfLog perfLog;
};
