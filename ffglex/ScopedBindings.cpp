/*
 * Small guards that each set one piece of OpenGL state in the constructor and reset it in the
 * destructor. Some restore the saved previous value; others reset to 0 or to unit 0.
 */
#include "ffglex/ScopedBindings.h"

namespace ffglex {

ScopedFramebufferBinding::ScopedFramebufferBinding(GLuint framebuffer, RestoreMode mode) {
    // Revert records both the draw and the read binding, since the constructor binds the
    // framebuffer to both targets and the destructor sets both.
    if (mode == Revert) {
        GLint draw = 0;
        GLint read = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        savedDraw = static_cast<GLuint>(draw);
        savedRead = static_cast<GLuint>(read);
    }
    // Unbind mode: both saved names stay 0.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
}

ScopedFramebufferBinding::~ScopedFramebufferBinding() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, savedDraw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, savedRead);
}

ScopedViewport::ScopedViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    glGetIntegerv(GL_VIEWPORT, saved);
    glViewport(x, y, width, height);
}

ScopedViewport::~ScopedViewport() { glViewport(saved[0], saved[1], saved[2], saved[3]); }

ScopedActiveTexture::ScopedActiveTexture(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }

// Returns to unit 0, not to the unit that was active before the scope.
ScopedActiveTexture::~ScopedActiveTexture() { glActiveTexture(GL_TEXTURE0); }

ScopedProgramBinding::ScopedProgramBinding(GLuint program) { glUseProgram(program); }

// Leaves no program current afterwards, rather than the previous one.
ScopedProgramBinding::~ScopedProgramBinding() { glUseProgram(0); }

ScopedTextureBinding::ScopedTextureBinding(GLenum target, GLuint texture) : target(target) {
    glBindTexture(target, texture);
}

// Unbinds the target; a texture bound there before the scope is not bound again.
ScopedTextureBinding::~ScopedTextureBinding() { glBindTexture(target, 0); }

ScopedPackBufferBinding::ScopedPackBufferBinding(GLuint buffer) {
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &saved);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
}

ScopedPackBufferBinding::~ScopedPackBufferBinding() { glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(saved)); }

}  // namespace ffglex
