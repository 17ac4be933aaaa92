#pragma once

#include <GL/glew.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ffglex {

struct ProgramCacheEntry;
class ShaderProgram;

// One uniform of one linked program, by location: found once when its program's handles were
// resolved (ShaderProgram::Handles), then set on the current program without asking for a name.
// A uniform the program lacks (location -1) sets nothing.
class Uniform {
public:
    Uniform() = default;
    explicit Uniform(GLint location) : location(location) {}
    GLint Location() const { return location; }
    void SetFloat(float x) const;
    void SetVec2(float x, float y) const;
    void SetVec4(float x, float y, float z, float w) const;
    void SetInt(GLint i) const;
    void SetInt2(GLint x, GLint y) const;

private:
    GLint location = -1;
};

// What a struct of handles gets to resolve itself with, once per linked program. A uniform is
// Required unless the program may lack it by design: the compiler drops a uniform its program
// never reads, so one that only some variants of a text use is Optional. A required uniform the
// program lacks (a misspelt name, a declaration gone) is reported: kept in the program's
// MissingUniforms, logged once, and in the test build sent as an OpenGL debug error.
class UniformResolver {
public:
    Uniform Required(const char* name);
    Uniform Optional(const char* name);
    // A sampler reads the texture on `unit`. Its value is set here, once per link, not per draw:
    // a program keeps its uniform values, and the users a program is shared by (the same texts in
    // one context, ProgramCache) resolve the same handles, so they all give it the same units.
    void Sampler(const char* name, GLuint unit);
    void OptionalSampler(const char* name, GLuint unit);

private:
    friend class ShaderProgram;
    explicit UniformResolver(ShaderProgram& program) : program(program) {}
    GLint Find(const char* name, bool required);
    void SetSampler(const char* name, GLuint unit, bool required);

    ShaderProgram& program;
};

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

    // The struct of handles H of this program (H has `void Resolve(UniformResolver&, args...)`),
    // resolved on its first use after the program became ready (a background compile included)
    // and kept until the program is released; each later use is a short search by type, with no
    // name asked for. Before the program is ready: handles that set nothing.
    template <typename H, typename... Args>
    const H& Handles(Args&&... args);
    // The required uniforms the resolved handles found missing, each once.
    const std::vector<std::string>& MissingUniforms() const { return missingUniforms; }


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
    // Resolved handles, one struct per type, keyed by the address of HandleKey<H>::id.
    struct HandleSet {
        virtual ~HandleSet() = default;
    };
    template <typename H>
    struct HandleSetOf : HandleSet {
        H handles;
    };
    template <typename H>
    struct HandleKey {
        static constexpr char id = 0;
    };
    std::vector<std::pair<const void*, std::unique_ptr<HandleSet>>> handleSets;
    std::vector<std::string> missingUniforms;
    friend class UniformResolver;
    ProgramCacheEntry* cacheEntry = nullptr;
    bool pending = false;    // a background compile not yet finished
    std::string pendingKey;  // the cache key it will be filed under
};

template <typename H, typename... Args>
const H& ShaderProgram::Handles(Args&&... args) {
    for (const auto& set : handleSets)
        if (set.first == &HandleKey<H>::id)
            return static_cast<const HandleSetOf<H>&>(*set.second).handles;
    static const H none{};
    if (!IsReady())
        return none;
    auto set = std::make_unique<HandleSetOf<H>>();
    UniformResolver resolver(*this);
    set->handles.Resolve(resolver, std::forward<Args>(args)...);
    const H& handles = set->handles;
    handleSets.emplace_back(&HandleKey<H>::id, std::move(set));
    return handles;
}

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
