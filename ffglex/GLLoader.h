#pragma once

namespace ffglex {

// Loads the OpenGL entry points once per process, with the host's context current.
// The first call decides; every later call answers the remembered outcome.
bool EnsureGLLoaded();

}  // namespace ffglex
