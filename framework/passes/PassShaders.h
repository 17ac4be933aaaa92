// The fragment stages of the framework's own passes, compiled in from framework/glsl/.
#pragma once

namespace embedded {

extern const char Fullscreen_vert_glsl[];
extern const char Finite_glsl[];
extern const char TexelNear_glsl[];
extern const char OutputCopy_glsl[];
extern const char FieldMask_glsl[];
extern const char FieldBlur_glsl[];
extern const char Physics_glsl[];
extern const char PhysicsSignal_glsl[];
extern const char InertiaPrefilter_glsl[];
extern const char Stabiliser_glsl[];
extern const char MotionReveal_glsl[];
extern const char HistoryCopy_glsl[];

}  // namespace embedded
