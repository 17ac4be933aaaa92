#include "framework/PassTimers.h"

#include <GL/glew.h>

#include <cstdio>

#include "platform/Platform.h"

namespace passtimers {

namespace {

struct Timers {
    bool enabled = platform::GetEnvironment("FX_PASS_TIMES");  // read once, at load
    bool queriesCreated = false;
    GLuint queries[kSectionCount] = {};
    bool started[kSectionCount] = {};
    double summedMs[kSectionCount] = {};
    int openSection = -1;
    int frames = 0;
};

Timers timers;

void EndOpenSection() {
    if (timers.openSection >= 0)
        glEndQuery(GL_TIME_ELAPSED);
    timers.openSection = -1;
}

}  // namespace

void BeginSection(Section section) {
    if (!timers.enabled)
        return;
    if (!timers.queriesCreated) {
        glGenQueries(kSectionCount, timers.queries);
        timers.queriesCreated = true;
    }
    EndOpenSection();
    glBeginQuery(GL_TIME_ELAPSED, timers.queries[section]);
    timers.started[section] = true;
    timers.openSection = section;
}

void Report() {
    if (!timers.enabled)
        return;
    EndOpenSection();
    for (int i = 0; i < kSectionCount; ++i) {
        if (!timers.started[i])
            continue;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(timers.queries[i], GL_QUERY_RESULT, &nanoseconds);
        timers.summedMs[i] += static_cast<double>(nanoseconds) / 1e6;
        timers.started[i] = false;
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
