// Bindings that change one piece of OpenGL state for the length of a block and put it back.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class ScopedFramebufferBinding {
public:
    enum RestoreMode { Revert, Unbind };
    ScopedFramebufferBinding(GLuint framebuffer, RestoreMode mode = Revert);
    ~ScopedFramebufferBinding();
    ScopedFramebufferBinding(const ScopedFramebufferBinding&) = delete;
    ScopedFramebufferBinding& operator=(const ScopedFramebufferBinding&) = delete;

private:
    GLuint savedDraw = 0;
    GLuint savedRead = 0;
};

// Sets the viewport for the length of a block and puts the previous one back.
class ScopedViewport {
public:
    ScopedViewport(GLint x, GLint y, GLsizei width, GLsizei height);
    ~ScopedViewport();
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;

private:
    GLint saved[4] = {};
};

class ScopedActiveTexture {
public:
    explicit ScopedActiveTexture(GLuint unit);
    ~ScopedActiveTexture();
    ScopedActiveTexture(const ScopedActiveTexture&) = delete;
    ScopedActiveTexture& operator=(const ScopedActiveTexture&) = delete;
};

class ScopedProgramBinding {
public:
    explicit ScopedProgramBinding(GLuint program);
    ~ScopedProgramBinding();
    ScopedProgramBinding(const ScopedProgramBinding&) = delete;
    ScopedProgramBinding& operator=(const ScopedProgramBinding&) = delete;
};

class ScopedTextureBinding {
public:
    ScopedTextureBinding(GLenum target, GLuint texture);
    virtual ~ScopedTextureBinding();
    ScopedTextureBinding(const ScopedTextureBinding&) = delete;
    ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

private:
    GLenum target;
};

// Binds a buffer to the pixel pack target for the length of a block and puts the previous one
// back: a read-back then goes into that buffer.
class ScopedPackBufferBinding {
public:
    explicit ScopedPackBufferBinding(GLuint buffer);
    ~ScopedPackBufferBinding();
    ScopedPackBufferBinding(const ScopedPackBufferBinding&) = delete;
    ScopedPackBufferBinding& operator=(const ScopedPackBufferBinding&) = delete;

private:
    GLint saved = 0;
};

class Scoped2DTextureBinding : public ScopedTextureBinding {
public:
    explicit Scoped2DTextureBinding(GLuint texture) : ScopedTextureBinding(GL_TEXTURE_2D, texture) {}
};

}  // namespace ffglex
