// The shared controls as one frame sees them: read once at the start of the frame, each with
// the fallback its use takes when the effect has no such control. The table of names and
// fallbacks is in FrameControls.cpp.
#pragma once

#include "ffglqs/Plugin.h"

struct FrameControls {
    float maskSource;
    float lumaKey;
    float edgeSmooth;
    float motionMode;
    // Two uses of one control with fallbacks of their own.
    float motion;                // the motion reveal section
    float motionStage;           // the main program's reveal stage
    float motionSens;            // the motion pass of the fields
    float motionDecay;
    float revealSens;            // the motion reveal pass
    float revealDecay;
    float inertia;               // physics and debris
    float inertiaStage;          // the main program's inertia stage
    float studio3D;
    float volume3D;
    float mix;
    float debris;
    float material;
    float collide;
    float ground;
    float delay;                 // when hasDelay
    bool hasDelay;
    // Options read as they are set, without the range rule.
    float scope;                 // when hasScope
    bool hasScope;
    float renderScale;           // when hasRenderScale
    bool hasRenderScale;

    static FrameControls Read(const ffglqs::Plugin& effect);

    // "Full Frame" scope: the mask is full coverage.
    bool FullFrame() const { return hasScope && scope < 0.5f; }
    // "Person" scope, or no Scope control: the stabiliser may run.
    bool PersonScope() const { return !hasScope || scope >= 0.5f; }
    // The Render_Scale option: 0 Auto (also without the control or with a value not a number),
    // 1 Full, 2 75%, 3 50%.
    double RenderScaleOption() const;
    // The after-stages of the main program this frame needs, as MainPrograms bits: each on
    // exactly when the general program's own test of its control would run it.
    unsigned MainStagesOn() const;
};
