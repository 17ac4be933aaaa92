#pragma once

#include <string>

#include "tools/fxrender/Options.h"

namespace fxrender {

// Each answers the process exit status: 0 done, 1 failed (one line on standard error).
int RunInfo(const InfoOptions& options);
int RunRender(const RenderOptions& options);
int RunSweep(const SweepOptions& options);
// Only in builds with GLFW (FXRENDER_PLAY).
int RunPlay(const PlayOptions& options);
int RunBench(const BenchOptions& options);
// bench --scenario switch (SwitchBench.cpp).
int RunSwitchBench(const BenchOptions& options, const std::string& pluginPath);

// Prints "fxrender: error: <message>" and answers 1.
int Fail(const std::string& message);

// Set by SIGINT and SIGTERM; long loops stop at the next frame and clean up.
bool Interrupted();
void CatchInterrupts();

}  // namespace fxrender
