#include "tools/fxrender/ReadBack.h"

#include <algorithm>
#include <cstring>

#include "tools/hostkit/GLStateSnapshot.h"

namespace embedded {
extern const char Nv12Planes_glsl[];
}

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

// The host's pack alignment (outside the host kit's state snapshot) comes back at the end of
// the block; plane rows are packed tight.
class ScopedTightPacking {
public:
    ScopedTightPacking() {
        glGetIntegerv(GL_PACK_ALIGNMENT, &previous);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    ~ScopedTightPacking() { glPixelStorei(GL_PACK_ALIGNMENT, previous); }
    ScopedTightPacking(const ScopedTightPacking&) = delete;
    ScopedTightPacking& operator=(const ScopedTightPacking&) = delete;

private:
    GLint previous = 4;
};

GLuint CompileShader(GLenum kind, const std::string& defines, std::string* error) {
    const std::string text = "#version 410 core\n" + defines + embedded::Nv12Planes_glsl;
    const char* source = text.c_str();
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *error = "the NV12 conversion does not compile: " + std::string(log);
    glDeleteShader(shader);
    return 0;
}

GLuint LinkPlaneProgram(const std::string& defines, std::string* error) {
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, "#define FX_VERTEX\n", error);
    const GLuint fragment = vertex ? CompileShader(GL_FRAGMENT_SHADER, defines, error) : 0;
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
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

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

std::size_t Nv12ReadBack::FrameBytes(std::uint32_t frameWidth, std::uint32_t frameHeight) {
    return static_cast<std::size_t>(Padded(frameWidth)) * Padded(frameHeight) * 3 / 2;
}

bool Nv12ReadBack::Prepare(std::uint32_t frameWidth, std::uint32_t frameHeight, std::string* error) {
    if (!lumaProgram) {
        lumaProgram = LinkPlaneProgram("", error);
        chromaProgram = lumaProgram ? LinkPlaneProgram("#define FX_CHROMA\n", error) : 0;
        if (!chromaProgram) {
            Release();
            return false;
        }
        glGenVertexArrays(1, &vertexArray);
        glGenTextures(2, planes);
        glGenFramebuffers(2, framebuffers);
        glGenBuffers(2, buffers);
    }
    if (width == Padded(frameWidth) && height == Padded(frameHeight))
        return true;
    width = Padded(frameWidth);
    height = Padded(frameHeight);
    const GLenum formats[2][2] = {{GL_R8, GL_RED}, {GL_RG8, GL_RG}};
    for (int plane = 0; plane < 2; ++plane) {
        glBindTexture(GL_TEXTURE_2D, planes[plane]);
        glTexImage2D(GL_TEXTURE_2D, 0, formats[plane][0], width >> plane, height >> plane, 0, formats[plane][1],
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[plane]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, planes[plane], 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            *error = "the NV12 planes cannot be drawn into";
            width = height = 0;
            return false;
        }
    }
    for (GLuint buffer : buffers) {
        ScopedPackBuffer packInto(buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(FrameBytes(width, height)), nullptr, GL_STREAM_READ);
    }
    return true;
}

bool Nv12ReadBack::Start(const hostkit::HostFramebuffer& output, int slot, std::string* error) {
    hostkit::ScopedGLState keepHostState;
    if (!Prepare(output.Width(), output.Height(), error))
        return false;
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(vertexArray);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, output.ColourTexture());
    const FFGLViewportStruct& viewport = output.Viewport();
    const GLuint programs[2] = {lumaProgram, chromaProgram};
    ScopedPackBuffer packInto(buffers[slot]);
    ScopedTightPacking tight;
    for (int plane = 0; plane < 2; ++plane) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[plane]);
        glViewport(0, 0, static_cast<GLsizei>(width >> plane), static_cast<GLsizei>(height >> plane));
        glUseProgram(programs[plane]);
        glUniform1i(glGetUniformLocation(programs[plane], "source"), 0);
        glUniform4i(glGetUniformLocation(programs[plane], "viewport"), static_cast<GLint>(viewport.x),
                    static_cast<GLint>(viewport.y), static_cast<GLint>(viewport.width),
                    static_cast<GLint>(viewport.height));
        glUniform1i(glGetUniformLocation(programs[plane], "paddedHeight"), static_cast<GLint>(height));
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // The chroma plane follows the luma plane in the buffer, as NV12 lays them out.
        const auto offset = static_cast<std::uintptr_t>(plane ? static_cast<std::size_t>(width) * height : 0);
        glReadPixels(0, 0, static_cast<GLsizei>(width >> plane), static_cast<GLsizei>(height >> plane),
                     plane ? GL_RG : GL_RED, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(offset));
    }
    return true;
}

void Nv12ReadBack::Finish(int slot, std::vector<std::uint8_t>* bytes) {
    bytes->resize(FrameBytes(width, height));
    ScopedPackBuffer packFrom(buffers[slot]);
    if (const void* pixels = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes->size(), GL_MAP_READ_BIT)) {
        std::memcpy(bytes->data(), pixels, bytes->size());
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    } else {
        std::fill(bytes->begin(), bytes->end(), std::uint8_t{0});
    }
}

void Nv12ReadBack::Release() {
    // Deleting name 0 is ignored, so a half-made set goes the same way.
    if (lumaProgram || chromaProgram) {
        glDeleteProgram(lumaProgram);
        glDeleteProgram(chromaProgram);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteTextures(2, planes);
        glDeleteFramebuffers(2, framebuffers);
        glDeleteBuffers(2, buffers);
    }
    lumaProgram = chromaProgram = vertexArray = 0;
    planes[0] = planes[1] = framebuffers[0] = framebuffers[1] = buffers[0] = buffers[1] = 0;
    width = height = 0;
}

}  // namespace fxrender
