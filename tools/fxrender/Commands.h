#pragma once

#include <cstdint>
#include <string>

#include "tools/fxrender/Options.h"

namespace fxrender {

// Each answers the process exit status: 0 done, 1 failed (one line on standard error).
int RunInfo(const InfoOptions& options);
int RunRender(const RenderOptions& options);
// render with several inputs (BatchCommand.cpp).
int RunBatch(const RenderOptions& options);
int RunSweep(const SweepOptions& options);
// Only in builds with GLFW (FXRENDER_PLAY).
int RunPlay(const PlayOptions& options);
int RunBench(const BenchOptions& options);
// bench --scenario switch (SwitchBench.cpp).
int RunSwitchBench(const BenchOptions& options, const std::string& pluginPath);
// Whether GL_RENDERER names one of Mesa's software renderers; and bench's line saying so.
bool IsSoftwareRenderer(const std::string& renderer);
void PrintSoftwareNote(const std::string& renderer);

// Prints "fxrender: error: <message>" and answers 1.
int Fail(const std::string& message);

// Set by SIGINT and SIGTERM; long loops stop at the next frame and clean up.
bool Interrupted();
void CatchInterrupts();
// Prints "fxrender: error: interrupted<what>" and answers 130, the status shells give a
// command that Ctrl-C stopped ("terminated" and 143 after SIGTERM).
int FailInterrupted(const std::string& what);

// Refuses (false with *error) a frame size whose memory, estimated for the product plug-in
// and the frames in flight, exceeds what this process may have (the machine's memory, or a
// lower ulimit -v); warns on standard error above half of it.
bool CheckFrameMemory(std::uint32_t width, std::uint32_t height, std::string* error);

}  // namespace fxrender
