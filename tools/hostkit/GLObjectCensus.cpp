/*
 * Counts the live OpenGL objects of nine kinds in the current context, and the bytes held by its
 * textures and buffers. Take() first finds a name ceiling by generating and deleting one name of
 * each kind. It then asks every glIs* function about every name below that ceiling. Textures and
 * buffers found this way are also measured through direct state access when it is available.
 * Equality looks at the nine counts only, so two censuses that differ just in bytes compare equal.
 */
#include "tools/hostkit/GLObjectCensus.h"

#include <GL/glew.h>

#include <algorithm>
#include <iterator>
#include <tuple>

namespace hostkit {

namespace {

// Ties the nine counts into one tuple so operator== compares them member by member; textureBytes
// and bufferBytes are left out.
auto Fields(const GLObjectCensus& c) {
    return std::tie(c.textures, c.framebuffers, c.renderbuffers, c.buffers, c.vertexArrays, c.programs, c.shaders,
                    c.queries, c.samplers);
}

// Above every name handed out so far: the next name of each kind, given back at once.
GLuint NameCeiling() {
    // One fresh name of each kind. Example: the next texture is 41, the next program 12 and every
    // other kind lower, so the ceiling is 41 and Take scans names 1 to 40.
    GLuint names[7] = {};
    glGenTextures(1, &names[0]);
    glGenFramebuffers(1, &names[1]);
    glGenRenderbuffers(1, &names[2]);
    glGenBuffers(1, &names[3]);
    glGenVertexArrays(1, &names[4]);
    glGenQueries(1, &names[5]);
    glGenSamplers(1, &names[6]);
    const GLuint program = glCreateProgram();  // programs and shaders share one set of names
    glDeleteTextures(1, &names[0]);
    glDeleteFramebuffers(1, &names[1]);
    glDeleteRenderbuffers(1, &names[2]);
    glDeleteBuffers(1, &names[3]);
    glDeleteVertexArrays(1, &names[4]);
    glDeleteQueries(1, &names[5]);
    glDeleteSamplers(1, &names[6]);
    glDeleteProgram(program);
    // The largest fresh name bounds the scan for every kind at once, since Take tests each name
    // against all kinds.
    return std::max(program, *std::max_element(std::begin(names), std::end(names)));
}

// Direct state access reads a texture's levels without binding it, so its target need not be
// known; GLEW builds older than OpenGL 4.5 (the Windows cross build's) do not declare it.
#ifdef GL_VERSION_4_5
// Bytes of a texture's levels. A buffer texture's are its buffer's, counted with the buffers.
long long TextureBytes(GLuint texture) {
    GLint store = 0;
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_BUFFER_DATA_STORE_BINDING, &store);
    if (store != 0)
        return 0;
    long long bytes = 0;
    // Levels are read from 0 until one reports no width, meaning the level is undefined; 32 bounds
    // the walk.
    for (GLint level = 0; level < 32; ++level) {
        GLint width = 0, height = 0, depth = 0, samples = 0, compressed = 0;
        glGetTextureLevelParameteriv(texture, level, GL_TEXTURE_WIDTH, &width);
        if (width <= 0)
            break;
        glGetTextureLevelParameteriv(texture, level, GL_TEXTURE_HEIGHT, &height);
        glGetTextureLevelParameteriv(texture, level, GL_TEXTURE_DEPTH, &depth);
        glGetTextureLevelParameteriv(texture, level, GL_TEXTURE_SAMPLES, &samples);
        glGetTextureLevelParameteriv(texture, level, GL_TEXTURE_COMPRESSED, &compressed);
        // Compressed levels use the size the driver reports, since their component sizes say
        // nothing about the stored bytes.
        if (compressed) {
            GLint size = 0;
            glGetTextureLevelParameteriv(texture, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
            bytes += size;
            continue;
        }
        GLint bits = 0;
        for (const GLenum component : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                                       GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_DEPTH_SIZE, GL_TEXTURE_STENCIL_SIZE}) {
            GLint size = 0;
            glGetTextureLevelParameteriv(texture, level, component, &size);
            bits += size;
        }
        // Example: a 64x32 RGBA8 2D level has 8+8+8+8 = 32 bits, so 64*32*1*1*32/8 = 8192 bytes.
        // Height, depth and samples of 0 count as 1 so 1D and single-sample levels still count.
        // The long long cast makes the product 64-bit before it grows.
        bytes += static_cast<long long>(width) * std::max(height, 1) * std::max(depth, 1) * std::max(samples, 1) *
                 bits / 8;
    }
    return bytes;
}

long long BufferBytes(GLuint buffer) {
    GLint64 size = 0;
    // The 64-bit query keeps sizes beyond the range of GLint.
    glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &size);
    return size;
}
#endif

}  // namespace

GLObjectCensus GLObjectCensus::Take() {
    GLObjectCensus census;
    // The bytes are read through direct state access (OpenGL 4.5, as Mesa gives it); without
    // it they are unknown, -1.
#ifdef GL_VERSION_4_5
    const bool bytesKnown = glGetTextureLevelParameteriv && glGetNamedBufferParameteri64v;
#else
    const bool bytesKnown = false;
#endif
    // -1 marks the totals as unknown; otherwise they start at 0 and grow during the scan.
    if (!bytesKnown)
        census.textureBytes = census.bufferBytes = -1;
    const GLuint ceiling = NameCeiling();
    // Name 0 is never an object, so the scan starts at 1. Kinds have separate name sets, so one
    // number can be a texture and a buffer at once; that is why each name is tested against every
    // kind.
    for (GLuint name = 1; name < ceiling; ++name) {
        const bool texture = glIsTexture(name) == GL_TRUE;
        const bool buffer = glIsBuffer(name) == GL_TRUE;
        census.textures += texture;
        census.framebuffers += glIsFramebuffer(name) == GL_TRUE;
        census.renderbuffers += glIsRenderbuffer(name) == GL_TRUE;
        census.buffers += buffer;
#ifdef GL_VERSION_4_5
        // The bytesKnown guard leaves the -1 markers untouched.
        if (bytesKnown && texture)
            census.textureBytes += TextureBytes(name);
        if (bytesKnown && buffer)
            census.bufferBytes += BufferBytes(name);
#endif
        census.vertexArrays += glIsVertexArray(name) == GL_TRUE;
        census.programs += glIsProgram(name) == GL_TRUE;
        census.shaders += glIsShader(name) == GL_TRUE;
        census.queries += glIsQuery(name) == GL_TRUE;
        census.samplers += glIsSampler(name) == GL_TRUE;
    }
    return census;
}

bool GLObjectCensus::operator==(const GLObjectCensus& other) const { return Fields(*this) == Fields(other); }

std::string GLObjectCensus::Describe() const {
    return "textures " + std::to_string(textures) + ", framebuffers " + std::to_string(framebuffers) +
           ", renderbuffers " + std::to_string(renderbuffers) + ", buffers " + std::to_string(buffers) +
           ", vertex arrays " + std::to_string(vertexArrays) + ", programs " + std::to_string(programs) +
           ", shaders " + std::to_string(shaders) + ", queries " + std::to_string(queries) + ", samplers " +
           std::to_string(samplers);
}

}  // namespace hostkit
