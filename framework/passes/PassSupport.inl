#include <utility>

#include "ffglex/ScopedBindings.h"

namespace fxpass {

template <typename SetUniforms>
void DrawWithTextures(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, const TextureSet& textures,
                      SetUniforms&& setUniforms) {
    ffglex::ScopedProgramBinding programBinding(program.GetGLID());
    BindTextures(textures);
    setUniforms(program);
    quad.Draw();
    UnbindTextures(textures);
}

template <typename SetUniforms>
void DrawPass(ffglex::ShaderProgram& program, const ffglex::RenderTarget& target, const ffglex::ScreenQuad& quad,
              const TextureSet& textures, SetUniforms&& setUniforms) {
    ffglex::ScopedFramebufferBinding framebufferBinding(target.GetFramebuffer());
    ffglex::ScopedViewport viewport(0, 0, target.GetWidth(), target.GetHeight());
    DrawWithTextures(program, quad, textures, std::forward<SetUniforms>(setUniforms));
}

template <typename SetUniforms>
void DrawIntoTwo(const PassFramebuffer& framebuffer, const ffglex::RenderTarget& first, const ffglex::RenderTarget& second,
                 ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, const TextureSet& textures,
                 SetUniforms&& setUniforms) {
    ffglex::ScopedFramebufferBinding binding(framebuffer.Get());
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, first.GetTexture(), 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, second.GetTexture(), 0);
    const GLenum outputs[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, outputs);
    ffglex::ScopedViewport viewport(0, 0, first.GetWidth(), first.GetHeight());
    DrawWithTextures(program, quad, textures, std::forward<SetUniforms>(setUniforms));
}

}  // namespace fxpass
