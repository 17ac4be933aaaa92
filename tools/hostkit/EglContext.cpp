/*
 * Sets up an offscreen OpenGL 4.1 core context on the EGL surfaceless platform, with no window or
 * surface, on systems other than Windows. Create first drops any earlier context, then opens and
 * initialises the display and binds the OpenGL API. It picks a config, or none, and creates the
 * context, trying a debug context first when GL errors are reported. Finally it makes the context
 * current, loads the GL entry points, and installs the error report. Destroy releases the context
 * if it is current, then destroys it but leaves the display initialised. Every failure leaves its
 * reason in lastError.
 */
#if !defined(_WIN32)

#include "tools/hostkit/EglContext.h"

#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

#include "tools/hostkit/GLErrorReport.h"
#include "tools/hostkit/HostGL.h"

namespace hostkit {

namespace {

EGLDisplay OpenSurfacelessDisplay() {
    // eglGetPlatformDisplayEXT is an extension, so it is looked up at run time; without it, there
    // is no display.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

void GLAPIENTRY OnDebugMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                               const void*) {
    // Only error-type debug messages are collected. A negative length means the message is
    // null-terminated.
    if (type == GL_DEBUG_TYPE_ERROR)
        CollectGLError(length < 0 ? std::string(message) : std::string(message, static_cast<std::size_t>(length)));
}

// Every GL error and error message of the current context goes to the kit's report, on the
// thread that caused it.
void InstallGLErrorReport() {
    // glDebugMessageCallback is loaded by LoadHostGL, so this must run after it. Synchronous
    // output makes the callback run inside the failing call, on the same thread.
    if (!GLErrorsAreReported() || !glDebugMessageCallback)
        return;
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(OnDebugMessage, nullptr);
}

std::string EglFailure(const char* what) {
    char code[32];
    // The current EGL error code is appended as four hexadecimal digits.
    std::snprintf(code, sizeof code, " (EGL error 0x%04X)", static_cast<unsigned>(eglGetError()));
    return what + std::string(code);
}

}  // namespace

EglContext::~EglContext() { Destroy(); }

bool EglContext::Create() {
    Destroy();
    EGLDisplay dpy = OpenSurfacelessDisplay();
    if (dpy == EGL_NO_DISPLAY) {
        lastError = "no EGL surfaceless display (is Mesa's EGL installed?)";
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(dpy, &major, &minor)) {
        lastError = EglFailure("eglInitialize failed");
        return false;
    }
    // The display is stored once initialised, so Destroy clears it even if a later step fails.
    display = dpy;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        lastError = EglFailure("eglBindAPI(EGL_OPENGL_API) failed");
        return false;
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Surfaceless contexts may be created without a config where EGL_KHR_no_config_context exists.
    eglChooseConfig(dpy, configAttributes, &config, 1, &count);
    // A debug context (EGL 1.5) while GL errors are reported; where the driver has none, the
    // plain context, whose debug output is then switched on where KHR_debug exists.
    const bool debug = GLErrorsAreReported() && (major > 1 || (major == 1 && minor >= 5));
    EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4,
                                  EGL_CONTEXT_MINOR_VERSION, 1,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                  debug ? EGL_CONTEXT_OPENGL_DEBUG : EGL_NONE, EGL_TRUE,
                                  EGL_NONE};
    // When no config matched, the context is requested with EGL_NO_CONFIG_KHR instead.
    const EGLConfig chosen = count > 0 ? config : EGL_NO_CONFIG_KHR;
    EGLContext ctx = eglCreateContext(dpy, chosen, EGL_NO_CONTEXT, contextAttributes);
    if (ctx == EGL_NO_CONTEXT && debug) {
        // Slot 6 is the debug attribute's key. Setting it to EGL_NONE ends the list after the
        // version and profile pairs, which leaves a plain context.
        contextAttributes[6] = EGL_NONE;
        ctx = eglCreateContext(dpy, chosen, EGL_NO_CONTEXT, contextAttributes);
    }
    if (ctx == EGL_NO_CONTEXT) {
        lastError = EglFailure("eglCreateContext for OpenGL 4.1 core failed");
        return false;
    }
    context = ctx;
    if (!MakeCurrent() || !LoadHostGL(&lastError))
        return false;
    InstallGLErrorReport();
    return true;
}

bool EglContext::MakeCurrent() {
    if (!context)
        return false;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        lastError = EglFailure("eglMakeCurrent failed");
        return false;
    }
    return true;
}

void EglContext::ReleaseCurrent() {
    // Releases whatever context is current on this thread, through the display that is current.
    EGLDisplay dpy = eglGetCurrentDisplay();
    if (dpy != EGL_NO_DISPLAY)
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void EglContext::Destroy() {
    if (context) {
        // The context is released first if it is current on this thread.
        if (eglGetCurrentContext() == context)
            ReleaseCurrent();
        eglDestroyContext(display, context);
        context = nullptr;
    }
    // The display stays initialised: other contexts of this process may share it.
    display = nullptr;
}

}  // namespace hostkit

#endif  // !_WIN32
