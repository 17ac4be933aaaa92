#include <utility>

#include "ffglex/ScopedBindings.h"

namespace fxpass {

template <typename SetUniforms>
void DrawWithTextures(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, const TextureSet& textures,
                      SetUniforms&& setUniforms) {
    ffglex::ScopedProgramBinding programBinding(program.GetGLID());
    BindTextures(program, textures);
    setUniforms(program);
    quad.Draw();
    UnbindTextures(textures);
}

template <typename SetUniforms>
void DrawPass(ffglex::ShaderProgram& program, const ffglex::RenderTarget& target, const ffglex::ScreenQuad& quad,
              const TextureSet& textures, SetUniforms&& setUniforms) {
    ffglex::ScopedFramebufferBinding framebufferBinding(target.GetFramebuffer());
    glViewport(0, 0, target.GetWidth(), target.GetHeight());
    DrawWithTextures(program, quad, textures, std::forward<SetUniforms>(setUniforms));
}

}  // namespace fxpass
