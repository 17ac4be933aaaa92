/*
 * In builds with FX_GPU_CHECKS, makes faults that a forgiving software renderer lets pass show up
 * as KHR_debug errors. New textures are filled with values that stand out when read before being
 * written. Before a draw, the current program's 2D samplers are compared with the textures
 * attached to the bound draw framebuffer. ReportError is the only way out, so nothing is reported
 * where glDebugMessageInsert was not loaded. Without the macro all three functions are empty and
 * make no GL calls.
 */
#include "ffglex/GpuChecks.h"

#include <limits>
#include <string>

namespace ffglex {

#if defined(FX_GPU_CHECKS)

namespace {

// Bounds both the attachments queried and the table that holds their texture names; a context with
// more colour attachments is checked on its first 16 only.
constexpr int kMaxCheckedAttachments = 16;

bool IsEightBit(GLenum internalFormat) {
    return internalFormat == GL_RGBA8 || internalFormat == GL_RGB8 || internalFormat == GL_RG8 ||
           internalFormat == GL_R8 || internalFormat == GL_SRGB8_ALPHA8;
}

void ReportError(const std::string& message) {
    // The entry point is null when the context offers no KHR_debug; the message is then dropped,
    // not written anywhere else.
    if (glDebugMessageInsert)
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_ERROR, 1, GL_DEBUG_SEVERITY_HIGH,
                             static_cast<GLsizei>(message.size()), message.c_str());
}

}  // namespace

void FillWithPoison(GLuint texture, GLenum internalFormat) {
    // glClearTexImage ignores the host's pixel-store, scissor and mask settings.
    if (!glClearTexImage || texture == 0)
        return;
    // Normalised 8-bit formats cannot store NaN, so they get every bit set, which reads back as
    // 1.0 in each channel.
    if (IsEightBit(internalFormat)) {
        const GLubyte ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        glClearTexImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, ones);
    } else {
        const GLfloat nan = std::numeric_limits<GLfloat>::quiet_NaN();
        const GLfloat nans[4] = {nan, nan, nan, nan};
        glClearTexImage(texture, 0, GL_RGBA, GL_FLOAT, nans);
    }
}

void ReportFeedbackLoops() {
    GLint program = 0, framebuffer = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    if (program == 0 || framebuffer == 0)
        return;
    GLint attachments = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    // Indexed by attachment number; slots left at 0 hold no texture and never match, since the
    // comparison below skips texture 0.
    GLint attached[kMaxCheckedAttachments] = {};
    bool anyAttached = false;
    for (GLint i = 0; i < attachments && i < kMaxCheckedAttachments; ++i) {
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        GLint type = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type == GL_TEXTURE) {
            glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                                  &attached[i]);
            anyAttached = true;
        }
    }
    if (!anyAttached)
        return;

    // The active unit is saved because the lookup below switches units to read each sampler's
    // binding.
    GLint activeUnit = 0, uniforms = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glGetProgramiv(static_cast<GLuint>(program), GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint u = 0; u < uniforms; ++u) {
        GLchar name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(static_cast<GLuint>(program), static_cast<GLuint>(u), sizeof name, nullptr, &size, &type, name);
        if (type != GL_SAMPLER_2D)
            continue;
        // An array is listed once, as its element 0 ("name[0]").
        std::string sampler = name;
        // A sampler array of size 3 reported as "tex[0]" keeps the base "tex", and its elements
        // are then looked up as tex[0], tex[1] and tex[2].
        if (size > 1 && sampler.rfind('[') != std::string::npos)
            sampler.resize(sampler.rfind('['));
        for (GLint element = 0; element < size; ++element) {
            const std::string elementName = size > 1 ? sampler + "[" + std::to_string(element) + "]" : sampler;
            GLint unit = 0;
            glGetUniformiv(static_cast<GLuint>(program),
                           glGetUniformLocation(static_cast<GLuint>(program), elementName.c_str()), &unit);
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            GLint texture = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
            for (GLint i = 0; i < kMaxCheckedAttachments; ++i)
                if (texture != 0 && attached[i] == texture)
                    ReportError("feedback loop: sampler " + elementName + " (unit " + std::to_string(unit) +
                                ") reads texture " + std::to_string(texture) + ", colour attachment " +
                                std::to_string(i) + " of the draw framebuffer " + std::to_string(framebuffer));
        }
    }
    // Puts back the unit that was active on entry; no texture binding was changed on the way.
    glActiveTexture(static_cast<GLenum>(activeUnit));
}

void ReportCheckFailure(const char* message) { ReportError(message); }

#else

void FillWithPoison(GLuint, GLenum) {}
void ReportFeedbackLoops() {}
void ReportCheckFailure(const char*) {}

#endif  // FX_GPU_CHECKS

}  // namespace ffglex
