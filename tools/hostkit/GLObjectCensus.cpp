#include "tools/hostkit/GLObjectCensus.h"

#include <GL/glew.h>

#include <tuple>

namespace hostkit {

namespace {

auto Fields(const GLObjectCensus& c) {
    return std::tie(c.textures, c.framebuffers, c.renderbuffers, c.buffers, c.vertexArrays, c.programs, c.shaders,
                    c.queries, c.samplers);
}

}  // namespace

GLObjectCensus GLObjectCensus::Take(unsigned highestName) {
    GLObjectCensus census;
    for (GLuint name = 1; name <= highestName; ++name) {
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
