#include "framework/PerfLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ffglex/GLLoader.h"
#include "host/FFGLPluginInfo.h"
#include "platform/Platform.h"

namespace {

constexpr std::int64_t kMaxLogBytes = 1 << 20;

// The switch and the folder are shared by all instances and looked at every 3 seconds.
struct SharedSwitch {
    bool on = false;
    std::string folder;
    double nextCheck = 0.0;
};

SharedSwitch& Shared() {
    static SharedSwitch shared;
    return shared;
}

// Built once per process, and again on a later request only while it is still empty.
const std::vector<std::string>& SettingsFolders() {
    static std::vector<std::string> folders;
    if (folders.empty())
        folders = platform::SettingsFolderCandidates();
    return folders;
}

void CheckSharedSwitch(double now) {
    SharedSwitch& shared = Shared();
    // A clock that was reset (next check far ahead) also triggers a check.
    if (now < shared.nextCheck && shared.nextCheck - now <= 10.0)
        return;
    shared.nextCheck = now + 3.0;
    shared.on = platform::GetEnvironment("FX_PERF");
    shared.folder.clear();
    const std::vector<std::string>& folders = SettingsFolders();
    for (const std::string& candidate : folders) {
        if (platform::FileExists(candidate + "perf_on")) {
            shared.on = true;
            shared.folder = candidate;
            break;
        }
    }
    if (shared.on && shared.folder.empty() && !folders.empty())
        shared.folder = folders.front();
}

std::string PluginName() {
    CFFGLPluginRecord* record = CFFGLPluginRecord::Get();
    if (!record)
        return std::string();
    const char* name = record->GetInfo()->PluginName;
    return std::string(name, strnlen(name, sizeof record->GetInfo()->PluginName));
}

}  // namespace

void PerfLog::StartWindow(double now) {
    nextWrite = now + 5.0;
    windowStart = now;
    cpuTotal = cpuMax = gpuTotal = gpuMax = 0.0;
    frames = gpuSamples = 0;
}

void PerfLog::FrameStart() {
    const double now = platform::MonotonicSeconds();
    if (now >= nextCheck) {
        nextCheck = now + 3.0;
        CheckSharedSwitch(now);
        folder = Shared().folder;
        if (!Shared().on) {
            active = false;
            return;
        }
        if (!active)
            StartWindow(now);
        active = true;
    } else if (!active) {
        return;
    }

    frameStart = now;
    if (!queriesCreated) {
        glGenQueries(2 * kSlots, queries);
        queriesCreated = true;
        std::fill(std::begin(pending), std::end(pending), false);
    }
    CollectFinishedSlots();
    if (!pending[slot])
        glQueryCounter(queries[2 * slot], GL_TIMESTAMP);
}

void PerfLog::CollectFinishedSlots() {
    // Never waits: results not yet available stay pending for a later frame.
    for (int k = 0; k < kSlots; ++k) {
        if (!pending[k])
            continue;
        GLint available = 0;
        glGetQueryObjectiv(queries[2 * k + 1], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available)
            continue;
        GLuint64 start = 0, end = 0;
        glGetQueryObjectui64v(queries[2 * k], GL_QUERY_RESULT, &start);
        glGetQueryObjectui64v(queries[2 * k + 1], GL_QUERY_RESULT, &end);
        pending[k] = false;
        if (start < end) {
            const double ms = static_cast<double>(end - start) / 1e6;
            gpuTotal += ms;
            gpuMax = std::max(gpuMax, ms);
            ++gpuSamples;
        }
    }
}

void PerfLog::FrameEnd(int viewportWidth, int viewportHeight, float renderScale) {
    if (!active)
        return;
    const double now = platform::MonotonicSeconds();
    // With all four slots in flight the GPU is far behind: this frame goes untimed.
    if (queriesCreated && !pending[slot]) {
        glQueryCounter(queries[2 * slot + 1], GL_TIMESTAMP);
        pending[slot] = true;
        slot = (slot + 1) % kSlots;
    }
    const double cpu = (now - frameStart) * 1000.0;
    ++frames;
    cpuTotal += cpu;
    cpuMax = std::max(cpuMax, cpu);
    if (now < nextWrite)
        return;

    const double elapsed = std::max(now - windowStart, 0.001);
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n",
                  platform::LocalTimeText().c_str(), PluginName().c_str(), viewportWidth, viewportHeight,
                  static_cast<double>(renderScale) * 100.0, frames / elapsed,
                  gpuSamples > 0 ? gpuTotal / gpuSamples : -1.0, gpuMax, cpuTotal / std::max(frames, 1), cpuMax);
    // A folder that is missing or not writable skips the line; measuring goes on. Past 1 MB
    // the log becomes perf.log.1 (replacing the one before), so it never grows without end.
    const std::string path = folder + "perf.log";
    if (platform::FileSize(path) >= kMaxLogBytes)
        platform::MoveFileReplacing(path, path + ".1");
    platform::AppendToFile(path, line);
    StartWindow(now);
}

void PerfLog::ReleaseQueries() {
    if (queriesCreated && ffglex::MayDeleteGLObjects())
        glDeleteQueries(2 * kSlots, queries);
    queriesCreated = false;
    std::fill(std::begin(pending), std::end(pending), false);
}
