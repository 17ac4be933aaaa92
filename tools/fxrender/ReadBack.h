// Reading the host's output back a frame late: the read of a frame goes into one of two pixel
// pack buffers while the next frame is drawn, and is copied out only then, so the CPU waits for
// the GPU as little as possible. The host's OpenGL state is left as it was.
#pragma once

#include <GL/glew.h>

#include "tools/hostkit/HostFramebuffer.h"
#include "tools/hostkit/Picture.h"

namespace fxrender {

class ReadBack {
public:
    ReadBack() = default;
    ~ReadBack() { Release(); }
    ReadBack(const ReadBack&) = delete;
    ReadBack& operator=(const ReadBack&) = delete;

    // Starts reading the output's viewport into the buffer of `slot` (0 or 1).
    void Start(const hostkit::HostFramebuffer& output, int slot);
    // The picture read by the Start of `slot` (waits for it), rows bottom-up, into *picture,
    // whose storage is reused when it has the same size.
    void Finish(int slot, hostkit::Picture* picture);
    void Release();

private:
    GLuint buffers[2] = {0, 0};
    std::uint32_t width[2] = {0, 0};
    std::uint32_t height[2] = {0, 0};
};

}  // namespace fxrender
