#include "framework/PassTimers.h"

#include <GL/glew.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace passtimers {

namespace {

// A stretch of the frame timed by one query: part of a section, in a named pass or between
// passes (no name). A section's time is the sum of its stretches.
struct Stretch {
    GLuint query = 0;
    Section section = Stab;
    const char* pass = nullptr;
};

// Query objects belong to the context that made them: each context gets its own, kept for the
// life of the process (a handful of names per context a host ever used).
struct ContextQueries {
    void* context = nullptr;
    std::vector<GLuint> names;
    std::vector<Stretch> frame;  // this frame's stretches, in order
};

struct PassSum {
    Section section;
    std::string pass;
    double milliseconds;
};

struct Timers {
    bool enabled = platform::GetEnvironment("FX_PASS_TIMES");  // read once, at load
    std::vector<ContextQueries> contexts;
    SectionTimes summedMs{};
    std::vector<PassSum> passSums;  // in the order the passes first ran
    bool stretchOpen = false;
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
    return timers.contexts.back();
}

void EndOpenStretch() {
    if (timers.stretchOpen)
        glEndQuery(GL_TIME_ELAPSED);
    timers.stretchOpen = false;
}

void BeginStretch(ContextQueries& current, Section section, const char* pass) {
    EndOpenStretch();
    if (current.frame.size() == current.names.size()) {
        GLuint name = 0;
        glGenQueries(1, &name);
        current.names.push_back(name);
    }
    const GLuint query = current.names[current.frame.size()];
    glBeginQuery(GL_TIME_ELAPSED, query);
    current.frame.push_back({query, section, pass});
    timers.stretchOpen = true;
    timers.openSection = section;
}

void AddToPass(Section section, const char* pass, double milliseconds) {
    for (PassSum& sum : timers.passSums)
        if (sum.section == section && sum.pass == pass) {
            sum.milliseconds += milliseconds;
            return;
        }
    timers.passSums.push_back({section, pass, milliseconds});
}

}  // namespace

void BeginSection(Section section) {
    if (!timers.enabled)
        return;
    BeginStretch(CurrentQueries(), section, nullptr);
}

PassScope::PassScope(const char* name) {
    if (!timers.enabled || timers.openSection < 0)
        return;
    BeginStretch(CurrentQueries(), static_cast<Section>(timers.openSection), name);
    timing = true;
}

PassScope::~PassScope() {
    if (timing && timers.openSection >= 0)
        BeginStretch(CurrentQueries(), static_cast<Section>(timers.openSection), nullptr);
}

void Report() {
    if (!timers.enabled)
        return;
    EndOpenStretch();
    timers.openSection = -1;
    ContextQueries& current = CurrentQueries();
    for (const Stretch& stretch : current.frame) {
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(stretch.query, GL_QUERY_RESULT, &nanoseconds);
        const double milliseconds = static_cast<double>(nanoseconds) / 1e6;
        timers.summedMs[stretch.section] += milliseconds;
        if (stretch.pass)
            AddToPass(stretch.section, stretch.pass, milliseconds);
    }
    current.frame.clear();
    if (++timers.frames % kFramesPerLine != 0)
        return;
    SectionTimes averages{};
    for (int i = 0; i < kSectionCount; ++i)
        averages[i] = timers.summedMs[i] / kFramesPerLine;
    std::fprintf(stderr, "%s\n", FormatLine(averages).c_str());
    for (const PassSum& sum : timers.passSums)
        std::fprintf(stderr, "%s\n",
                     FormatPassLine({kSectionNames[sum.section], sum.pass, sum.milliseconds / kFramesPerLine}).c_str());
    timers.summedMs.fill(0.0);
    timers.passSums.clear();
}

}  // namespace passtimers
