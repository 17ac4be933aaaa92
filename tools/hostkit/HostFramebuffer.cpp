/*
 * Manages the host's output target. Create allocates an RGBA8 colour texture and a framebuffer
 * object that draws into it, while UseWindow keeps framebuffer at 0 so the same calls reach the
 * current context's default framebuffer. SetViewport narrows the box the plug-in draws into, Bind
 * applies it before a plug-in call, and Clear and the read-backs work under a ScopedGLState guard.
 * Create and UseWindow both begin with Release, so a target can be re-made at a new size.
 */
#include "tools/hostkit/HostFramebuffer.h"

#include "tools/hostkit/GLStateSnapshot.h"

namespace hostkit {

// Any previous objects go first. A rejected size, such as 0x48 or 20000x20000 against a
// GL_MAX_TEXTURE_SIZE of 16384, leaves the object empty with width and height 0.
bool HostFramebuffer::Create(std::uint32_t targetWidth, std::uint32_t targetHeight) {
    Release();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (targetWidth == 0 || targetHeight == 0 || targetWidth > static_cast<std::uint32_t>(maxSize) ||
        targetHeight > static_cast<std::uint32_t>(maxSize)) {
        error = "framebuffer size " + std::to_string(targetWidth) + "x" + std::to_string(targetHeight) +
                " is zero or exceeds GL_MAX_TEXTURE_SIZE " + std::to_string(maxSize);
        return false;
    }
    ScopedGLState keepHostState;
    TakeGLErrors();  // earlier errors are not this creation's
    glGenTextures(1, &colourTexture);
    glBindTexture(GL_TEXTURE_2D, colourTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, targetWidth, targetHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const std::string glErrors = TakeGLErrors();
    // A zero name, an incomplete status or any OpenGL error counts as failure. Release then
    // deletes whatever was made, so no half-built target stays.
    if (colourTexture == 0 || framebuffer == 0 || status != GL_FRAMEBUFFER_COMPLETE || !glErrors.empty()) {
        error = "framebuffer creation failed (status " + std::to_string(status) + ") " + glErrors;
        Release();
        return false;
    }
    // Sizes and the full viewport are set only after success, so a failed Create leaves width 0
    // and the read-backs answer an empty Picture.
    width = targetWidth;
    height = targetHeight;
    viewport = {0, 0, width, height};
    error.clear();
    return true;
}

// With framebuffer 0, Bind and Clear bind name 0, the window's default framebuffer. Nothing is
// allocated here, so this cannot fail.
void HostFramebuffer::UseWindow(std::uint32_t windowWidth, std::uint32_t windowHeight) {
    Release();
    width = windowWidth;
    height = windowHeight;
    viewport = {0, 0, width, height};
    error.clear();
}

void HostFramebuffer::Release() {
    if (framebuffer != 0)
        glDeleteFramebuffers(1, &framebuffer);
    if (colourTexture != 0)
        glDeleteTextures(1, &colourTexture);
    framebuffer = 0;
    colourTexture = 0;
    width = height = 0;
    viewport = {0, 0, 0, 0};
}

// In a 64x48 target, {16, 8, 48, 40} fits because 16+48 = 64 and 8+40 = 48, while {17, 8, 48, 40}
// fails; on failure the previous viewport stays.
bool HostFramebuffer::SetViewport(const FFGLViewportStruct& box) {
    // 64-bit sums: offsets near 2^32 must not wrap around into range.
    if (box.width == 0 || box.height == 0 || std::uint64_t{box.x} + box.width > width ||
        std::uint64_t{box.y} + box.height > height) {
        error = "viewport " + std::to_string(box.x) + "," + std::to_string(box.y) + " " + std::to_string(box.width) +
                "x" + std::to_string(box.height) + " does not fit the " + std::to_string(width) + "x" +
                std::to_string(height) + " framebuffer";
        return false;
    }
    viewport = box;
    return true;
}

// GL_FRAMEBUFFER binds both the draw and the read target.
void HostFramebuffer::Bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}

// Scissor test off and all channels writable, so the whole target is cleared whatever viewport or
// masks were left. Each 0–255 channel becomes value/255, so 200 gives about 0.784.
void HostFramebuffer::Clear(Rgba colour) {
    ScopedGLState keepHostState;
    GLfloat savedClearColour[4];
    GLboolean savedColourMask[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, savedClearColour);
    glGetBooleanv(GL_COLOR_WRITEMASK, savedColourMask);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Clear colour and write mask are put back from the values read at the start.
    glClearColor(savedClearColour[0], savedClearColour[1], savedClearColour[2], savedClearColour[3]);
    glColorMask(savedColourMask[0], savedColourMask[1], savedColourMask[2], savedColourMask[3]);
}

Picture HostFramebuffer::ReadPixels() const { return Read(0, 0, width, height); }

Picture HostFramebuffer::ReadViewport() const { return Read(viewport.x, viewport.y, viewport.width, viewport.height); }

Picture HostFramebuffer::Read(std::uint32_t x, std::uint32_t y, std::uint32_t readWidth,
                              std::uint32_t readHeight) const {
    // With no target, an empty Picture comes back instead of a read.
    if (width == 0 || height == 0)
        return Picture();
    Picture picture(readWidth, readHeight);
    ScopedGLState keepHostState;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // RGBA8 rows are whole multiples of 4 bytes, so the default pack alignment fits.
    glReadPixels(x, y, readWidth, readHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    return picture;
}

}  // namespace hostkit
