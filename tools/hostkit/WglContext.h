#pragma once

#include <string>

namespace hostkit {

// The Windows host's OpenGL context: a hidden window of its own and a WGL context, core
// profile 4.1, made through wglCreateContextAttribsARB. The window's default framebuffer is
// never drawn to; a host draws into framebuffer objects of its own.
class WglContext {
public:
    WglContext() = default;
    ~WglContext();
    WglContext(const WglContext&) = delete;
    WglContext& operator=(const WglContext&) = delete;

    // Creates the window and the context, makes it current and loads the host's OpenGL
    // entry points through GLEW; false with a reason in error().
    bool Create();
    bool MakeCurrent();
    static void ReleaseCurrent();
    void Destroy();

    void* handle() const { return context; }  // the HGLRC
    const std::string& error() const { return lastError; }

private:
    bool Fail(const std::string& what);

    void* window = nullptr;         // HWND
    void* deviceContext = nullptr;  // HDC of the window
    void* context = nullptr;        // HGLRC
    std::string lastError;
};

}  // namespace hostkit
