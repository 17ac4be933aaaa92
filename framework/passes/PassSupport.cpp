/*
 * Shared pass helpers: the lifetime of a pass's own framebuffer, placing defines and the common
 * fxFinite and texelNear sources into each fragment stage, sampler units for handles, clearing a
 * target, and binding a draw's textures to their units.
 */
#include "framework/passes/PassSupport.h"

#include <string>

#include "embedded/vyrfx.h"
#include "ffglex/GLLoader.h"
#include "ffglex/ScopedBindings.h"
#include "framework/TextureUnits.h"

namespace fxpass {

bool PassFramebuffer::Create() {
    // An existing name is kept, so repeated Create calls make no second framebuffer.
    if (framebuffer == 0)
        glGenFramebuffers(1, &framebuffer);
    return framebuffer != 0;
}

void PassFramebuffer::Release() {
    if (framebuffer != 0 && ffglex::MayDeleteGLObjects())
        glDeleteFramebuffers(1, &framebuffer);
    // Zeroed in both cases, so a later Create makes a fresh name.
    framebuffer = 0;
}

std::string FrameworkFragment(const char* fragmentSource, const char* defines) {
    // The defines, fxFinite and texelNear go right after the version line, which must come first.
    std::string source = fragmentSource;
    const std::size_t lineEnd = source.find('\n');
    // With no newline the additions go at the end. "#version 410\n..." gets the defines, then
    // Finite, then TexelNear, right after its first line.
    source.insert(lineEnd == std::string::npos ? source.size() : lineEnd + 1,
                  defines + std::string(embedded::Finite_glsl) + embedded::TexelNear_glsl);
    return source;
}

bool CompileFramework(ffglex::ShaderProgram& program, const char* fragmentSource, const char* defines) {
    return program.Compile(embedded::Fullscreen_vert_glsl, nullptr, FrameworkFragment(fragmentSource, defines).c_str());
}

void SourceSampler::Resolve(ffglex::UniformResolver& r) { r.Sampler("src", vyrfx::kSourceUnit); }

void SmoothingUniforms::Resolve(ffglex::UniformResolver& r, const char* source) {
    r.Sampler(source, vyrfx::kSourceUnit);
    r.Sampler("prevTex", vyrfx::kPreviousUnit);
    amin = r.Required("amin");
    warm = r.Required("warm");
}

void ClearTarget(const ffglex::RenderTarget& target) {
    ffglex::ScopedFramebufferBinding binding(target.GetFramebuffer());
    const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // glClearBufferfv clears draw buffer 0 without touching the clear colour state.
    glClearBufferfv(GL_COLOR, 0, transparent);
}

void BindTextures(const TextureSet& textures) {
    for (const UnitTexture& t : textures) {
        glActiveTexture(GL_TEXTURE0 + t.unit);
        // Each entry's own target is used, so buffer textures bind to GL_TEXTURE_BUFFER.
        glBindTexture(t.target, t.texture);
    }
    // Leaves unit 0 active for later texture calls.
    glActiveTexture(GL_TEXTURE0);
}

void UnbindTextures(const TextureSet& textures) {
    for (const UnitTexture& t : textures) {
        glActiveTexture(GL_TEXTURE0 + t.unit);
        // Unbinds on the same target it was bound on, so a buffer texture is released from
        // GL_TEXTURE_BUFFER.
        glBindTexture(t.target, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace fxpass
