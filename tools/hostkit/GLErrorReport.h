#pragma once

#include <string>
#include <vector>

namespace hostkit {

// Where the OpenGL errors of the kit's contexts go. Once a handler is set, every EGL context the
// host kit creates is a debug context where the driver gives one, its KHR_debug output on and
// synchronous, and each GL error and each debug message of type error reaches the handler on
// the thread that caused it (tests fail on it). Set before creating contexts.
using GLErrorHandler = void (*)(const std::string& message);
// Answers the handler it replaces.
GLErrorHandler ReportGLErrorsTo(GLErrorHandler handler);
bool GLErrorsAreReported();
// Hands an error message to this thread's innermost ExpectedGLErrors scope, else to the handler.
void CollectGLError(const std::string& message);

// While one is alive on a thread, the error messages of that thread are collected here and not
// reported: for a test that provokes errors on purpose. Scopes nest; the innermost collects.
class ExpectedGLErrors {
public:
    ExpectedGLErrors();
    ~ExpectedGLErrors();
    ExpectedGLErrors(const ExpectedGLErrors&) = delete;
    ExpectedGLErrors& operator=(const ExpectedGLErrors&) = delete;

    const std::vector<std::string>& Messages() const { return messages; }
    // Whether a message containing `part` arrived.
    bool Saw(const std::string& part) const;

private:
    friend void CollectGLError(const std::string& message);
    std::vector<std::string> messages;
    ExpectedGLErrors* outer;
};

}  // namespace hostkit
