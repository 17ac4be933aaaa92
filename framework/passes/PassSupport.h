// What every framework pass shares: its program (the pass's fragment stage with the fullscreen
// vertex stage) and one draw of the screen quad over a whole target with textures on units.
#pragma once

#include <initializer_list>

#include "ffglex/RenderTarget.h"
#include "ffglex/ScreenQuad.h"
#include "ffglex/ShaderProgram.h"

namespace fxpass {

struct UnitTexture {
    GLuint unit;
    GLuint texture;
    const char* sampler;
};

// Compiles a standalone framework program from its fragment stage.
bool CompileFramework(ffglex::ShaderProgram& program, const char* fragmentSource);

// Binds the target (the previous framebuffers come back afterwards), sets the viewport to the
// whole target, binds the textures and their samplers, runs setUniforms with the program
// current, draws, and unbinds every unit it bound. The viewport is left for the caller to restore.
template <typename SetUniforms>
void DrawPass(ffglex::ShaderProgram& program, const ffglex::RenderTarget& target, const ffglex::ScreenQuad& quad,
              std::initializer_list<UnitTexture> textures, SetUniforms&& setUniforms);

// The same drawing into whatever framebuffer and viewport are current.
template <typename SetUniforms>
void DrawWithTextures(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
                      std::initializer_list<UnitTexture> textures, SetUniforms&& setUniforms);

}  // namespace fxpass

#include "framework/passes/PassSupport.inl"
