// Pass timers: with FX_PASS_TIMES in the environment when the plug-in is loaded, every frame
// is split into eight GPU-timed sections and their average milliseconds over 30 frames go to
// standard error. Shared by all instances of the process; off, each call is one flag test.
#pragma once

#include "framework/PassTimesLine.h"

namespace passtimers {

// Ends the open section and starts timing this one.
void BeginSection(Section section);
// Ends the open section, collects the frame's times (waiting for the GPU) and prints the
// averages every 30th frame.
void Report();

}  // namespace passtimers
