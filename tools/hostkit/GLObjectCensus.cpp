#include "tools/hostkit/GLObjectCensus.h"

#include <GL/glew.h>

#include <algorithm>
#include <iterator>
#include <tuple>

namespace hostkit {

namespace {

auto Fields(const GLObjectCensus& c) {
    return std::tie(c.textures, c.framebuffers, c.renderbuffers, c.buffers, c.vertexArrays, c.programs, c.shaders,
                    c.queries, c.samplers);
}

// Above every name handed out so far: the next name of each kind, given back at once.
GLuint NameCeiling() {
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
    return std::max(program, *std::max_element(std::begin(names), std::end(names)));
}

}  // namespace

GLObjectCensus GLObjectCensus::Take() {
    GLObjectCensus census;
    const GLuint ceiling = NameCeiling();
    for (GLuint name = 1; name < ceiling; ++name) {
        census.textures += glIsTexture(name) == GL_TRUE;
        census.framebuffers += glIsFramebuffer(name) == GL_TRUE;
        census.renderbuffers += glIsRenderbuffer(name) == GL_TRUE;
        census.buffers += glIsBuffer(name) == GL_TRUE;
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
