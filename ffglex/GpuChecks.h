// Checks for test builds, so that faults llvmpipe forgives fail there as they would on a GPU:
// a GPU hands out new textures uninitialised, and sampling a texture that is attached to the
// framebuffer being drawn is undefined. The functions are empty unless GpuChecks.cpp is built
// with FX_GPU_CHECKS (the CMake option of that name), so the shipped plug-in carries no checks.
#pragma once

#include <GL/glew.h>

namespace ffglex {

// Fills a new texture with poison: NaN in float formats, 0xFF in 8-bit ones. Whatever reads a
// texel that was never written then shows it.
void FillWithPoison(GLuint texture, GLenum internalFormat);
// Before a draw: reports, as a KHR_debug message of type error, every 2D texture that the
// current program samples and that is also a colour attachment of the bound draw framebuffer.
void ReportFeedbackLoops();
// Sends a fault the system found itself (a uniform a program lacks) as a KHR_debug message of
// type error, so that a test during which it happens fails.
void ReportCheckFailure(const char* message);

}  // namespace ffglex
