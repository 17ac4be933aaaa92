#include "tools/hostkit/GLStateSnapshot.h"

#include <GL/glew.h>

#include <cstdio>

namespace hostkit {

namespace {

int GetInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

void SetEnabled(GLenum capability, bool enabled) {
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

std::string Text(int value) { return std::to_string(value); }
std::string Text(bool value) { return value ? "enabled" : "disabled"; }
std::string Text(const std::array<int, 4>& box) {
    return Text(box[0]) + "," + Text(box[1]) + "," + Text(box[2]) + "," + Text(box[3]);
}

template <typename T>
void Compare(std::vector<std::string>& lines, const std::string& item, const T& before, const T& after) {
    if (before != after)
        lines.push_back(item + " " + Text(before) + " -> " + Text(after));
}

const char* ErrorName(GLenum error) {
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return nullptr;
    }
}

}  // namespace

GLStateSnapshot GLStateSnapshot::Capture() {
    GLStateSnapshot state;
    state.drawFramebuffer = GetInteger(GL_DRAW_FRAMEBUFFER_BINDING);
    state.readFramebuffer = GetInteger(GL_READ_FRAMEBUFFER_BINDING);
    glGetIntegerv(GL_VIEWPORT, state.viewport.data());
    state.program = GetInteger(GL_CURRENT_PROGRAM);
    const int activeUnit = GetInteger(GL_ACTIVE_TEXTURE);
    state.activeTextureUnit = activeUnit - GL_TEXTURE0;
    for (int unit = 0; unit < kCheckedTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        state.texture2D[unit] = GetInteger(GL_TEXTURE_BINDING_2D);
    }
    glActiveTexture(activeUnit);
    state.vertexArray = GetInteger(GL_VERTEX_ARRAY_BINDING);
    state.arrayBuffer = GetInteger(GL_ARRAY_BUFFER_BINDING);
    state.blend = glIsEnabled(GL_BLEND);
    state.depthTest = glIsEnabled(GL_DEPTH_TEST);
    state.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    return state;
}

void GLStateSnapshot::Restore() const {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glUseProgram(program);
    for (int unit = 0; unit < kCheckedTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture2D[unit]);
    }
    glActiveTexture(GL_TEXTURE0 + activeTextureUnit);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
    SetEnabled(GL_BLEND, blend);
    SetEnabled(GL_DEPTH_TEST, depthTest);
    SetEnabled(GL_SCISSOR_TEST, scissorTest);
}

std::vector<std::string> StateDifferences(const GLStateSnapshot& before, const GLStateSnapshot& after) {
    std::vector<std::string> lines;
    Compare(lines, "draw framebuffer", before.drawFramebuffer, after.drawFramebuffer);
    Compare(lines, "read framebuffer", before.readFramebuffer, after.readFramebuffer);
    Compare(lines, "viewport", before.viewport, after.viewport);
    Compare(lines, "program", before.program, after.program);
    Compare(lines, "active texture unit", before.activeTextureUnit, after.activeTextureUnit);
    for (int unit = 0; unit < kCheckedTextureUnits; ++unit)
        Compare(lines, "GL_TEXTURE_2D on unit " + Text(unit), before.texture2D[unit], after.texture2D[unit]);
    Compare(lines, "vertex array", before.vertexArray, after.vertexArray);
    Compare(lines, "array buffer", before.arrayBuffer, after.arrayBuffer);
    Compare(lines, "blend", before.blend, after.blend);
    Compare(lines, "depth test", before.depthTest, after.depthTest);
    Compare(lines, "scissor test", before.scissorTest, after.scissorTest);
    return lines;
}

std::string DescribeStateDifferences(const GLStateSnapshot& before, const GLStateSnapshot& after) {
    std::string text;
    for (const std::string& line : StateDifferences(before, after))
        text += (text.empty() ? "" : "; ") + line;
    return text;
}

std::string TakeGLErrors() {
    std::string text;
    // A lost context can answer errors for ever; a bounded loop cannot hang.
    for (int i = 0; i < 32; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        char fallback[32];
        const char* name = ErrorName(error);
        if (!name) {
            std::snprintf(fallback, sizeof fallback, "GL error 0x%04X", static_cast<unsigned>(error));
            name = fallback;
        }
        text += (text.empty() ? "" : ", ") + std::string(name);
    }
    return text;
}

}  // namespace hostkit
