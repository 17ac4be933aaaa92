// The texture units of the framework's draws, by name. Effect code sees every framework texture at
// a fixed unit in the main, pre-pass and state programs, so these numbers are a contract with the
// effect's GLSL as much as with the C++ that binds them.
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

}  // namespace vyrfx
