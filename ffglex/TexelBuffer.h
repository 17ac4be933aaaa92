#pragma once

#include <GL/glew.h>

#include "ffglex/RenderTarget.h"

namespace ffglex {

// A render target's texels copied into a buffer texture, read in GLSL as a samplerBuffer with
// texelFetch( texels, y * width + x ). The copy is made on the GPU, a pixel-pack read of the
// target into the buffer, after the target is drawn. A software rasteriser fetches a texel of a
// buffer texture for well under half of what an unfiltered fetch from a 2D texture costs, so
// passes that read many texels around each fragment read such a copy: the same values, texel
// for texel.
class TexelBuffer {
public:
    TexelBuffer() = default;
    TexelBuffer(const TexelBuffer&) = delete;
    TexelBuffer& operator=(const TexelBuffer&) = delete;

    // Room for a target of this size and format (GL_RGBA16F or GL_RGBA32F): kept when it is
    // that already, else released and made.
    Ensured Ensure(GLint width, GLint height, GLenum internalFormat);
    void Release();
    bool Exists() const { return texture != 0; }

    // Copies the whole of `target`, which has this buffer's size and format. The pixel pack
    // state is expected at OpenGL's defaults (the pass state keeps it there); bindings the
    // copy uses are put back.
    void CopyFrom(const RenderTarget& target) const;

    GLuint GetTexture() const { return texture; }

private:
    GLint width = 0;
    GLint height = 0;
    GLenum internalFormat = GL_RGBA32F;
    GLuint buffer = 0;
    GLuint texture = 0;
};

}  // namespace ffglex
