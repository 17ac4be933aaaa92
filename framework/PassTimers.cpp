#include "framework/PassTimers.h"

#include <GL/glew.h>

#include <cstdio>
#include <vector>

#include "platform/Platform.h"

namespace passtimers {

namespace {

// Query objects belong to the context that made them: each context gets its own set, kept
// for the life of the process (a handful of names per context a host ever used).
struct ContextQueries {
    void* context = nullptr;
    GLuint queries[kSectionCount] = {};
    bool started[kSectionCount] = {};
};

struct Timers {
    bool enabled = platform::GetEnvironment("FX_PASS_TIMES");  // read once, at load
    std::vector<ContextQueries> contexts;
    double summedMs[kSectionCount] = {};
    int openSection = -1;
    int frames = 0;
};

Timers timers;

ContextQueries& CurrentQueries() {
    void* const context = platform::CurrentGLContext();
    for (ContextQueries& entry : timers.contexts)
        if (entry.context == context)
            return entry;
    timers.contexts.emplace_back();
    timers.contexts.back().context = context;
    glGenQueries(kSectionCount, timers.contexts.back().queries);
    return timers.contexts.back();
}

void EndOpenSection() {
    if (timers.openSection >= 0)
        glEndQuery(GL_TIME_ELAPSED);
    timers.openSection = -1;
}

}  // namespace

void BeginSection(Section section) {
    if (!timers.enabled)
        return;
    ContextQueries& current = CurrentQueries();
    EndOpenSection();
    glBeginQuery(GL_TIME_ELAPSED, current.queries[section]);
    current.started[section] = true;
    timers.openSection = section;
}

void Report() {
    if (!timers.enabled)
        return;
    EndOpenSection();
    ContextQueries& current = CurrentQueries();
    for (int i = 0; i < kSectionCount; ++i) {
        if (!current.started[i])
            continue;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(current.queries[i], GL_QUERY_RESULT, &nanoseconds);
        timers.summedMs[i] += static_cast<double>(nanoseconds) / 1e6;
        current.started[i] = false;
    }
    if (++timers.frames % 30 != 0)
        return;
    const double* ms = timers.summedMs;
    std::fprintf(stderr,
                 "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n",
                 ms[0] / 30, ms[1] / 30, ms[2] / 30, ms[3] / 30, ms[4] / 30, ms[5] / 30, ms[6] / 30, ms[7] / 30);
    for (double& sum : timers.summedMs)
        sum = 0.0;
}

}  // namespace passtimers
