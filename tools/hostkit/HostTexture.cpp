/*
 * Builds the input texture a host hands to a plug-in. Create checks the picture and the hardware
 * size, then copies the picture into the bottom-left of a buffer filled with kPaddingColour. It
 * uploads that buffer in one glTexImage2D and records the sizes only on success. Update rewrites
 * just the visible area, and Release deletes the texture and zeroes every size.
 */
#include "tools/hostkit/HostTexture.h"

#include <algorithm>

#include "tools/hostkit/GLStateSnapshot.h"

namespace hostkit {

namespace {

std::string SizeText(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// Checks run in this order: a valid picture, 0 hardware sizes replaced by the picture's, hardware
// not smaller than the picture, then the GL_MAX_TEXTURE_SIZE limit; each failure leaves the object
// released.
bool HostTexture::Create(const Picture& picture, std::uint32_t allocatedWidth, std::uint32_t allocatedHeight) {
    Release();
    if (!picture.IsValid()) {
        error = "the picture is empty or its pixel data does not match " + SizeText(picture.width, picture.height);
        return false;
    }
    if (allocatedWidth == 0)
        allocatedWidth = picture.width;
    if (allocatedHeight == 0)
        allocatedHeight = picture.height;
    if (allocatedWidth < picture.width || allocatedHeight < picture.height) {
        error = "hardware size " + SizeText(allocatedWidth, allocatedHeight) + " is smaller than the picture " +
                SizeText(picture.width, picture.height);
        return false;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (allocatedWidth > static_cast<std::uint32_t>(maxSize) || allocatedHeight > static_cast<std::uint32_t>(maxSize)) {
        error = "hardware size " + SizeText(allocatedWidth, allocatedHeight) + " exceeds GL_MAX_TEXTURE_SIZE " +
                std::to_string(maxSize);
        return false;
    }

    // Row y starts at y*width*4 in the picture and at y*allocatedWidth*4 in the buffer. A 3x2
    // picture in a 4x4 allocation copies row 1 from byte 12 to byte 16, and column 3 and rows 2–3
    // keep the padding colour.
    Picture allocated(allocatedWidth, allocatedHeight, kPaddingColour);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        std::copy_n(picture.rgba.begin() + static_cast<std::ptrdiff_t>(y) * picture.width * 4, picture.width * 4,
                    allocated.rgba.begin() + static_cast<std::ptrdiff_t>(y) * allocatedWidth * 4);

    ScopedGLState keepHostState;
    TakeGLErrors();  // earlier errors are not this upload's
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, allocatedWidth, allocatedHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 allocated.rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const std::string glErrors = TakeGLErrors();
    // Release on failure, so Handle() answers 0 rather than a partly made texture.
    if (texture == 0 || !glErrors.empty()) {
        error = "texture upload of " + SizeText(allocatedWidth, allocatedHeight) + " failed: " + glErrors;
        Release();
        return false;
    }
    width = picture.width;
    height = picture.height;
    hardwareWidth = allocatedWidth;
    hardwareHeight = allocatedHeight;
    error.clear();
    return true;
}

// Only the visible width x height area at 0,0 is rewritten, so the padding stays. The sizes must
// match exactly, and Create must have succeeded.
bool HostTexture::Update(const Picture& picture) {
    if (texture == 0 || !picture.IsValid() || picture.width != width || picture.height != height) {
        error = "Update needs a created texture and a picture of its visible size " + SizeText(width, height);
        return false;
    }
    ScopedGLState keepHostState;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    return true;
}

void HostTexture::Release() {
    if (texture != 0)
        glDeleteTextures(1, &texture);
    texture = 0;
    width = height = hardwareWidth = hardwareHeight = 0;
}

}  // namespace hostkit
