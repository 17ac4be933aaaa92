/*
 * Builds a full-viewport quad once in a vertex array and buffer, draws it as six vertices per
 * instance, and frees both names. Create must succeed before drawing: Draw and DrawInstanced
 * return without drawing while either name is 0. Release zeroes both names even when the current
 * context may not delete them.
 */
#include "ffglex/ScreenQuad.h"

#include <cstdint>

#include "ffglex/GLLoader.h"
#include "ffglex/GpuChecks.h"

namespace ffglex {

namespace {

// Six vertices of (u, v, x, y, z): two triangles covering clip space; v = 1 at the top.
const GLfloat kQuadVertices[6 * 5] = {
    0.0f, 1.0f, -1.0f, 1.0f,  0.0f,
    1.0f, 1.0f, 1.0f,  1.0f,  0.0f,
    0.0f, 0.0f, -1.0f, -1.0f, 0.0f,
    0.0f, 0.0f, -1.0f, -1.0f, 0.0f,
    1.0f, 1.0f, 1.0f,  1.0f,  0.0f,
    1.0f, 0.0f, 1.0f,  -1.0f, 0.0f,
};
static_assert(sizeof(kQuadVertices) == 120, "six vertices of five floats");

const GLsizei kStride = 5 * sizeof(GLfloat);  // 20 bytes

// Turns a byte offset into the pointer-typed argument glVertexAttribPointer takes as an offset
// into the bound array buffer.
const void* ByteOffset(std::uintptr_t offset) { return reinterpret_cast<const void*>(offset); }

}  // namespace

bool ScreenQuad::Create() {
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    // When either name could not be made, the other is deleted and both are reset, so the object
    // stays in the empty state the draw calls check.
    if (vertexArray == 0 || vertexBuffer == 0) {
        if (vertexBuffer)
            glDeleteBuffers(1, &vertexBuffer);
        if (vertexArray)
            glDeleteVertexArrays(1, &vertexArray);
        vertexBuffer = 0;
        vertexArray = 0;
        return false;
    }

    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuadVertices), kQuadVertices, GL_STATIC_DRAW);
    // Attribute 0, vPosition: x, y, z at byte 8. Attribute 1, vUV: u, v at byte 0.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, ByteOffset(2 * sizeof(GLfloat)));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, ByteOffset(0));
    glEnableVertexAttribArray(1);
    // Unbinding the array buffer does not change the vertex array, which kept the buffer with each
    // attribute; unbinding the vertex array last stops later binds from changing it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    return true;
}

void ScreenQuad::Draw() const { DrawInstanced(1); }

void ScreenQuad::DrawInstanced(GLsizei count) const {
    // Draw goes through here with count 1; a count of zero or less draws nothing.
    if (vertexArray == 0 || vertexBuffer == 0 || count <= 0)
        return;
    ReportFeedbackLoops();
    glBindVertexArray(vertexArray);
    // Six vertices make the two triangles of kQuadVertices.
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, count);
    glBindVertexArray(0);
}

void ScreenQuad::Release() {
    if (vertexBuffer && MayDeleteGLObjects())
        glDeleteBuffers(1, &vertexBuffer);
    if (vertexArray && MayDeleteGLObjects())
        glDeleteVertexArrays(1, &vertexArray);
    vertexBuffer = 0;
    vertexArray = 0;
}

}  // namespace ffglex
