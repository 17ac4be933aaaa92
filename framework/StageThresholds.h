// Where the main program's after-stages switch on. The C++ that picks a variant and the GLSL
// that runs a stage both test these (the GLSL as FX_STAGE_ON and FX_OPTION_ON, which the shader
// assembly writes from these values): a variant must leave a stage out exactly where the
// general program would skip it.
#pragma once

namespace vyrfx {

inline constexpr float kStageOn = 0.001f;  // an amount control above this runs its stage
inline constexpr float kOptionOn = 0.5f;   // an option above this is its second entry or later

}  // namespace vyrfx
