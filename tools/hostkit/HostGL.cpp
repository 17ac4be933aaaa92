#include "tools/hostkit/HostGL.h"

#include <GL/glew.h>

#include "tools/hostkit/GLStateSnapshot.h"

namespace hostkit {

bool LoadHostGL(std::string* error) {
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // GLEW before 2.0 (the static Windows build's) reads the extension list with
    // glGetString(GL_EXTENSIONS), which a core profile answers with GL_INVALID_ENUM. The
    // error is the loader's: the first plug-in call must not find it pending.
    TakeGLErrors();
    const bool coreLoaded = glGenFramebuffers && glBindVertexArray && glUseProgram && glActiveTexture;
    bool loaded = result == GLEW_OK;
#if !defined(_WIN32)
    // Without an X display GLEW's GLX part fails after the core entry points are loaded;
    // that answer is fine as long as those entry points are there.
    loaded = loaded || (result == GLEW_ERROR_NO_GLX_DISPLAY && coreLoaded);
#endif
    if (!loaded) {
        *error = "glewInit failed: " + std::string(reinterpret_cast<const char*>(glewGetErrorString(result)));
        return false;
    }
    if (!coreLoaded) {
        *error = "GLEW loaded no OpenGL 3 entry points";
        return false;
    }
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 4 || (major == 4 && minor < 1)) {
        *error = "the context offers OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
                 ", 4.1 core is needed";
        return false;
    }
    return true;
}

}  // namespace hostkit
