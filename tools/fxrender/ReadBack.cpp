#include "tools/fxrender/ReadBack.h"

#include <algorithm>
#include <cstring>

#include "tools/hostkit/GLStateSnapshot.h"

namespace fxrender {

namespace {

// The host's pixel pack buffer binding (outside the host kit's state snapshot) comes back at
// the end of the block.
class ScopedPackBuffer {
public:
    explicit ScopedPackBuffer(GLuint buffer) {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previous);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    }
    ~ScopedPackBuffer() { glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(previous)); }
    ScopedPackBuffer(const ScopedPackBuffer&) = delete;
    ScopedPackBuffer& operator=(const ScopedPackBuffer&) = delete;

private:
    GLint previous = 0;
};

}  // namespace

void ReadBack::Start(const hostkit::HostFramebuffer& output, int slot) {
    const FFGLViewportStruct& viewport = output.Viewport();
    hostkit::ScopedGLState keepHostState;
    if (!buffers[slot])
        glGenBuffers(1, &buffers[slot]);
    ScopedPackBuffer packInto(buffers[slot]);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(viewport.width) * viewport.height * 4;
    if (width[slot] != viewport.width || height[slot] != viewport.height) {
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
        width[slot] = viewport.width;
        height[slot] = viewport.height;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, output.Framebuffer());
    // RGBA8 rows are whole multiples of 4 bytes, so the default pack alignment fits.
    glReadPixels(viewport.x, viewport.y, viewport.width, viewport.height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void ReadBack::Finish(int slot, hostkit::Picture* picture) {
    picture->width = width[slot];
    picture->height = height[slot];
    picture->rgba.resize(static_cast<std::size_t>(width[slot]) * height[slot] * 4);
    ScopedPackBuffer packFrom(buffers[slot]);
    if (const void* pixels = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, picture->rgba.size(), GL_MAP_READ_BIT)) {
        std::memcpy(picture->rgba.data(), pixels, picture->rgba.size());
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    } else {
        std::fill(picture->rgba.begin(), picture->rgba.end(), std::uint8_t{0});
    }
}

void ReadBack::Release() {
    for (GLuint& buffer : buffers)
        if (buffer) {
            glDeleteBuffers(1, &buffer);
            buffer = 0;
        }
    width[0] = width[1] = height[0] = height[1] = 0;
}

}  // namespace fxrender
