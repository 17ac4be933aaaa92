// The decoration that exports a C function from the plug-in library.
#pragma once

#if defined(_WIN32)
#define FX_EXPORT extern "C" __declspec(dllexport)
#else
#define FX_EXPORT extern "C" __attribute__((visibility("default")))
#endif
