// The texture units of the framework's draws, by name. Effect code sees every framework texture at
// a fixed unit in the main, pre-pass and state programs, so these numbers are a contract with the
// effect's GLSL as much as with the C++ that binds them. The framework's own programs set their
// samplers to their units once (ffglex::UniformResolver::Sampler) and their draws bind by unit.
#pragma once

#include <GL/glew.h>

namespace vyrfx {

enum EffectUnit : GLuint {
    kInputUnit = 0,         // inputTexture: the frame input (host input or stabilised picture)
    kMaskFieldUnit = 1,     // maskField
    kMotionFieldUnit = 3,   // motionField
    kPreUnit = 4,           // preTex
    kPhysFieldUnit = 5,     // physField
    kRevealFieldUnit = 6,   // revealField
    kStateUnit = 8,         // stateTex
    kFirstEchoUnit = 9,     // echoTex0 .. echoTex3 on 9 .. 12
    kInertiaFieldUnit = 15, // inertiaField
};

// The field and memory passes, and the copies (history capture, scale-up).
enum PassUnit : GLuint {
    // Mask, blur, stabiliser, motion reveal, history copy, scale-up copy: the picture or field read
    // (inputTexture, src, curTex) and the pass's own previous frame (prevTex).
    kSourceUnit = 0,
    kPreviousUnit = 1,
    kRevealHistoryUnit = 2,  // histTex: the motion reveal's trail
    // Physics, both draws: fieldTex, physTex, physVTex; the solve also signalTex, neighbourTex.
    kPhysicsFieldUnit = 0,
    kPhysicsBodyUnit = 1,
    kPhysicsSpringUnit = 2,
    kPhysicsSignalUnit = 3,
    kPhysicsNeighbourUnit = 4,
    kInertiaBodyUnit = 0,  // physTex of the inertia prefilter
};

// The debris programs: one unit per sampler name, whichever program reads it.
enum DebrisUnit : GLuint {
    kDebrisFrameUnit = 0,       // fxTex: the effect's frame
    kDebrisAtlasUnit = 1,       // atlasTex, and prevAtlas where the atlas is drawn
    kDebrisFirstStateUnit = 2,  // s0Tex .. s3Tex on 2 .. 5
    kDebrisTileMapUnit = 6,     // tileTex
    kDebrisBodyUnit = 7,        // physTex
    kDebrisFieldUnit = 8,       // fieldTex
    kDebrisMotionUnit = 9,      // motionTex
    kDebrisFrontUnit = 10,      // frontTex
    kDebrisBackUnit = 11,       // backTex
    kDebrisGlowFrontUnit = 12,  // glowFrontTex
    kDebrisGlowBackUnit = 13,   // glowBackTex
    kDebrisShadowUnit = 14,     // shadowTex
};

}  // namespace vyrfx
