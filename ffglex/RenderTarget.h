#pragma once

#include <GL/glew.h>

#include "host/FFGLTypes.h"

namespace ffglex {

// What Ensure found or did.
enum class Ensured {
    Failed,   // no target: it could not be made
    Kept,     // it already existed at that size and format
    Created,  // made now: its contents are undefined
};

// A framebuffer with one colour texture (linear filtering, clamped edges).
// Create() fails on a live target: resizing is Release() then Create(), or Ensure().
class RenderTarget {
public:
    RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    bool Create(GLint width, GLint height, GLenum internalFormat);
    void Release();
    // A target of this size and format: kept when it is one already, else released and made.
    Ensured Ensure(GLint width, GLint height, GLenum internalFormat);
    bool Exists() const { return framebuffer != 0; }

    GLuint GetFramebuffer() const { return framebuffer; }
    GLuint GetTexture() const { return colorTexture; }
    GLint GetWidth() const { return width; }
    GLint GetHeight() const { return height; }
    GLenum GetInternalFormat() const { return internalFormat; }
    // The target as a host texture: hardware size equal to its size.
    FFGLTextureStruct GetTextureInfo() const;

private:
    GLint width = 0;
    GLint height = 0;
    GLenum internalFormat = GL_RGBA8;
    GLuint framebuffer = 0;
    GLuint colorTexture = 0;
};

}  // namespace ffglex
