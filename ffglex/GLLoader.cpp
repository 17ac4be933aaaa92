#include "ffglex/GLLoader.h"

#include <GL/glew.h>

#include "platform/Platform.h"

namespace ffglex {

namespace {

#if !defined(_WIN32)
// The core entry points (above OpenGL 1.1) that this system calls, sampled: shaders and
// programs, uniforms, buffers and vertex arrays, framebuffers and blits, textures, queries.
bool CoreEntryPointsLoaded() {
    return glCreateShader && glShaderSource && glCompileShader && glCreateProgram && glLinkProgram &&
           glUseProgram && glGetUniformLocation && glUniform1i && glUniform1f && glUniform2f && glUniform4f &&
           glGenBuffers && glBufferData && glGenVertexArrays && glBindVertexArray && glVertexAttribPointer &&
           glEnableVertexAttribArray && glGenFramebuffers && glBindFramebuffer && glFramebufferTexture2D &&
           glCheckFramebufferStatus && glBlitFramebuffer && glActiveTexture && glGenQueries && glQueryCounter &&
           glGetQueryObjectui64v;
}
#endif

bool StartLoader() {
    // No context current: GLEW cannot load anything. The first start-up decides for the
    // life of the process, so this failure is remembered like any other and never retried,
    // even if a later call has a context.
    if (!platform::CurrentGLContext())
        return false;

    glewExperimental = GL_TRUE;  // load every entry point the driver has, core profile included
    // The context part, then the window-system part (WGL on Windows, GLX elsewhere).
    const GLenum result = glewInit();
#if defined(_WIN32)
    // GLEW before 2.0 (the static GLEW 1.9 of the Windows build) reads the extension list with
    // glGetString(GL_EXTENSIONS), which a core profile context answers with GL_INVALID_ENUM.
    // That error is the loader's, not the host's: the host must not find it pending. Bounded,
    // as a lost context can answer errors for ever.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
#endif
    if (result == GLEW_OK)
        return true;
#if !defined(_WIN32)
    // GLEW built for GLX (Debian's GLEW 2.2) loads the core entry points first and then answers
    // GLEW_ERROR_NO_GLX_DISPLAY for its GLX part when the host's context is EGL (surfaceless or
    // not). The OpenGL entry points are loaded nonetheless, which is all this system needs,
    // so that answer counts as success when they really are there.
    if (result == GLEW_ERROR_NO_GLX_DISPLAY)
        return CoreEntryPointsLoaded();
#endif
    return false;
}

}  // namespace

bool EnsureGLLoaded() {
    // A function-local static: initialised exactly once per process, thread-safe (C++11).
    static const bool loaded = StartLoader();
    return loaded;
}

namespace {
// Hosts call from one thread at a time.
bool foreignContext = false;
}  // namespace

bool MayDeleteGLObjects() { return !foreignContext; }

ScopedForeignContext::ScopedForeignContext(bool foreign) : previous(foreignContext) {
    foreignContext = previous || foreign;
}

ScopedForeignContext::~ScopedForeignContext() { foreignContext = previous; }

}  // namespace ffglex
