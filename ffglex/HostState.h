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

// The state a host may leave on that would change what a pass draws into its own target:
// blending, scissor, depth and stencil tests, face culling, logic op, rasterizer discard,
// sRGB writes, colour masks, and sampler objects bound to texture units. Made, it saves that
// state and switches all of it to OpenGL's defaults; RestoreOutputState() puts the host's
// output state back before a draw into the host's own framebuffer (which keeps the host's
// state, as it always has), and the end of the scope puts back the rest (the samplers, so the
// framework's textures always sample with their own parameters). UsePassState() switches to
// OpenGL's defaults again, for passes that alternate between targets of their own and the
// host's framebuffer.
class ScopedPassState {
public:
    ScopedPassState();
    ~ScopedPassState();
    ScopedPassState(const ScopedPassState&) = delete;
    ScopedPassState& operator=(const ScopedPassState&) = delete;

    void RestoreOutputState();
    void UsePassState();

    static constexpr int kCapabilities = 8;
    static constexpr int kDrawBuffers = 5;  // the most any pass writes at once

private:
    GLboolean enabled[kCapabilities] = {};
    GLboolean colourMask[kDrawBuffers][4] = {};
    GLint samplers[ScopedHostState::kTextureUnits] = {};
    bool outputRestored = false;
};

}  // namespace ffglex
