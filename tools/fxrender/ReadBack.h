// Reading the host's output back a frame late: the read of a frame goes into one of two pixel
// pack buffers while the next frame is drawn, and is copied out only then, so the CPU waits for
// the GPU as little as possible. The host's OpenGL state is left as it was.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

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

// The same for a video encoder: the output frame (the viewport's pixels, black around them)
// converted on the GPU to NV12 (a full-size luma plane, then interleaved Cb/Cr at half size,
// BT.709 limited range, rows top-down; an odd width or height padded with black on the right
// or top), so less than half the bytes come back and the encoder converts nothing.
class Nv12ReadBack {
public:
    Nv12ReadBack() = default;
    ~Nv12ReadBack() { Release(); }
    Nv12ReadBack(const Nv12ReadBack&) = delete;
    Nv12ReadBack& operator=(const Nv12ReadBack&) = delete;

    // The frame size rounded up to even, and the bytes of one frame at that size.
    static std::uint32_t Padded(std::uint32_t size) { return size + (size & 1u); }
    static std::size_t FrameBytes(std::uint32_t width, std::uint32_t height);

    // Starts converting and reading the output's frame into the buffer of `slot` (0 or 1);
    // false with *error when the conversion cannot be set up.
    bool Start(const hostkit::HostFramebuffer& output, int slot, std::string* error);
    // The planes read by the Start of `slot` (waits for them), into *bytes (storage reused).
    void Finish(int slot, std::vector<std::uint8_t>* bytes);
    void Release();

private:
    bool Prepare(std::uint32_t frameWidth, std::uint32_t frameHeight, std::string* error);

    static constexpr int kTargets = 3;  // even luma rows, odd luma rows, chroma; each half size
    GLuint program = 0, vertexArray = 0, framebuffer = 0;
    GLuint targets[kTargets] = {0, 0, 0};
    GLuint buffers[2] = {0, 0};
    std::uint32_t width = 0, height = 0;  // padded
};

}  // namespace fxrender
