#include "tools/hostkit/GLErrorReport.h"

#include <GL/glew.h>

namespace hostkit {

namespace {

GLErrorHandler reportHandler = nullptr;
thread_local ExpectedGLErrors* expectedScope = nullptr;

void GLAPIENTRY OnDebugMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                               const void*) {
    if (type != GL_DEBUG_TYPE_ERROR)
        return;
    CollectGLError(length < 0 ? std::string(message) : std::string(message, static_cast<std::size_t>(length)));
}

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

void InstallGLErrorReport() {
    if (!reportHandler || !glDebugMessageCallback)
        return;
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(OnDebugMessage, nullptr);
}

ExpectedGLErrors::ExpectedGLErrors() : outer(expectedScope) { expectedScope = this; }

ExpectedGLErrors::~ExpectedGLErrors() { expectedScope = outer; }

bool ExpectedGLErrors::Saw(const std::string& part) const {
    for (const std::string& message : messages)
        if (message.find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace hostkit
