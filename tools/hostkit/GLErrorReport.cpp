/*
 * Routes each collected GL error message to the calling thread's innermost ExpectedGLErrors scope,
 * or else to the process-wide handler. Scopes form a per-thread stack through their outer
 * pointers, so they must end in reverse order of creation.
 */
#include "tools/hostkit/GLErrorReport.h"

namespace hostkit {

namespace {

GLErrorHandler reportHandler = nullptr;
// Per thread, so a scope on one thread never takes another thread's errors.
thread_local ExpectedGLErrors* expectedScope = nullptr;

}  // namespace

void CollectGLError(const std::string& message) {
    if (expectedScope)
        expectedScope->messages.push_back(message);
    else if (reportHandler)
        reportHandler(message);
}

GLErrorHandler ReportGLErrorsTo(GLErrorHandler handler) {
    const GLErrorHandler previous = reportHandler;
    reportHandler = handler;
    return previous;
}

bool GLErrorsAreReported() { return reportHandler != nullptr; }

ExpectedGLErrors::ExpectedGLErrors() : outer(expectedScope) { expectedScope = this; }

ExpectedGLErrors::~ExpectedGLErrors() { expectedScope = outer; }

bool ExpectedGLErrors::Saw(const std::string& part) const {
    for (const std::string& message : messages)
        if (message.find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace hostkit
