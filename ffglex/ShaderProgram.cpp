#include "ffglex/ShaderProgram.h"


#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "ffglex/GLLoader.h"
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
    // 1. Both the vertex and the fragment text are required; otherwise nothing changes.
    if (IsEmpty(vertex) || IsEmpty(fragment))
        return false;

    // 2. Give up whatever was held before.
    Release();

    // 3. Key and current context.
    const std::string key = MakeKey(vertex, geometry, fragment);
    void* const context = platform::CurrentGLContext();

    // 4. A live program linked from the same texts in this context is shared.
    {
        ProgramCache& cache = Cache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        for (ProgramCacheEntry& entry : cache.entries) {
            if (entry.context != context || entry.key != key)
                continue;
            if (entry.program == 0 || glIsProgram(entry.program) != GL_TRUE)
                continue;  // its program is gone: skipped, not removed
            entry.users += 1;
            program = entry.program;
            cacheEntry = &entry;
            locationCache.clear();
            return true;
        }
    }

    // 5 to 9. Compile and link without the lock.
    if (!CompileStage(GL_VERTEX_SHADER, vertex, "Vertex Shader error: ", &vertexShader) ||
        (!IsEmpty(geometry) &&
         !CompileStage(GL_GEOMETRY_SHADER, geometry, "Geometry Shader error: ", &geometryShader)) ||
        !CompileStage(GL_FRAGMENT_SHADER, fragment, "Fragment Shader error: ", &fragmentShader) || !Link()) {
        Release();
        return false;
    }

    // 10. The shaders are no longer needed once linked.
    if (vertexShader) {
        glDetachShader(program, vertexShader);
        glDeleteShader(vertexShader);
        vertexShader = 0;
    }
    if (geometryShader) {
        glDetachShader(program, geometryShader);
        glDeleteShader(geometryShader);
        geometryShader = 0;
    }
    if (fragmentShader) {
        glDetachShader(program, fragmentShader);
        glDeleteShader(fragmentShader);
        fragmentShader = 0;
    }

    ProgramCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.entries.emplace_back();
    ProgramCacheEntry& entry = cache.entries.back();
    entry.context = context;
    entry.key = key;
    entry.program = program;
    entry.users = 1;
    cacheEntry = &entry;
    return true;
}

bool ShaderProgram::CompileStage(GLenum type, const char* source, const char* errorPrefix, GLuint* shader) {
    *shader = glCreateShader(type);
    if (*shader == 0)
        return false;
    glShaderSource(*shader, 1, &source, nullptr);
    glCompileShader(*shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return true;

    GLint logLength = 0;
    glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength < 0)
        logLength = 0;
    std::vector<char> log(static_cast<std::size_t>(logLength) + 1, '\0');
    if (logLength > 0)
        glGetShaderInfoLog(*shader, logLength, nullptr, log.data());
    log.back() = '\0';
    const std::string message = std::string(errorPrefix) + log.data();
    LogMessage(message.c_str());
    return false;
}

bool ShaderProgram::Link() {
    locationCache.clear();
    program = glCreateProgram();
    if (program == 0)
        return false;
    glAttachShader(program, vertexShader);
    if (geometryShader)
        glAttachShader(program, geometryShader);
    if (fragmentShader)
        glAttachShader(program, fragmentShader);
    glLinkProgram(program);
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
    locationCache.clear();
}

GLint ShaderProgram::FindUniform(const char* name) {
    if (!name)
        return -1;
    auto found = locationCache.find(name);
    if (found != locationCache.end())
        return found->second;
    if (program == 0)
        return -1;  // nothing to ask; not cached, the next program answers for itself
    const GLint location = glGetUniformLocation(program, name);
    locationCache.emplace(name, location);
    return location;
}

void ShaderProgram::SetFloat(const char* name, float x) {
    const GLint location = FindUniform(name);
    if (location >= 0)
        glUniform1f(location, x);
}

void ShaderProgram::SetVec2(const char* name, float x, float y) {
    const GLint location = FindUniform(name);
    if (location >= 0)
        glUniform2f(location, x, y);
}

void ShaderProgram::SetVec4(const char* name, float x, float y, float z, float w) {
    const GLint location = FindUniform(name);
    if (location >= 0)
        glUniform4f(location, x, y, z, w);
}

void ShaderProgram::SetInt(const char* name, GLint i) {
    const GLint location = FindUniform(name);
    if (location >= 0)
        glUniform1i(location, i);
}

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
