// Effect GLSL into complete fragment code: the effect's short text is wrapped with the main
// header, the safe-math library, the VyrFX common library (with volume lighting) and a main of
// the framework's, and its calls of a few built-ins are renamed to guarded versions.
// Pure text work: no OpenGL call, no failure; any effect code is accepted.
#pragma once

#include <string>

namespace vyrfx {

// Stage switches of the main program. The effect's general program has those it was built
// with; a variant drops the ones that are off for a frame (see MainPrograms).
struct MainStages {
    bool genericInertia = false;
    bool make3D = false;
    bool motionReveal = false;
    bool brand = false;
    bool volume3D = true;  // vol3D lights; off, it returns its colour unchanged
    // Off, the effect's Mix control is the constant 1: the blend with the input folds away
    // (its untouched input is not even read).
    bool mixBlend = true;
};

// Renames calls of `name`: an occurrence counts when the character before it is not a letter,
// digit, "." or "_" and the next character after any spaces or tabs (not new-lines) is "(".
// Only the name is replaced; searching continues after the replacement.
void RewriteCalls(std::string& text, const std::string& name, const std::string& replacement);

// The safe-math rewrite: calls of smoothstep, normalize, sqrt, pow, atan, log2 and log (in
// that order) become calls of fxSmoothstep, fxNormalize, fxSqrt, fxPow, fxAtan, fxLog2, fxLog.
void RewriteSafeMath(std::string& text);

// The five stage macros, Mix as the constant 1 when its blend is off, and the declarations
// the main program adds.
std::string MainHeader(const MainStages& stages);

// The main program's code: the effect's first "void main()" becomes fxMainVyr, which the
// framework's main calls; every "i_uv" of the effect reads the inertia-displaced fxUV.
std::string AssembleMainCode(const std::string& effectCode, const MainStages& stages);

// The pre-pass and state-pass programs' code around the effect's fxPre / fxState; the effect's
// own main is kept under the name fxUnusedMainVyr.
std::string AssemblePreCode(const std::string& effectCode);
std::string AssembleStateCode(const std::string& effectCode);

}  // namespace vyrfx
