#pragma once

#include <GL/glew.h>

namespace ffglex {

// Two triangles covering clip space: attribute 0 position (x, y, z), attribute 1 uv,
// v = 1 at the top of the picture.
class ScreenQuad {
public:
    ScreenQuad() = default;
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;

    bool Create();
    void Draw() const;
    // The two triangles `count` times, gl_InstanceID numbering them.
    void DrawInstanced(GLsizei count) const;
    void Release();

    GLuint GetVertexArray() const { return vertexArray; }
    GLuint GetVertexBuffer() const { return vertexBuffer; }

private:
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
};

}  // namespace ffglex
