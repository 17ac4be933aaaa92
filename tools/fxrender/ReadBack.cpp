/*
 * Copies rendered frames from the GPU into memory in two ways, both through a pair of pixel pack
 * buffers indexed by slot, so one frame's transfer runs while the next is drawn. ReadBack reads
 * the viewport's RGBA bytes as they are. Nv12ReadBack first draws the whole output through a
 * shader into three half-size RG8 targets, then reads those into NV12 planes. Each Start queues a
 * read into a slot and must come before the Finish of that slot, which maps the buffer and copies
 * the bytes out. The scoped helpers save and restore pack state that the host kit's snapshot
 * leaves out.
 */
#include "tools/fxrender/ReadBack.h"

#include <algorithm>
#include <cstring>

#include "embedded/fxrender_readback.h"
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

// The host's pack alignment and row length (outside the host kit's state snapshot) come back
// at the end of the block; plane rows are packed tight, `rowLength` pixels apart (0: their width).
class ScopedPacking {
public:
    explicit ScopedPacking(GLint rowLength) {
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &length);
        // Alignment 1 keeps RG rows unpadded: with the default 4, the 1922-byte chroma rows of a
        // 1922-wide padded frame would be padded to 1924.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    }
    ~ScopedPacking() {
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, length);
    }
    ScopedPacking(const ScopedPacking&) = delete;
    ScopedPacking& operator=(const ScopedPacking&) = delete;

private:
    GLint alignment = 4;
    GLint length = 0;
};

GLuint CompileShader(GLenum kind, const std::string& defines, std::string* error) {
    // The defines go after the version line, which must come first, and before the shared source;
    // FX_VERTEX selects its vertex stage.
    const std::string text = "#version 410 core\n" + defines + embedded::Nv12Planes_glsl;
    const char* source = text.c_str();
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return shader;
    // Logs longer than 1023 characters are cut; the shader is deleted, so a failure leaves no
    // object behind.
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *error = "the NV12 conversion does not compile: " + std::string(log);
    glDeleteShader(shader);
    return 0;
}

GLuint LinkPlanesProgram(std::string* error) {
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, "#define FX_VERTEX\n", error);
    // The fragment stage is compiled only if the vertex stage compiled, so *error holds the first
    // failure.
    const GLuint fragment = vertex ? CompileShader(GL_FRAGMENT_SHADER, "", error) : 0;
    GLuint program = 0;
    if (fragment) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            *error = "the NV12 conversion does not link";
            glDeleteProgram(program);
            program = 0;
        }
    }
    // OpenGL ignores a delete of shader 0; shaders attached to a linked program live on until the
    // program is deleted.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

}  // namespace

void ReadBack::Start(const hostkit::HostFramebuffer& output, int slot) {
    const FFGLViewportStruct& viewport = output.Viewport();
    hostkit::ScopedGLState keepHostState;
    // Each slot's buffer is created on first use and reallocated only when the viewport size
    // changes; the size is recorded per slot for Finish.
    if (!buffers[slot])
        glGenBuffers(1, &buffers[slot]);
    ScopedPackBuffer packInto(buffers[slot]);
    // Four bytes per RGBA8 pixel: a 1920x1080 viewport needs 8,294,400.
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(viewport.width) * viewport.height * 4;
    if (width[slot] != viewport.width || height[slot] != viewport.height) {
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
        width[slot] = viewport.width;
        height[slot] = viewport.height;
    }
    // With a pack buffer bound, the read's pointer argument is an offset into the buffer, and the
    // call can return before the pixels arrive.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, output.Framebuffer());
    // RGBA8 rows are whole multiples of 4 bytes, so the default pack alignment fits.
    glReadPixels(viewport.x, viewport.y, viewport.width, viewport.height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void ReadBack::Finish(int slot, hostkit::Picture* picture) {
    picture->width = width[slot];
    picture->height = height[slot];
    // The size comes from the slot's Start, not from the current viewport.
    picture->rgba.resize(static_cast<std::size_t>(width[slot]) * height[slot] * 4);
    ScopedPackBuffer packFrom(buffers[slot]);
    // Mapping waits for that slot's read to finish; if mapping fails, the picture is left all
    // zero, which is fully transparent.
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
    // Zero sizes make the next Start reallocate.
    width[0] = width[1] = height[0] = height[1] = 0;
}

std::size_t Nv12ReadBack::FrameBytes(std::uint32_t frameWidth, std::uint32_t frameHeight) {
    // Luma takes one byte per padded pixel and chroma half as much again: 1920x1080 gives
    // 3,110,400 bytes, and 1921x1081 is first padded to 1922x1082.
    return static_cast<std::size_t>(Padded(frameWidth)) * Padded(frameHeight) * 3 / 2;
}

bool Nv12ReadBack::Prepare(std::uint32_t frameWidth, std::uint32_t frameHeight, std::string* error) {
    // Every object is made once, together with the first successful program link; later calls only
    // resize.
    if (!program) {
        program = LinkPlanesProgram(error);
        if (!program)
            return false;
        glGenVertexArrays(1, &vertexArray);
        glGenTextures(kTargets, targets);
        glGenFramebuffers(1, &framebuffer);
        glGenBuffers(2, buffers);
    }
    if (width == Padded(frameWidth) && height == Padded(frameHeight))
        return true;
    width = Padded(frameWidth);
    height = Padded(frameHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLenum drawBuffers[kTargets];
    for (int target = 0; target < kTargets; ++target) {
        glBindTexture(GL_TEXTURE_2D, targets[target]);
        // Each target is half the padded size in both directions with two bytes per texel, so one
        // texel carries two neighbouring luma samples of a row, or one Cb/Cr pair.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, width / 2, height / 2, 0, GL_RG, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        drawBuffers[target] = GL_COLOR_ATTACHMENT0 + target;
        glFramebufferTexture2D(GL_FRAMEBUFFER, drawBuffers[target], GL_TEXTURE_2D, targets[target], 0);
    }
    glDrawBuffers(kTargets, drawBuffers);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        *error = "the NV12 planes cannot be drawn into";
        // Zeroing the size makes the next call rebuild instead of taking the incomplete
        // framebuffer as ready.
        width = height = 0;
        return false;
    }
    for (GLuint buffer : buffers) {
        ScopedPackBuffer packInto(buffer);
        // Each slot's buffer holds one whole frame.
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(FrameBytes(width, height)), nullptr, GL_STREAM_READ);
    }
    return true;
}

bool Nv12ReadBack::Start(const hostkit::HostFramebuffer& output, int slot, std::string* error) {
    hostkit::ScopedGLState keepHostState;
    // Prepare runs after the host state is saved, so the bindings it changes are restored with the
    // rest.
    if (!Prepare(output.Width(), output.Height(), error))
        return false;
    // Blending and the depth and scissor tests could mix or clip the converted values, so they are
    // off for this draw.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(vertexArray);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, output.ColourTexture());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(width / 2), static_cast<GLsizei>(height / 2));
    glUseProgram(program);
    const FFGLViewportStruct& viewport = output.Viewport();
    glUniform1i(glGetUniformLocation(program, "source"), 0);
    glUniform4i(glGetUniformLocation(program, "viewport"), static_cast<GLint>(viewport.x),
                static_cast<GLint>(viewport.y), static_cast<GLint>(viewport.width), static_cast<GLint>(viewport.height));
    glUniform1i(glGetUniformLocation(program, "paddedHeight"), static_cast<GLint>(height));
    // Three vertices with no vertex data bound: the vertex stage makes the triangle's positions
    // itself.
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // The two luma targets hold the even and the odd rows: read each into every other row of
    // the luma plane (rows of `width` two-byte pixels are two luma rows), then the chroma plane.
    ScopedPackBuffer packInto(buffers[slot]);
    // For 1920x1080, even luma rows start at 0, odd rows at 1920, and chroma at 2,073,600, right
    // after the luma plane.
    const std::size_t offsets[kTargets] = {0, width, static_cast<std::size_t>(width) * height};
    for (int target = 0; target < kTargets; ++target) {
        // Luma rows are placed 1920 RG pixels (3840 bytes, two luma rows) apart, so the odd
        // target's rows fall between the even target's rows; chroma rows are packed at their own
        // 960-pixel width.
        ScopedPacking packing(target < 2 ? static_cast<GLint>(width) : 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0 + target);
        glReadPixels(0, 0, static_cast<GLsizei>(width / 2), static_cast<GLsizei>(height / 2), GL_RG, GL_UNSIGNED_BYTE,
                     reinterpret_cast<void*>(static_cast<std::uintptr_t>(offsets[target])));
    }
    return true;
}

void Nv12ReadBack::Finish(int slot, std::vector<std::uint8_t>* bytes) {
    bytes->resize(FrameBytes(width, height));
    ScopedPackBuffer packFrom(buffers[slot]);
    // If mapping fails, the planes are left all zero.
    if (const void* pixels = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes->size(), GL_MAP_READ_BIT)) {
        std::memcpy(bytes->data(), pixels, bytes->size());
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    } else {
        std::fill(bytes->begin(), bytes->end(), std::uint8_t{0});
    }
}

void Nv12ReadBack::Release() {
    // All objects were created together with the program, so its handle stands for all of them.
    if (program) {
        glDeleteProgram(program);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteTextures(kTargets, targets);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteBuffers(2, buffers);
    }
    program = vertexArray = framebuffer = 0;
    for (GLuint& target : targets)
        target = 0;
    buffers[0] = buffers[1] = 0;
    width = height = 0;
}

}  // namespace fxrender
