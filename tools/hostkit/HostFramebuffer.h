#pragma once

#include <GL/glew.h>

#include <string>

#include "host/FFGLTypes.h"
#include "tools/hostkit/Picture.h"

namespace hostkit {

// The host's output: a framebuffer object with one RGBA8 colour texture, and the viewport
// inside it where the plug-in is asked to draw. The objects belong to this framebuffer and
// to the context current at creation.
class HostFramebuffer {
public:
    HostFramebuffer() = default;
    ~HostFramebuffer() { Release(); }
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;

    // Creates a width x height target; the viewport covers all of it. False with Error().
    bool Create(std::uint32_t width, std::uint32_t height);
    // The default framebuffer of the current context's window, width x height, instead of
    // a target of its own; the viewport covers all of it.
    void UseWindow(std::uint32_t width, std::uint32_t height);
    void Release();

    // The viewport must have a non-zero size and lie inside the target; offsets are allowed.
    bool SetViewport(const FFGLViewportStruct& viewport);
    const FFGLViewportStruct& Viewport() const { return viewport; }

    // Binds the framebuffer for drawing and reading and sets the viewport, as a host does
    // before it calls a plug-in. This state is left in place.
    void Bind() const;
    // Clears the whole target; the host's OpenGL state is left as it was.
    void Clear(Rgba colour);
    // Read-backs, rows bottom-up; the host's OpenGL state is left as it was.
    Picture ReadPixels() const;
    Picture ReadViewport() const;

    GLuint Framebuffer() const { return framebuffer; }
    GLuint ColourTexture() const { return colourTexture; }
    std::uint32_t Width() const { return width; }
    std::uint32_t Height() const { return height; }
    const std::string& Error() const { return error; }

private:
    Picture Read(std::uint32_t x, std::uint32_t y, std::uint32_t readWidth, std::uint32_t readHeight) const;

    GLuint framebuffer = 0;
    GLuint colourTexture = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    FFGLViewportStruct viewport{0, 0, 0, 0};
    std::string error;
};

}  // namespace hostkit
