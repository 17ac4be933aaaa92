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

template <typename SetUniforms>
void DrawInto(const PassFramebuffer& framebuffer, std::initializer_list<const ffglex::RenderTarget*> targets,
              ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, const TextureSet& textures,
              SetUniforms&& setUniforms) {
    ffglex::ScopedFramebufferBinding binding(framebuffer.Get());
    // Attachments a previous draw left beyond this draw's targets go: they would bound its area.
    GLenum outputs[kMaxPassTargets] = {};
    const ffglex::RenderTarget* const* target = targets.begin();
    for (int k = 0; k < kMaxPassTargets; ++k) {
        const bool used = target != targets.end();
        outputs[k] = used ? GL_COLOR_ATTACHMENT0 + k : GL_NONE;
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + k, GL_TEXTURE_2D,
                               used ? (*target++)->GetTexture() : 0, 0);
    }
    glDrawBuffers(kMaxPassTargets, outputs);
    glViewport(0, 0, (*targets.begin())->GetWidth(), (*targets.begin())->GetHeight());
    DrawWithTextures(program, quad, textures, std::forward<SetUniforms>(setUniforms));
}

}  // namespace fxpass
