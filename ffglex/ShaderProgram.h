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
    // The same without waiting where the driver compiles in the background
    // (GL_KHR/ARB_parallel_shader_compile): false only for a failure known at once; the
    // program is ready once Poll() says so. Elsewhere the same as Compile.
    bool CompileInBackground(const char* vertex, const char* geometry, const char* fragment);
    // True once the program is linked and usable; finishes a background compile the driver
    // reports complete (a failed one is released and logged, like Compile's).
    bool Poll();
    // The same, waiting for a background compile to finish.
    bool Wait() { return pending ? Finish() : program != 0; }
    bool IsPending() const { return pending; }
    void Release();

    // Whether the current context compiles in the background: the extension is offered and the
    // host has not set the context's compiler threads to 0.
    static bool BackgroundCompileSupported();

    GLuint GetGLID() const { return pending ? 0 : program; }
    bool IsReady() const { return program != 0 && !pending; }

    GLint FindUniform(const char* name);
    void SetFloat(const char* name, float x);
    void SetVec2(const char* name, float x, float y);
    void SetVec4(const char* name, float x, float y, float z, float w);
    void SetInt(const char* name, GLint i);

private:
    static constexpr GLenum kCompletionStatus = 0x91B1;   // GL_COMPLETION_STATUS_KHR / _ARB
    static constexpr GLenum kMaxCompilerThreads = 0x91B0;  // GL_MAX_SHADER_COMPILER_THREADS_KHR / _ARB

    // Compile is Start then Finish: the driver's work is started, then its results are asked for.
    bool Start(const char* vertex, const char* geometry, const char* fragment, bool background);
    bool Finish();
    bool StartStage(GLenum type, const char* source, GLuint* shader);
    bool StageCompiled(GLuint shader, const char* errorPrefix);
    bool StartLink();
    bool Linked();

    GLuint vertexShader = 0;
    GLuint geometryShader = 0;
    GLuint fragmentShader = 0;
    GLuint program = 0;
    std::unordered_map<std::string, GLint> locationCache;
    ProgramCacheEntry* cacheEntry = nullptr;
    bool pending = false;    // a background compile not yet finished
    std::string pendingKey;  // the cache key it will be filed under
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
