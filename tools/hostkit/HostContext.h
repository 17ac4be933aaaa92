// The host's OpenGL context on this platform: WGL on a hidden window on Windows, EGL
// surfaceless elsewhere. Both offer Create, MakeCurrent, ReleaseCurrent, Destroy, handle
// and error, and load the host's entry points on Create.
#pragma once

#if defined(_WIN32)
#include "tools/hostkit/WglContext.h"
#else
#include "tools/hostkit/EglContext.h"
#endif

namespace hostkit {

#if defined(_WIN32)
using HostContext = WglContext;
#else
using HostContext = EglContext;
#endif

}  // namespace hostkit
