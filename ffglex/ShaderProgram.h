#pragma once

#include <GL/glew.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace ffglex {

struct ProgramCacheEntry;

// A linked GLSL program. Programs built from the same sources in the same context are
// shared through a process-wide cache with a user count, so uniform values may be shared
// too: every user sets the uniforms it relies on before each draw.
class ShaderProgram {
public:
    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    // Frees CPU-side state only; the GL program is released explicitly by Release().
    ~ShaderProgram();

    // geometry may be null or empty for no geometry stage.
    bool Compile(const char* vertex, const char* geometry, const char* fragment);
    bool Compile(const std::string& vertex, const std::string& fragment) {
        return Compile(vertex.c_str(), nullptr, fragment.c_str());
    }
    void Release();

    GLuint GetGLID() const { return program; }
    bool IsReady() const { return program != 0; }

    GLint FindUniform(const char* name);
    void SetFloat(const char* name, float x);
    void SetVec2(const char* name, float x, float y);
    void SetVec4(const char* name, float x, float y, float z, float w);
    void SetInt(const char* name, GLint i);

private:
    bool CompileStage(GLenum type, const char* source, const char* errorPrefix, GLuint* shader);
    bool Link();

    GLuint vertexShader = 0;
    GLuint geometryShader = 0;
    GLuint fragmentShader = 0;
    GLuint program = 0;
    std::unordered_map<std::string, GLint> locationCache;
    ProgramCacheEntry* cacheEntry = nullptr;
};

// Read-only view of the process-wide program cache, for diagnostics and tests.
struct ProgramCacheInfo {
    void* context;
    GLuint program;
    int users;
};
// Entries whose key matches the three sources, in list order.
std::vector<ProgramCacheInfo> ProgramCacheLookup(const char* vertex, const char* geometry, const char* fragment);
std::size_t ProgramCacheSize();

}  // namespace ffglex
