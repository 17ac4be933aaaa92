// The quick-start effect: one input texture, the effect vertex stage (which hands the
// fragment stage i_uv scaled by maxUV) and a single-pass default render.
#pragma once

#include "ffglqs/Plugin.h"

namespace ffglqs {

class Effect : public Plugin {
public:
    Effect();

    // Draws the main program once over the viewport with the input on unit 0.
    FFResult Render(ProcessOpenGLStruct* frame) override;
};

// The first input texture of a frame when it is usable (non-null, non-zero sizes, a texture
// name), else null.
const FFGLTextureStruct* UsableInputTexture(const ProcessOpenGLStruct* frame);

}  // namespace ffglqs
