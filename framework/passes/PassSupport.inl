#include "ffglex/ScopedBindings.h"

namespace fxpass {

template <typename SetUniforms>
void DrawWithTextures(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
                      std::initializer_list<UnitTexture> textures, SetUniforms&& setUniforms) {
    ffglex::ScopedProgramBinding programBinding(program.GetGLID());
    for (const UnitTexture& t : textures) {
        glActiveTexture(GL_TEXTURE0 + t.unit);
        glBindTexture(GL_TEXTURE_2D, t.texture);
        program.SetInt(t.sampler, static_cast<GLint>(t.unit));
    }
    glActiveTexture(GL_TEXTURE0);
    setUniforms(program);
    quad.Draw();
    for (const UnitTexture& t : textures) {
        glActiveTexture(GL_TEXTURE0 + t.unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

template <typename SetUniforms>
void DrawPass(ffglex::ShaderProgram& program, const ffglex::RenderTarget& target, const ffglex::ScreenQuad& quad,
              std::initializer_list<UnitTexture> textures, SetUniforms&& setUniforms) {
    ffglex::ScopedFramebufferBinding framebufferBinding(target.GetFramebuffer());
    glViewport(0, 0, target.GetWidth(), target.GetHeight());
    DrawWithTextures(program, quad, textures, std::forward<SetUniforms>(setUniforms));
}

}  // namespace fxpass
