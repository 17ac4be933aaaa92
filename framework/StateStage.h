// The "state" section's stage, for effects that enable it: the effect's fxState, its memory
// from frame to frame, stepped a number of times per frame in a half-float pair.
#pragma once

#include "ffglex/ScreenQuad.h"
#include "ffglqs/Plugin.h"
#include "framework/EffectInputs.h"
#include "framework/FrameMemory.h"

class StateStage {
public:
    // EnableState's settings; the member initialisers are the defaults.
    struct Settings {
        float scale = 1.0f;  // of the host viewport
        int iterations = 1;  // steps per frame
    };
    explicit StateStage(const Settings& settings) : settings(settings) {}

    EffectProgram& Program() { return program; }
    const EffectProgram& Program() const { return program; }
    // Programs and targets; the next frame starts the state afresh.
    void Release();

    struct Params {
        int viewportWidth;  // the host's
        int viewportHeight;
        double now;  // host time
    };
    // Makes the pair at its size (retried next frame), steps the state's time, starts it afresh
    // after a pause or on new targets, and runs the iterations with the effect's uniforms.
    void Run(const ffglex::ScreenQuad& quad, const EffectInputs& inputs, ffglqs::Plugin& effect, const Params& params);

    // The uniforms of the state for a program that reads it, into the program current, whose
    // handles `uniforms` are.
    void SendUniforms(const vyrfx::EffectUniforms& uniforms) const;

    // Read-only views.
    const Settings& GetSettings() const { return settings; }
    bool Exists() const { return statePair.Exists(); }
    const TargetPair& StatePair() const { return statePair; }
    float StateDt() const { return stateDt; }
    double LastStep() const { return stateLast; }

private:
    Settings settings;
    EffectProgram program;
    TargetPair statePair;
    double stateLast = -1.0;  // host time of the stateLast state step; none yet
    float stateDt = 1.0f / 60.0f;
};
