// Linked into every test executable: contexts made by the host kit are debug contexts, and an
// OpenGL error or a debug message of type error (the framework's own checks send those too)
// fails the test during which it arrived. Errors a test provokes on purpose are collected by a
// hostkit::ExpectedGLErrors scope instead.
#include <gtest/gtest.h>

#include "tools/hostkit/GLErrorReport.h"

namespace {

void FailTheTest(const std::string& message) { ADD_FAILURE() << "OpenGL error message: " << message; }

const bool kReported = (hostkit::ReportGLErrorsTo(FailTheTest), true);

}  // namespace
