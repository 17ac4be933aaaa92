// Pass timers: with FX_PASS_TIMES in the environment when the plug-in is loaded, every frame
// is split into eight GPU-timed sections and their average milliseconds over 30 frames go to
// standard error, followed by one line per named pass timed inside them. Shared by all
// instances of the process; off, each call is one flag test.
#pragma once

#include "framework/PassTimesLine.h"

namespace passtimers {

// Ends the open section and starts timing this one.
void BeginSection(Section section);
// Ends the open section, collects the frame's times (waiting for the GPU) and prints the
// averages every 30th frame.
void Report();

// Times one pass, by name, inside the open section for as long as it lives; the section's
// time still includes it. Scopes do not nest; outside a section they time nothing.
class PassScope {
public:
    explicit PassScope(const char* name);
    ~PassScope();
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    bool timing = false;
};

}  // namespace passtimers
