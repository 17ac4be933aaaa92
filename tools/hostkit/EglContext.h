#pragma once

#include <string>

namespace hostkit {

// A headless OpenGL context: EGL on the surfaceless platform, core profile 4.1 requested; a
// debug context while GL errors are reported (GLErrorReport.h). No default framebuffer
// exists; a host draws into framebuffer objects of its own.
class EglContext {
public:
    EglContext() = default;
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    // Creates the context, makes it current and loads the host's OpenGL entry points
    // through GLEW; false with a reason in error().
    bool Create();
    bool MakeCurrent();
    static void ReleaseCurrent();
    void Destroy();

    void* handle() const { return context; }
    const std::string& error() const { return lastError; }

private:
    void* display = nullptr;
    void* context = nullptr;
    std::string lastError;
};

}  // namespace hostkit
