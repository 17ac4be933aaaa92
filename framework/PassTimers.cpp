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
    SectionTimes summedMs{};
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
    if (++timers.frames % kFramesPerLine != 0)
        return;
    SectionTimes averages{};
    for (int i = 0; i < kSectionCount; ++i)
        averages[i] = timers.summedMs[i] / kFramesPerLine;
    std::fprintf(stderr, "%s\n", FormatLine(averages).c_str());
    timers.summedMs.fill(0.0);
}

}  // namespace passtimers
