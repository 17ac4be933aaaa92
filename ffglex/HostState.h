#pragma once

#include <GL/glew.h>

namespace ffglex {

// Saves the OpenGL state a host relies on when made and puts it back when the scope ends:
// draw and read framebuffers, viewport, program, active texture unit, the 2D texture bound
// on each of units 0 to 15, vertex array, array buffer, blend, depth and scissor enables.
// The plug-in's own passes bind and unbind freely inside; the host finds everything as it was.
class ScopedHostState {
public:
    ScopedHostState();
    ~ScopedHostState();
    ScopedHostState(const ScopedHostState&) = delete;
    ScopedHostState& operator=(const ScopedHostState&) = delete;

    static constexpr int kTextureUnits = 16;

private:
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint program = 0;
    GLint activeTexture = GL_TEXTURE0;
    GLint textures[kTextureUnits] = {};
    GLint vertexArray = 0;
    GLint arrayBuffer = 0;
    GLboolean blend = GL_FALSE;
    GLboolean depthTest = GL_FALSE;
    GLboolean scissorTest = GL_FALSE;
};

}  // namespace ffglex
