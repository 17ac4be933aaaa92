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
void DrawInto(const PassFramebuffer& framebuffer, std::initializer_list<const ffglex::RenderTarget*> targets,
              ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, const TextureSet& textures,
              SetUniforms&& setUniforms) {
    ffglex::ScopedFramebufferBinding binding(framebuffer.Get());
    GLenum outputs[kMaxOutputs] = {};
    GLsizei count = 0;
    for (const ffglex::RenderTarget* target : targets) {
        if (count == kMaxOutputs)
            break;
        outputs[count] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(count);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, outputs[count], GL_TEXTURE_2D, target->GetTexture(), 0);
        ++count;
    }
    // What an earlier draw with more outputs left attached goes, so that nothing it attached
    // can be read while it is still an attachment.
    for (GLsizei unused = count; unused < kMaxOutputs; ++unused)
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(unused), GL_TEXTURE_2D,
                               0, 0);
    glDrawBuffers(count, outputs);
    const ffglex::RenderTarget& first = **targets.begin();
    ffglex::ScopedViewport viewport(0, 0, first.GetWidth(), first.GetHeight());
    DrawWithTextures(program, quad, textures, std::forward<SetUniforms>(setUniforms));
}

template <typename SetUniforms>
void DrawIntoTwo(const PassFramebuffer& framebuffer, const ffglex::RenderTarget& first, const ffglex::RenderTarget& second,
                 ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, const TextureSet& textures,
                 SetUniforms&& setUniforms) {
    DrawInto(framebuffer, {&first, &second}, program, quad, textures, std::forward<SetUniforms>(setUniforms));
}

}  // namespace fxpass
