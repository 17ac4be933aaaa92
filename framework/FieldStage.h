// The "fields" section's stage: the mask field (mask, blur and smoothing passes), the motion
// field, the body physics and the inertia prefilter, with their targets, all 480 x fieldH in
// half float. It owns its passes and targets; FXBase's pipeline gives it the frame's values.
#pragma once

#include <GL/glew.h>

#include "ffglex/RenderTarget.h"
#include "ffglex/ScreenQuad.h"
#include "framework/FrameMemory.h"
#include "framework/passes/BlurPass.h"
#include "framework/passes/InertiaPrefilterPass.h"
#include "framework/passes/MaskPass.h"
#include "framework/passes/PhysicsPass.h"

class FieldStage {
public:
    static constexpr int kFieldWidth = 480;

    // withMotion: the effect has a motion field. withInertia: the framework rides the effect
    // on the body (the inertia prefilter and its target).
    bool Compile(bool withMotion, bool withInertia);
    void Release();

    // The targets at 480 x height, made together: when one cannot be made none is kept, so the
    // next frame makes them all again. New ones restart the warm-ups.
    ffglex::Ensured Allocate(int height);

    // The field height for the host's recorded viewport, following its aspect.
    static int HeightFor(const FFGLViewportStruct& viewport);

    struct MaskParams {
        fxpass::Picture input;  // the frame input
        float maskMode;     // 0 alpha, 1 luma key, 2 full frame
        float lumaKey;
        float edgeSmooth;
        float edgeHold;     // pow(0.9 Edge_Smooth, 60 frameDt)
        float motionSens;
        float motionDecay;  // per 1/60 s
        float frameDt;      // the previous frame's
        bool motionRead;    // something reads the motion field this frame
    };
    // Mask, blur and smoothing, and the motion field with the mask pass's draw while something
    // reads it. Its memory then starts from rest again, as with new targets: what it holds is
    // from the last frame it ran, however long ago.
    void RunMask(const ffglex::ScreenQuad& quad, const MaskParams& params);

    struct PhysicsParams {
        float frameDt;  // this frame's
        float inertia;
        GLint viewportWidth;  // the host's, for the prefilter's round disc
        GLint viewportHeight;
    };
    // The body physics on this frame's mask field, then the inertia prefilter.
    void RunPhysics(const ffglex::ScreenQuad& quad, const PhysicsParams& params);

    // Read-only views. The fields' size is 0 x 0 until the targets exist.
    int Width() const { return fieldRaw.GetWidth(); }
    int Height() const { return fieldRaw.GetHeight(); }
    const ffglex::RenderTarget& Raw() const { return fieldRaw; }
    const ffglex::RenderTarget& Blur() const { return fieldBlur; }
    const TargetPair& FieldPair() const { return fieldPair; }
    const TargetPair& MotionPair() const { return motionPair; }
    const TargetPair& BodyPair() const { return bodyPair; }
    const TargetPair& SpringPair() const { return springPair; }
    const ffglex::RenderTarget& InertiaTarget() const { return inertiaTarget; }

private:
    bool CreateTargets(int height);
    void ReleaseTargets();

    bool withMotion = false;
    bool withInertia = false;
    MaskPass maskPass;
    BlurPass blurPass;
    PhysicsPass physicsPass;
    InertiaPrefilterPass inertiaPrefilterPass;

    ffglex::RenderTarget fieldRaw;
    ffglex::RenderTarget fieldBlur;
    TargetPair fieldPair;
    TargetPair motionPair;
    TargetPair bodyPair;
    TargetPair springPair;  // flips together with bodyPair
    ffglex::RenderTarget inertiaTarget;
    WarmUp fieldWarmUp;
    WarmUp motionWarmUp{0};
    bool motionRan = false;  // the last frame drew the motion field into the current targets
    WarmUp physicsWarmUp{0};
};
