#pragma once

#include <string>

namespace hostkit {

// Loads the OpenGL entry points through GLEW for the context current on this thread and
// checks that it offers OpenGL 4.1 or later. False with a reason in *error.
bool LoadHostGL(std::string* error);

}  // namespace hostkit
