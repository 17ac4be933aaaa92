#include "ffglex/HostState.h"

namespace ffglex {

namespace {

void SetEnabled(GLenum capability, GLboolean enabled) {
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

constexpr GLenum kPassCapabilities[ScopedPassState::kCapabilities] = {
    GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_COLOR_LOGIC_OP,
    GL_RASTERIZER_DISCARD, GL_FRAMEBUFFER_SRGB};

}  // namespace

ScopedHostState::ScopedHostState() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
    }
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    blend = glIsEnabled(GL_BLEND);
    depthTest = glIsEnabled(GL_DEPTH_TEST);
    scissorTest = glIsEnabled(GL_SCISSOR_TEST);
}

ScopedHostState::~ScopedHostState() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glUseProgram(static_cast<GLuint>(program));
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
    }
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    SetEnabled(GL_BLEND, blend);
    SetEnabled(GL_DEPTH_TEST, depthTest);
    SetEnabled(GL_SCISSOR_TEST, scissorTest);
}

ScopedPassState::ScopedPassState() {
    for (int i = 0; i < kCapabilities; ++i)
        enabled[i] = glIsEnabled(kPassCapabilities[i]);
    for (GLuint buffer = 0; buffer < kDrawBuffers; ++buffer)
        glGetBooleani_v(GL_COLOR_WRITEMASK, buffer, colourMask[buffer]);
    outputRestored = true;
    UsePassState();
    GLint activeTexture = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    for (int unit = 0; unit < ScopedHostState::kTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
        if (samplers[unit] != 0)
            glBindSampler(static_cast<GLuint>(unit), 0);
    }
    glActiveTexture(static_cast<GLenum>(activeTexture));
}

void ScopedPassState::UsePassState() {
    if (!outputRestored)
        return;
    outputRestored = false;
    for (int i = 0; i < kCapabilities; ++i)
        if (enabled[i])
            glDisable(kPassCapabilities[i]);
    for (GLuint buffer = 0; buffer < kDrawBuffers; ++buffer)
        glColorMaski(buffer, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void ScopedPassState::RestoreOutputState() {
    if (outputRestored)
        return;
    outputRestored = true;
    for (int i = 0; i < kCapabilities; ++i)
        if (enabled[i])
            glEnable(kPassCapabilities[i]);
    for (GLuint buffer = 0; buffer < kDrawBuffers; ++buffer)
        glColorMaski(buffer, colourMask[buffer][0], colourMask[buffer][1], colourMask[buffer][2],
                     colourMask[buffer][3]);
}

ScopedPassState::~ScopedPassState() {
    RestoreOutputState();
    for (int unit = 0; unit < ScopedHostState::kTextureUnits; ++unit)
        if (samplers[unit] != 0)
            glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplers[unit]));
}

}  // namespace ffglex
