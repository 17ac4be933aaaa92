#pragma once

#include <GL/glew.h>

namespace ffglex {

// Saves the OpenGL state a host relies on when made and puts it back when the scope ends:
// draw and read framebuffers, viewport, program, active texture unit, the 2D and the buffer
// texture bound on each of units 0 to 15, vertex array, array buffer, blend (per draw buffer),
// depth and scissor enables. Transform feedback the host left capturing is paused for the scope and
// resumed at its end.
// The plug-in's own passes bind and unbind freely inside; the host finds everything as it was.
class ScopedHostState {
public:
    ScopedHostState();
    ~ScopedHostState();
    ScopedHostState(const ScopedHostState&) = delete;
    ScopedHostState& operator=(const ScopedHostState&) = delete;

    static constexpr int kTextureUnits = 16;
    static constexpr int kMaxDrawBuffers = 16;  // per-buffer state, up to the context's count

private:
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint program = 0;
    GLint activeTexture = GL_TEXTURE0;
    GLint textures[kTextureUnits] = {};
    GLint bufferTextures[kTextureUnits] = {};
    GLint vertexArray = 0;
    GLint arrayBuffer = 0;
    GLint drawBuffers = 0;
    GLboolean blend[kMaxDrawBuffers] = {};
    GLboolean depthTest = GL_FALSE;
    GLboolean scissorTest = GL_FALSE;
    bool pausedFeedback = false;
};

// The OpenGL state a host may leave set that would change what the plug-in draws, in two kinds.
// - Output state, how the host composites into its own framebuffer: blending (per draw buffer),
//   scissor, depth and stencil tests, logic op, sRGB writes, colour masks (per draw buffer).
//   Switched to OpenGL's defaults for the framework's passes into their own targets;
//   RestoreOutputState() gives the host's back before a draw into the host's framebuffer, which
//   therefore composites as the host asked; UsePassState() switches to the defaults again.
// - The plug-in's own state, for every draw of the call, the host's framebuffer included: the
//   screen quad is not the host's geometry, and the framework's textures sample with their own
//   parameters. Polygon mode (fill), face culling, rasterizer discard, polygon smoothing, clip
//   distances, the provoking vertex (last, which the debris pieces' flat values assume),
//   sampler objects bound to texture units, and the pixel pack state with read clamping (the
//   field passes copy targets into buffers, ffglex::TexelBuffer): set for the call, the host's
//   back when it ends.
// Left alone, because no draw, clear, copy or upload of the plug-in meets them: multisample
// operations (every target is single-sample; in the host's framebuffer they are the host's),
// dither, polygon offset and depth clamp (depth only, and no target has depth), line width and
// point size (triangles only, filled), primitive restart (no indexed draw), front face (no
// culling), the pixel unpack state (no upload carries data: targets are made without data, and
// RenderTarget unbinds a host's pixel unpack buffer for that), the
// framebuffers' draw and read buffers (each framebuffer keeps its own), and the transform
// feedback object with its buffers (a capture the host left on is paused for the whole call by
// ScopedHostState, which leaves the host's object bound).
class ScopedPassState {
public:
    ScopedPassState();
    ~ScopedPassState();
    ScopedPassState(const ScopedPassState&) = delete;
    ScopedPassState& operator=(const ScopedPassState&) = delete;

    void RestoreOutputState();
    void UsePassState();

    static constexpr int kOutputCapabilities = 5;
    static constexpr int kOwnCapabilities = 3;
    static constexpr int kPackParameters = 8;
    static constexpr int kMaxClipDistances = 16;  // clip distances, up to the context's count

private:
    GLint drawBuffers = 0;
    GLint clipDistances = 0;
    GLboolean outputEnabled[kOutputCapabilities] = {};
    GLboolean blend[ScopedHostState::kMaxDrawBuffers] = {};
    GLboolean colourMask[ScopedHostState::kMaxDrawBuffers][4] = {};
    GLboolean ownEnabled[kOwnCapabilities] = {};
    GLboolean clipDistance[kMaxClipDistances] = {};
    GLint polygonMode = GL_FILL;
    GLint provokingVertex = GL_LAST_VERTEX_CONVENTION;
    GLint samplers[ScopedHostState::kTextureUnits] = {};
    GLint pack[kPackParameters] = {};
    GLint clampReadColour = GL_FIXED_ONLY;
    bool outputRestored = false;
};

}  // namespace ffglex
