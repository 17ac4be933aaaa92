#include "ffglex/RenderTarget.h"

#include "ffglex/GLLoader.h"
#include "ffglex/GpuChecks.h"
#include "ffglex/ScopedBindings.h"

namespace ffglex {

bool RenderTarget::Create(GLint newWidth, GLint newHeight, GLenum newFormat) {
    // 1. A live target is not re-created: resizing is Release() then Create().
    if (framebuffer != 0)
        return false;
    // No OpenGL object is made for a size OpenGL would refuse (which would also leave an error
    // in the host's context); the target stays empty.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (newWidth <= 0 || newHeight <= 0 || newWidth > maxSize || newHeight > maxSize) {
        Release();
        return false;
    }

    // 2.
    width = newWidth;
    height = newHeight;
    internalFormat = newFormat;
    glGenFramebuffers(1, &framebuffer);
    if (framebuffer == 0) {
        Release();
        return false;
    }

    // 3. One colour texture: byte pixels for GL_RGBA8, float pixels for every other format.
    glGenTextures(1, &colorTexture);
    if (colorTexture == 0) {
        Release();
        return false;
    }
    const GLenum pixelType = internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
    glBindTexture(GL_TEXTURE_2D, colorTexture);
    // A null pointer means "no data" only while no pixel unpack buffer is bound; with a host's
    // buffer bound it would be an offset into that buffer.
    GLint hostUnpackBuffer = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &hostUnpackBuffer);
    if (hostUnpackBuffer != 0)
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, pixelType,
                 nullptr);
    if (hostUnpackBuffer != 0)
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(hostUnpackBuffer));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);

    // 4. Attach and check; the previous draw and read bindings come back at the block's end.
    GLenum status = 0;
    {
        ScopedFramebufferBinding binding(framebuffer, ScopedFramebufferBinding::Revert);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        FillWithPoison(colorTexture, internalFormat);
        return true;
    }
    Release();
    return false;
}

Ensured RenderTarget::Ensure(GLint newWidth, GLint newHeight, GLenum newFormat) {
    if (framebuffer != 0 && width == newWidth && height == newHeight && internalFormat == newFormat)
        return Ensured::Kept;
    Release();
    return Create(newWidth, newHeight, newFormat) ? Ensured::Created : Ensured::Failed;
}

void RenderTarget::Release() {
    width = 0;
    height = 0;  // the format stays
    const bool mayDelete = MayDeleteGLObjects();
    if (framebuffer) {
        if (mayDelete)
            glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
    }
    if (colorTexture) {
        if (mayDelete)
            glDeleteTextures(1, &colorTexture);
        colorTexture = 0;
    }
}

FFGLTextureStruct RenderTarget::GetTextureInfo() const {
    FFGLTextureStruct info;
    info.Width = static_cast<FFUInt32>(width);
    info.Height = static_cast<FFUInt32>(height);
    info.HardwareWidth = static_cast<FFUInt32>(width);
    info.HardwareHeight = static_cast<FFUInt32>(height);
    info.Handle = colorTexture;
    return info;
}

}  // namespace ffglex
