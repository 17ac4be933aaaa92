// POSIX implementation of the platform services (Linux and other non-Windows systems).
#if !defined(_WIN32)

#include "platform/Platform.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform {

namespace {

using GetCurrentContextFn = void* (*)();

// A "get current context" entry point looked up at run time in a library the process has
// already loaded (RTLD_NOLOAD): the plug-in never loads or hard-links EGL or GLX itself.
// A found entry point is remembered (its library handle is kept open, so the pointer stays
// valid); while none is found, every call looks again, because the host may load the
// library later.
class LazyContextQuery {
public:
    LazyContextQuery(const char* const* libraries, const char* symbol) : libraries(libraries), symbol(symbol) {}

    GetCurrentContextFn Get() {
        GetCurrentContextFn fn = cached.load(std::memory_order_acquire);
        if (fn)
            return fn;
        for (const char* const* lib = libraries; *lib; ++lib) {
            void* handle = dlopen(*lib, RTLD_NOLOAD | RTLD_LAZY);
            if (!handle)
                continue;
            void* address = dlsym(handle, symbol);
            if (!address) {
                dlclose(handle);
                continue;
            }
            fn = reinterpret_cast<GetCurrentContextFn>(address);
            GetCurrentContextFn expected = nullptr;
            if (!cached.compare_exchange_strong(expected, fn, std::memory_order_acq_rel))
                dlclose(handle);  // another thread won; its handle keeps the library alive
            return cached.load(std::memory_order_acquire);
        }
        return nullptr;
    }

private:
    const char* const* libraries;
    const char* symbol;
    std::atomic<GetCurrentContextFn> cached{nullptr};
};

const char* const kEglLibraries[] = {"libEGL.so.1", "libEGL.so", nullptr};
const char* const kGlxLibraries[] = {"libGLX.so.0", "libGL.so.1", "libGL.so", nullptr};

LazyContextQuery& EglQuery() {
    static LazyContextQuery query(kEglLibraries, "eglGetCurrentContext");
    return query;
}

LazyContextQuery& GlxQuery() {
    static LazyContextQuery query(kGlxLibraries, "glXGetCurrentContext");
    return query;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

void* CurrentGLContext() {
    // EGL first: under GLVND an EGL context being current leaves GLX answering null anyway,
    // and a host that uses EGL may also have libGLX loaded.
    if (GetCurrentContextFn egl = EglQuery().Get()) {
        if (void* context = egl())  // EGL_NO_CONTEXT is null
            return context;
    }
    if (GetCurrentContextFn glx = GlxQuery().Get()) {
        if (void* context = glx())
            return context;
    }
    return nullptr;
}

void DebuggerOutput(const char* text) {
    if (!text)
        return;
    std::fputs(text, stderr);
}

bool GetEnvironment(const char* name, std::string* value) {
    if (!name)
        return false;
    const char* found = std::getenv(name);
    if (!found)
        return false;
    if (value)
        *value = found;
    return true;
}

std::int64_t WallClockNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + static_cast<std::int64_t>(ts.tv_nsec);
}

double MonotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string DocumentsFolder() {
    std::string folder = EnvironmentValue("XDG_DOCUMENTS_DIR");
    if (folder.empty()) {
        const std::string home = EnvironmentValue("HOME");
        if (home.empty())
            return std::string();
        folder = home;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        folder += "/Documents";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::vector<std::string> SettingsFolderCandidates() {
    std::vector<std::string> folders;
    const std::string documents = DocumentsFolder();
    if (!documents.empty())
        folders.push_back(documents + "/VyrFX/");
    for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
        const std::string base = EnvironmentValue(name);
        if (!base.empty())
            folders.push_back(base + "/Documents/VyrFX/");
    }
    return folders;
}

bool FileExists(const std::string& utf8Path) {
    if (utf8Path.empty())
        return false;
    struct stat info {};
    return ::stat(utf8Path.c_str(), &info) == 0;
}

bool AppendToFile(const std::string& utf8Path, const std::string& text) {
    if (utf8Path.empty())
        return false;
    std::FILE* file = std::fopen(utf8Path.c_str(), "ab");
    if (!file)
        return false;
    const std::size_t written = text.empty() ? 0 : std::fwrite(text.data(), 1, text.size(), file);
    const bool closed = std::fclose(file) == 0;
    return written == text.size() && closed;
}

std::int64_t FileSize(const std::string& utf8Path) {
    struct stat info {};
    if (utf8Path.empty() || ::stat(utf8Path.c_str(), &info) != 0)
        return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool MoveFileReplacing(const std::string& fromUtf8Path, const std::string& toUtf8Path) {
    return !fromUtf8Path.empty() && !toUtf8Path.empty() && std::rename(fromUtf8Path.c_str(), toUtf8Path.c_str()) == 0;
}

std::string LocalTimeText() {
    const time_t now = time(nullptr);
    tm local{};
    if (!localtime_r(&now, &local))
        return std::string();
    char buffer[32] = {};
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return std::string();
    return buffer;
}

}  // namespace platform

#endif  // !_WIN32
