// The "pre" section's stage, for effects that enable it: the effect's fxPre drawn once per
// frame, smaller than the output, into a float target that later passes read as preTex.
#pragma once

#include "ffglex/RenderTarget.h"
#include "ffglex/ScreenQuad.h"
#include "ffglqs/Plugin.h"
#include "framework/EffectInputs.h"

class PrePassStage {
public:
    // EnablePre's settings; the member initialisers are the defaults.
    struct Settings {
        float scale = 0.5f;               // of the render size
        double pixelBudget = 1036800.0;   // pixels at most
        int fixedWidth = 0;               // both above 0: this size, in full float
        int fixedHeight = 0;
    };
    explicit PrePassStage(const Settings& settings) : settings(settings) {}

    EffectProgram& Program() { return program; }
    const EffectProgram& Program() const { return program; }
    void Release();

    struct Params {
        int renderWidth;
        int renderHeight;
        int renderHeightUnclamped;  // before its minimum of 16
    };
    // Draws the pre-pass with the effect's uniforms (defaults and one per parameter) and the
    // framework's inputs; the target drawn, or null when it cannot be made (retried next frame).
    const ffglex::RenderTarget* Run(const ffglex::ScreenQuad& quad, const EffectInputs& inputs, ffglqs::Plugin& effect,
                                    const Params& params);

    // Read-only views.
    const Settings& GetSettings() const { return settings; }
    const ffglex::RenderTarget& Target() const { return preTarget; }

private:
    Settings settings;
    EffectProgram program;
    ffglex::RenderTarget preTarget;
};
