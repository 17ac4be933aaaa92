/*
 * Keeps a pixel-pack buffer sized for width × height RGBA texels of one float format, and a buffer
 * texture viewing it. Ensure keeps or remakes both. CopyFrom reads a render target into the buffer
 * on the GPU. CopyFrom does nothing until Ensure has made them.
 */
#include "ffglex/TexelBuffer.h"

#include "ffglex/GLLoader.h"
#include "ffglex/ScopedBindings.h"

namespace ffglex {

namespace {

// The pixel type a read-back of the format gives its texels in unchanged, and their bytes.
GLenum PixelType(GLenum internalFormat) { return internalFormat == GL_RGBA16F ? GL_HALF_FLOAT : GL_FLOAT; }
// Four channels of 2 bytes for GL_RGBA16F, of 4 bytes for GL_RGBA32F.
GLsizeiptr TexelBytes(GLenum internalFormat) { return internalFormat == GL_RGBA16F ? 8 : 16; }

}  // namespace

Ensured TexelBuffer::Ensure(GLint w, GLint h, GLenum format) {
    if (Exists() && width == w && height == h && internalFormat == format)
        return Ensured::Kept;
    Release();
    // Release has already run, so a refused request leaves the object empty.
    if (w <= 0 || h <= 0 || (format != GL_RGBA16F && format != GL_RGBA32F))
        return Ensured::Failed;
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &limit);
    // Computed in double so the product cannot overflow an int; 4096 × 4096 gives 16,777,216
    // texels, checked against the limit.
    if (static_cast<double>(w) * h > limit)
        return Ensured::Failed;
    glGenBuffers(1, &buffer);
    glGenTextures(1, &texture);
    if (buffer == 0 || texture == 0) {
        Release();
        return Ensured::Failed;
    }
    {
        ScopedPackBufferBinding bound(buffer);
        // A 1920 × 1080 GL_RGBA16F target needs 8 × 1920 × 1080 = 16,588,800 bytes.
        glBufferData(GL_PIXEL_PACK_BUFFER, TexelBytes(format) * w * h, nullptr, GL_STREAM_COPY);
    }
    {
        ScopedTextureBinding bound(GL_TEXTURE_BUFFER, texture);
        glTexBuffer(GL_TEXTURE_BUFFER, format, buffer);
    }
    width = w;
    height = h;
    internalFormat = format;
    return Ensured::Created;
}

void TexelBuffer::Release() {
    // In another context than the one that made them the names are not ours: let go only.
    if (MayDeleteGLObjects()) {
        if (texture != 0)
            glDeleteTextures(1, &texture);
        if (buffer != 0)
            glDeleteBuffers(1, &buffer);
    }
    texture = 0;
    buffer = 0;
    width = 0;
    height = 0;
}

void TexelBuffer::CopyFrom(const RenderTarget& target) const {
    if (!Exists())
        return;
    ScopedFramebufferBinding read(target.GetFramebuffer());
    ScopedPackBufferBinding bound(buffer);
    // With a pack buffer bound, the null pointer means byte offset 0 into it.
    glReadPixels(0, 0, width, height, GL_RGBA, PixelType(internalFormat), nullptr);
}

}  // namespace ffglex
