// The framework's GLSL texts, compiled in from framework/glsl/*.glsl (cmake/EmbedText.cmake).
#pragma once

namespace embedded {

extern const char SafeMath_glsl[];
extern const char Common_glsl[];
extern const char VolumeLighting_glsl[];
extern const char WrapperMain_glsl[];
extern const char PreMain_glsl[];
extern const char StateMain_glsl[];

}  // namespace embedded
