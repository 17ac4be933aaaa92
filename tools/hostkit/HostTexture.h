#pragma once

#include <GL/glew.h>

#include <string>

#include "host/FFGLTypes.h"
#include "tools/hostkit/Picture.h"

namespace hostkit {

// Fills the allocated area outside the visible picture, so a plug-in that samples beyond
// the visible size shows up in its output.
constexpr Rgba kPaddingColour{255, 0, 255, 255};

// An input texture as a host hands it to a plug-in: a GL_TEXTURE_2D (linear filtering,
// clamped edges) whose allocated "hardware" size may exceed the visible picture, which sits
// in its bottom-left corner. The texture belongs to this object and to the context current
// at creation; Release() or the destructor deletes it in that context.
class HostTexture {
public:
    HostTexture() = default;
    ~HostTexture() { Release(); }
    HostTexture(const HostTexture&) = delete;
    HostTexture& operator=(const HostTexture&) = delete;

    // Allocates hardwareWidth x hardwareHeight (0 takes the picture's own size), uploads the
    // picture (premultiplied RGBA8, rows bottom-up) and fills the rest with kPaddingColour.
    // False with a reason in Error(); the host's OpenGL state is left as it was.
    bool Create(const Picture& picture, std::uint32_t hardwareWidth = 0, std::uint32_t hardwareHeight = 0);
    // Replaces the visible picture with one of the same size.
    bool Update(const Picture& picture);
    void Release();

    GLuint Handle() const { return texture; }
    std::uint32_t Width() const { return width; }
    std::uint32_t Height() const { return height; }
    std::uint32_t HardwareWidth() const { return hardwareWidth; }
    std::uint32_t HardwareHeight() const { return hardwareHeight; }
    // The description a host puts in ProcessOpenGLStruct.
    FFGLTextureStruct Info() const { return {width, height, hardwareWidth, hardwareHeight, texture}; }
    const std::string& Error() const { return error; }

private:
    GLuint texture = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t hardwareWidth = 0;
    std::uint32_t hardwareHeight = 0;
    std::string error;
};

}  // namespace hostkit
