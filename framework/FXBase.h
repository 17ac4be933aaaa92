// VyrFX: the framework every effect of the family derives from. An effect's constructor
// registers its own parameters and then calls SetupFX with its GLSL text; the framework adds
// the shared controls, assembles the programs, compiles them at OpenGL initialisation, renders
// every frame and releases its OpenGL objects at de-initialisation.
#pragma once

#include <GL/glew.h>

#include <string>

#include "ffglex/ShaderProgram.h"
#include "ffglqs/Effect.h"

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

    int historyCount = 0;
    float historyScale = 0.5f;
    float historyInterval = 0.1f;

    bool preEnabled = false;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;
    int preFixedWidth = 0;
    int preFixedHeight = 0;
    std::string preSource;
    ffglex::ShaderProgram preProgram;

private:
    // A 1 x 1 transparent texture on every framework unit, so unfilled fields read as zero (an
    // empty unit reads as opaque black, which the inertia stage would take for a displacement).
    GLuint zeroTexture = 0;
};
