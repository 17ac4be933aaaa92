/*
 * Saves OpenGL state when a scope begins and puts it back when it ends, using two objects.
 * ScopedHostState records the host's bindings and a few enables, pausing a running transform
 * feedback capture, and binds all of them again in its destructor. ScopedPassState switches state
 * that would change the plug-in's draws to defaults. Its output part flips between the host's
 * values and the defaults through RestoreOutputState and UsePassState, guarded by outputRestored,
 * and its destructor returns everything. Its own-state part touches a setting only where the
 * host's value differs from the one wanted, and restores only those.
 */
#include "ffglex/HostState.h"

namespace ffglex {

namespace {

void SetEnabled(GLenum capability, GLboolean enabled) {
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

// Output capabilities are switched off for the passes and on again for a draw into the host's
// framebuffer; own capabilities stay off for the whole call. Both tables are indexed in step with
// outputEnabled and ownEnabled.
constexpr GLenum kOutputStateCapabilities[ScopedPassState::kOutputCapabilities] = {
    GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_COLOR_LOGIC_OP, GL_FRAMEBUFFER_SRGB};
constexpr GLenum kOwnStateCapabilities[ScopedPassState::kOwnCapabilities] = {GL_CULL_FACE, GL_RASTERIZER_DISCARD,
                                                                        GL_POLYGON_SMOOTH};
// The pixel pack parameters and their defaults, under which a read-back writes tight rows.
constexpr GLenum kPackNames[ScopedPassState::kPackParameters] = {
    GL_PACK_SWAP_BYTES,  GL_PACK_LSB_FIRST,   GL_PACK_ROW_LENGTH,  GL_PACK_IMAGE_HEIGHT,
    GL_PACK_SKIP_ROWS,   GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_IMAGES, GL_PACK_ALIGNMENT};
constexpr GLint kPackDefaults[ScopedPassState::kPackParameters] = {GL_FALSE, GL_FALSE, 0, 0, 0, 0, 0, 4};

// Reads an integer limit and clamps it to 0..most, so arrays sized for most are never overrun: a
// context reporting 32 draw buffers is handled on its first 16, and a negative answer counts as 0.
GLint LimitedCount(GLenum limit, int most) {
    GLint count = 0;
    glGetIntegerv(limit, &count);
    return count < 0 ? 0 : count > most ? most : count;
}

}  // namespace

ScopedHostState::ScopedHostState() {
    // Transform feedback a host left capturing would take the plug-in's draws into its buffer, or
    // refuse them (primitive modes, program changes). Paused, it captures nothing, and what it
    // still forbids (rebinding its buffers, relinking the host's program) the plug-in never does;
    // the host's object and buffers stay bound, untouched.
    GLint feedbackActive = GL_FALSE, feedbackPaused = GL_FALSE;
    glGetIntegerv(GL_TRANSFORM_FEEDBACK_BUFFER_ACTIVE, &feedbackActive);
    glGetIntegerv(GL_TRANSFORM_FEEDBACK_BUFFER_PAUSED, &feedbackPaused);
    // Only a capture that is running is paused here and resumed in the destructor; one the host
    // had paused itself stays paused and is not resumed.
    pausedFeedback = feedbackActive && !feedbackPaused;
    if (pausedFeedback)
        glPauseTransformFeedback();
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    // Texture bindings are read from the active unit, so each unit is made active in turn; the
    // host's active unit is put back right after.
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
        glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &bufferTextures[unit]);
    }
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    drawBuffers = LimitedCount(GL_MAX_DRAW_BUFFERS, kMaxDrawBuffers);
    // Blend is read per draw buffer, since a host can enable it on some buffers only.
    for (GLuint buffer = 0; buffer < static_cast<GLuint>(drawBuffers); ++buffer)
        blend[buffer] = glIsEnabledi(GL_BLEND, buffer);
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
        glBindTexture(GL_TEXTURE_BUFFER, static_cast<GLuint>(bufferTextures[unit]));
    }
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    for (GLuint buffer = 0; buffer < static_cast<GLuint>(drawBuffers); ++buffer) {
        if (blend[buffer])
            glEnablei(GL_BLEND, buffer);
        else
            glDisablei(GL_BLEND, buffer);
    }
    SetEnabled(GL_DEPTH_TEST, depthTest);
    SetEnabled(GL_SCISSOR_TEST, scissorTest);
    // Resuming needs the program the capture began with current again: the host's, put back above.
    if (pausedFeedback)
        glResumeTransformFeedback();
}

ScopedPassState::ScopedPassState() {
    // The same 16-buffer cap as ScopedHostState, so blend and colourMask are never indexed past
    // their arrays.
    drawBuffers = LimitedCount(GL_MAX_DRAW_BUFFERS, ScopedHostState::kMaxDrawBuffers);
    clipDistances = LimitedCount(GL_MAX_CLIP_DISTANCES, kMaxClipDistances);
    for (int i = 0; i < kOutputCapabilities; ++i)
        outputEnabled[i] = glIsEnabled(kOutputStateCapabilities[i]);
    for (GLuint buffer = 0; buffer < static_cast<GLuint>(drawBuffers); ++buffer) {
        blend[buffer] = glIsEnabledi(GL_BLEND, buffer);
        glGetBooleani_v(GL_COLOR_WRITEMASK, buffer, colourMask[buffer]);
    }
    // Set true first so that UsePassState, which returns at once while outputRestored is false,
    // does switch the output state to the defaults.
    outputRestored = true;
    UsePassState();

    // Each own capability is disabled only if the host had it on, and the destructor enables only
    // those recorded as on.
    for (int i = 0; i < kOwnCapabilities; ++i) {
        ownEnabled[i] = glIsEnabled(kOwnStateCapabilities[i]);
        if (ownEnabled[i])
            glDisable(kOwnStateCapabilities[i]);
    }
    for (int i = 0; i < clipDistances; ++i) {
        clipDistance[i] = glIsEnabled(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i));
        if (clipDistance[i])
            glDisable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i));
    }
    // Core profiles keep one mode for both faces.
    GLint modes[2] = {GL_FILL, GL_FILL};
    // Two slots leave room for a context that answers front and back separately; only the first
    // mode is kept, and it is restored for both faces.
    glGetIntegerv(GL_POLYGON_MODE, modes);
    polygonMode = modes[0];
    if (polygonMode != GL_FILL)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glGetIntegerv(GL_PROVOKING_VERTEX, &provokingVertex);
    if (provokingVertex != GL_LAST_VERTEX_CONVENTION)
        glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
    GLint activeTexture = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    // GL_SAMPLER_BINDING is read from the active unit, so units are switched for the query, while
    // glBindSampler takes the unit number directly.
    for (int unit = 0; unit < ScopedHostState::kTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
        if (samplers[unit] != 0)
            glBindSampler(static_cast<GLuint>(unit), 0);
    }
    glActiveTexture(static_cast<GLenum>(activeTexture));
    for (int i = 0; i < kPackParameters; ++i) {
        glGetIntegerv(kPackNames[i], &pack[i]);
        if (pack[i] != kPackDefaults[i])
            glPixelStorei(kPackNames[i], kPackDefaults[i]);
    }
    // Clamped reads would cut the fields' values to 0..1 on their way into buffers.
    glGetIntegerv(GL_CLAMP_READ_COLOR, &clampReadColour);
    if (clampReadColour != GL_FIXED_ONLY)
        glClampColor(GL_CLAMP_READ_COLOR, GL_FIXED_ONLY);
}

void ScopedPassState::UsePassState() {
    if (!outputRestored)
        return;
    outputRestored = false;
    // Only capabilities the host had enabled need disabling. Blend is cleared for all buffers with
    // one non-indexed call, and every colour mask is opened so that the passes write all four
    // channels.
    for (int i = 0; i < kOutputCapabilities; ++i)
        if (outputEnabled[i])
            glDisable(kOutputStateCapabilities[i]);
    glDisable(GL_BLEND);  // every draw buffer's
    for (GLuint buffer = 0; buffer < static_cast<GLuint>(drawBuffers); ++buffer)
        glColorMaski(buffer, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void ScopedPassState::RestoreOutputState() {
    if (outputRestored)
        return;
    outputRestored = true;
    // Blend is enabled only on buffers that had it; the rest are still off from UsePassState.
    // Colour masks go back to the values read in the constructor.
    for (int i = 0; i < kOutputCapabilities; ++i)
        if (outputEnabled[i])
            glEnable(kOutputStateCapabilities[i]);
    for (GLuint buffer = 0; buffer < static_cast<GLuint>(drawBuffers); ++buffer) {
        if (blend[buffer])
            glEnablei(GL_BLEND, buffer);
        glColorMaski(buffer, colourMask[buffer][0], colourMask[buffer][1], colourMask[buffer][2],
                     colourMask[buffer][3]);
    }
}

ScopedPassState::~ScopedPassState() {
    // Puts the output state back first unless it already is, so a scope that ends in pass state
    // still leaves the host's compositing state. The rest restores only what the constructor
    // changed.
    RestoreOutputState();
    for (int i = 0; i < kOwnCapabilities; ++i)
        if (ownEnabled[i])
            glEnable(kOwnStateCapabilities[i]);
    for (int i = 0; i < clipDistances; ++i)
        if (clipDistance[i])
            glEnable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i));
    if (polygonMode != GL_FILL)
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode));
    if (provokingVertex != GL_LAST_VERTEX_CONVENTION)
        glProvokingVertex(static_cast<GLenum>(provokingVertex));
    for (int unit = 0; unit < ScopedHostState::kTextureUnits; ++unit)
        if (samplers[unit] != 0)
            glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplers[unit]));
    for (int i = 0; i < kPackParameters; ++i)
        if (pack[i] != kPackDefaults[i])
            glPixelStorei(kPackNames[i], pack[i]);
    if (clampReadColour != GL_FIXED_ONLY)
        glClampColor(GL_CLAMP_READ_COLOR, static_cast<GLenum>(clampReadColour));
}

}  // namespace ffglex
