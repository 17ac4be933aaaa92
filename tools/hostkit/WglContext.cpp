/*
 * Builds the Windows host's hidden window and its OpenGL 4.1 core context. A window class is
 * registered once per process, and a pixel format is set on the window's own DC. A legacy context
 * is made current only long enough to look up wglCreateContextAttribsARB, and the core context it
 * creates is made current before the host's entry points load. Each failure goes through Fail,
 * which records the Windows error code and tears down whatever was already built.
 */
#if defined(_WIN32)

#include "tools/hostkit/WglContext.h"

#include <GL/glew.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>

#include "tools/hostkit/HostGL.h"

namespace hostkit {

namespace {

// WGL_ARB_create_context and WGL_ARB_create_context_profile (not in every SDK's headers).
constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x0001;
using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

const wchar_t kWindowClass[] = L"VyrFXHostKitWindow";

bool RegisterWindowClass() {
    // The lambda runs once per process through static initialisation, so its result is cached,
    // including a failure. A class that already exists counts as registered.
    static const bool registered = [] {
        WNDCLASSW windowClass = {};
        windowClass.style = CS_OWNDC;  // the pixel format belongs to the window's own DC
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

std::string WithSystemError(const std::string& what) {
    char code[32];
    std::snprintf(code, sizeof code, " (error %lu)", static_cast<unsigned long>(GetLastError()));
    return what + code;
}

}  // namespace

WglContext::~WglContext() { Destroy(); }

// The message is built before Destroy because the Windows calls inside Destroy may overwrite the
// last-error code.
bool WglContext::Fail(const std::string& what) {
    lastError = WithSystemError(what);
    Destroy();
    return false;
}

bool WglContext::Create() {
    // Starting from Destroy lets a second Create replace the first window and context rather than
    // leak them.
    Destroy();
    if (!RegisterWindowClass())
        return Fail("RegisterClassW failed");
    // Never shown: the context needs a window's pixel format, not a visible surface.
    HWND hwnd = CreateWindowExW(0, kWindowClass, L"host kit", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd)
        return Fail("CreateWindowExW failed");
    // Each handle is stored as soon as it exists, so a later Fail releases it.
    window = hwnd;
    HDC dc = GetDC(hwnd);
    if (!dc)
        return Fail("GetDC failed");
    deviceContext = dc;

    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 24;
    format.cStencilBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    // ChoosePixelFormat answers the closest match it has, or 0 when there is none.
    const int formatIndex = ChoosePixelFormat(dc, &format);
    if (formatIndex == 0 || !SetPixelFormat(dc, formatIndex, &format))
        return Fail("no OpenGL pixel format for the window");

    // wglCreateContextAttribsARB is only reachable with some context current: a legacy
    // context serves for the lookup and is deleted again.
    HGLRC bootstrap = wglCreateContext(dc);
    if (!bootstrap)
        return Fail("wglCreateContext failed");
    CreateContextAttribsFn createContextAttribs = nullptr;
    if (wglMakeCurrent(dc, bootstrap))
        createContextAttribs = reinterpret_cast<CreateContextAttribsFn>(
            reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    const int attributes[] = {kContextMajorVersion, 4, kContextMinorVersion, 1,
                              kContextProfileMask, kContextCoreProfileBit, 0};
    HGLRC core = createContextAttribs ? createContextAttribs(dc, nullptr, attributes) : nullptr;
    // The error is captured here because the wglMakeCurrent and wglDeleteContext calls that follow
    // can overwrite it. It is restored before Fail reports it.
    const DWORD createError = GetLastError();
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(bootstrap);
    if (!createContextAttribs)
        return Fail("the driver offers no wglCreateContextAttribsARB");
    if (!core) {
        SetLastError(createError);
        return Fail("wglCreateContextAttribsARB for OpenGL 4.1 core failed");
    }
    context = core;
    if (MakeCurrent() && LoadHostGL(&lastError))
        return true;
    // The reason from MakeCurrent or LoadHostGL is kept across Destroy, so error() still names the
    // step that failed.
    const std::string reason = lastError;
    Destroy();
    lastError = reason;
    return false;
}

bool WglContext::MakeCurrent() {
    // Without a context this answers false and leaves lastError as it was.
    if (!context)
        return false;
    if (!wglMakeCurrent(static_cast<HDC>(deviceContext), static_cast<HGLRC>(context))) {
        lastError = WithSystemError("wglMakeCurrent failed");
        return false;
    }
    return true;
}

void WglContext::ReleaseCurrent() { wglMakeCurrent(nullptr, nullptr); }

void WglContext::Destroy() {
    if (context) {
        // wglGetCurrentContext is per thread, so this only releases when this context is current
        // on the calling thread. A different current context is left alone.
        if (wglGetCurrentContext() == static_cast<HGLRC>(context))
            ReleaseCurrent();
        wglDeleteContext(static_cast<HGLRC>(context));
        context = nullptr;
    }
    if (deviceContext) {
        // The DC is released before its window is destroyed. Each handle is nulled, so a second
        // Destroy does nothing.
        ReleaseDC(static_cast<HWND>(window), static_cast<HDC>(deviceContext));
        deviceContext = nullptr;
    }
    if (window) {
        DestroyWindow(static_cast<HWND>(window));
        window = nullptr;
    }
}

}  // namespace hostkit

#endif  // _WIN32
