#include "ffglex/ShaderProgram.h"


#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <list>
#include <mutex>
#include <vector>

#include "ffglex/GLLoader.h"
#include "ffglex/GpuChecks.h"
#include "ffglex/Log.h"
#include "platform/Platform.h"

namespace ffglex {

// One linked program shared by every ShaderProgram that compiled the same three texts in
// the same OpenGL context.
struct ProgramCacheEntry {
    void* context = nullptr;   // the context current when the program was linked
    std::string key;           // vertex 0x01 geometry 0x01 fragment 0x01
    GLuint program = 0;
    std::int32_t users = 0;
};

namespace {

// The process-wide cache: a mutex and an ordered list. Created on first use and never
// destroyed (deliberately leaked), so no static destructor can run before a late user.
// std::list keeps entry addresses stable while others are added and removed.
struct ProgramCache {
    std::mutex mutex;
    std::list<ProgramCacheEntry> entries;
};

ProgramCache& Cache() {
    static ProgramCache* cache = new ProgramCache;
    return *cache;
}

std::string MakeKey(const char* vertex, const char* geometry, const char* fragment) {
    std::string key;
    key += vertex ? vertex : "";
    key += '\x01';
    key += geometry ? geometry : "";
    key += '\x01';
    key += fragment ? fragment : "";
    key += '\x01';
    return key;
}

bool IsEmpty(const char* text) { return !text || !*text; }

// Removes the entry at address `entry` from the list (which frees it). Caller holds the lock.
void EraseEntryLocked(ProgramCache& cache, const ProgramCacheEntry* entry) {
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        if (&*it == entry) {
            cache.entries.erase(it);
            return;
        }
    }
}

}  // namespace

ShaderProgram::~ShaderProgram() {
    // No OpenGL call here: the destructor may run without the owning context current (or
    // after it is gone). Destroying an object that still holds a program is a programming
    // error upstream (Release() belongs in DeInitGL/Clean); it is handled safely on the CPU
    // side only: this user's count in the shared entry is given back so the entry does not
    // stay pinned forever, and when it was the last user the entry leaves the list so no
    // later Compile can pick up a program nobody tracks any more. The OpenGL program and
    // any shader objects are left to their context (freed when that context is destroyed).
    if (cacheEntry) {
        ProgramCache& cache = Cache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cacheEntry->users <= 1)
            EraseEntryLocked(cache, cacheEntry);
        else
            cacheEntry->users -= 1;
        cacheEntry = nullptr;
    }
}

bool ShaderProgram::Compile(const char* vertex, const char* geometry, const char* fragment) {
    return Start(vertex, geometry, fragment, false) && Finish();
}

bool ShaderProgram::CompileInBackground(const char* vertex, const char* geometry, const char* fragment) {
    if (!Start(vertex, geometry, fragment, BackgroundCompileSupported()))
        return false;
    return pending || Finish();
}

bool ShaderProgram::Poll() {
    if (!pending)
        return program != 0;
    GLint done = GL_FALSE;
    glGetProgramiv(program, kCompletionStatus, &done);
    return done == GL_TRUE && Finish();
}

bool ShaderProgram::BackgroundCompileSupported() {
    // Asked by name: the Windows build's GLEW predates these extensions.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    bool offered = false;
    for (GLint i = 0; i < count && !offered; ++i) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        offered = name && (std::strcmp(name, "GL_KHR_parallel_shader_compile") == 0 ||
                           std::strcmp(name, "GL_ARB_parallel_shader_compile") == 0);
    }
    if (!offered)
        return false;  // (the thread count below is not even a valid question then)
    // A host that set the context's compiler threads to 0 asked for serial compiling.
    GLint threads = 0;
    glGetIntegerv(kMaxCompilerThreads, &threads);
    return threads != 0;
}

bool ShaderProgram::Start(const char* vertex, const char* geometry, const char* fragment, bool background) {
    // 1. Both the vertex and the fragment text are required; otherwise nothing changes.
    if (IsEmpty(vertex) || IsEmpty(fragment))
        return false;

    // 2. Give up whatever was held before.
    Release();

    // 3. Key and current context.
    pendingKey = MakeKey(vertex, geometry, fragment);
    void* const context = platform::CurrentGLContext();

    // 4. A live program linked from the same texts in this context is shared.
    {
        ProgramCache& cache = Cache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        for (ProgramCacheEntry& entry : cache.entries) {
            if (entry.context != context || entry.key != pendingKey)
                continue;
            if (entry.program == 0 || glIsProgram(entry.program) != GL_TRUE)
                continue;  // its program is gone: skipped, not removed
            entry.users += 1;
            program = entry.program;
            cacheEntry = &entry;
            pendingKey.clear();
            return true;
        }
    }

    // 5 to 9. Compile and link without the lock; the results are asked for by Finish, which
    // waits for them unless the driver reported them complete.
    if (!StartStage(GL_VERTEX_SHADER, vertex, &vertexShader) ||
        (!IsEmpty(geometry) && !StartStage(GL_GEOMETRY_SHADER, geometry, &geometryShader)) ||
        !StartStage(GL_FRAGMENT_SHADER, fragment, &fragmentShader) || !StartLink()) {
        Release();
        return false;
    }
    pending = background;
    return true;
}

bool ShaderProgram::Finish() {
    if (cacheEntry)
        return true;  // shared from the cache
    pending = false;
    if (!StageCompiled(vertexShader, "Vertex Shader error: ") ||
        (geometryShader && !StageCompiled(geometryShader, "Geometry Shader error: ")) ||
        !StageCompiled(fragmentShader, "Fragment Shader error: ") || !Linked()) {
        Release();
        return false;
    }

    // 10. The shaders are no longer needed once linked.
    for (GLuint* shader : {&vertexShader, &geometryShader, &fragmentShader}) {
        if (*shader) {
            glDetachShader(program, *shader);
            glDeleteShader(*shader);
            *shader = 0;
        }
    }

    ProgramCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.entries.emplace_back();
    ProgramCacheEntry& entry = cache.entries.back();
    entry.context = platform::CurrentGLContext();
    entry.key = std::move(pendingKey);
    entry.program = program;
    entry.users = 1;
    cacheEntry = &entry;
    pendingKey.clear();
    return true;
}

bool ShaderProgram::StartStage(GLenum type, const char* source, GLuint* shader) {
    *shader = glCreateShader(type);
    if (*shader == 0)
        return false;
    glShaderSource(*shader, 1, &source, nullptr);
    glCompileShader(*shader);
    return true;
}

bool ShaderProgram::StageCompiled(GLuint shader, const char* errorPrefix) {
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return true;

    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength < 0)
        logLength = 0;
    std::vector<char> log(static_cast<std::size_t>(logLength) + 1, '\0');
    if (logLength > 0)
        glGetShaderInfoLog(shader, logLength, nullptr, log.data());
    log.back() = '\0';
    const std::string message = std::string(errorPrefix) + log.data();
    LogMessage(message.c_str());
    return false;
}

bool ShaderProgram::StartLink() {
    program = glCreateProgram();
    if (program == 0)
        return false;
    glAttachShader(program, vertexShader);
    if (geometryShader)
        glAttachShader(program, geometryShader);
    if (fragmentShader)
        glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    return true;
}

bool ShaderProgram::Linked() {
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return true;

    char log[1024] = {};
    glGetProgramInfoLog(program, 1023, nullptr, log);
    log[1023] = '\0';
    const std::string message = std::string("Fragment Shader error: ") + log;  // link errors too
    LogMessage(message.c_str());
    return false;
}

void ShaderProgram::Release() {
    const bool mayDelete = MayDeleteGLObjects();
    // 1. Give back the shared entry; the last user deletes the program.
    if (cacheEntry) {
        ProgramCache& cache = Cache();
        GLuint toDelete = 0;
        {
            std::lock_guard<std::mutex> lock(cache.mutex);
            const std::int32_t before = cacheEntry->users;
            cacheEntry->users -= 1;
            if (before <= 1) {
                toDelete = cacheEntry->program;
                EraseEntryLocked(cache, cacheEntry);  // the others keep their order
            }
        }
        if (toDelete != 0 && mayDelete && glIsProgram(toDelete) == GL_TRUE)
            glDeleteProgram(toDelete);
        cacheEntry = nullptr;
        program = 0;
    }

    // 2. Shader objects of an unfinished compile.
    if (vertexShader) {
        if (mayDelete)
            glDeleteShader(vertexShader);
        vertexShader = 0;
    }
    if (fragmentShader) {
        if (mayDelete)
            glDeleteShader(fragmentShader);
        fragmentShader = 0;
    }
    if (geometryShader) {
        if (mayDelete)
            glDeleteShader(geometryShader);
        geometryShader = 0;
    }

    // 3. A program of its own (a failed link).
    if (program) {
        if (mayDelete)
            glDeleteProgram(program);
        program = 0;
    }

    // 4.
    handleSets.clear();
    missingUniforms.clear();
    pending = false;
    pendingKey.clear();
}

void Uniform::SetFloat(float x) const {
    if (location >= 0)
        glUniform1f(location, x);
}

void Uniform::SetVec2(float x, float y) const {
    if (location >= 0)
        glUniform2f(location, x, y);
}

void Uniform::SetVec4(float x, float y, float z, float w) const {
    if (location >= 0)
        glUniform4f(location, x, y, z, w);
}

void Uniform::SetInt(GLint i) const {
    if (location >= 0)
        glUniform1i(location, i);
}

void Uniform::SetInt2(GLint x, GLint y) const {
    if (location >= 0)
        glUniform2i(location, x, y);
}

GLint UniformResolver::Find(const char* name, bool required) {
    const GLint location = glGetUniformLocation(program.program, name);
    if (location >= 0 || !required)
        return location;
    std::vector<std::string>& missing = program.missingUniforms;
    if (std::find(missing.begin(), missing.end(), name) == missing.end()) {
        missing.emplace_back(name);
        const std::string message = std::string("Uniform missing from program ") + std::to_string(program.program) +
                                    ": " + name;
        LogMessage(message.c_str());
        ReportCheckFailure(message.c_str());
    }
    return location;
}

Uniform UniformResolver::Required(const char* name) { return Uniform(Find(name, true)); }

Uniform UniformResolver::Optional(const char* name) { return Uniform(Find(name, false)); }

void UniformResolver::SetSampler(const char* name, GLuint unit, bool required) {
    // Set without making the program current (core since OpenGL 4.1), so resolving changes no binding.
    const GLint location = Find(name, required);
    if (location >= 0)
        glProgramUniform1i(program.program, location, static_cast<GLint>(unit));
}

void UniformResolver::Sampler(const char* name, GLuint unit) { SetSampler(name, unit, true); }

void UniformResolver::OptionalSampler(const char* name, GLuint unit) { SetSampler(name, unit, false); }

std::vector<ProgramCacheInfo> ProgramCacheLookup(const char* vertex, const char* geometry, const char* fragment) {
    const std::string key = MakeKey(vertex, geometry, fragment);
    std::vector<ProgramCacheInfo> found;
    ProgramCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (const ProgramCacheEntry& entry : cache.entries) {
        if (entry.key == key)
            found.push_back(ProgramCacheInfo{entry.context, entry.program, entry.users});
    }
    return found;
}

std::size_t ProgramCacheSize() {
    ProgramCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.entries.size();
}

}  // namespace ffglex
