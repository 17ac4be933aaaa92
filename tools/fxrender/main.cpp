// fxrender: renders pictures, sequences, videos or the built-in demo clip through an FFGL
// effect plug-in without a host application, lists its parameters and benchmarks it.
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/fxrender/Commands.h"
#include "tools/fxrender/Options.h"

int main(int argc, char** argv) {
    using namespace fxrender;
    // A stopped ffmpeg shows up as a failed write, reported, not as a silent exit.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string command = argc > 1 ? argv[1] : "";
    const std::vector<std::string> arguments(argv + (argc > 1 ? 2 : 1), argv + argc);
    if (command.empty() || command == "help" || command == "--help" || command == "-h") {
        std::fputs(kUsage, command.empty() ? stderr : stdout);
        return command.empty() ? 2 : 0;
    }
    std::string error;
    Parsed parsed = Parsed::Error;
    InfoOptions info;
    RenderOptions render;
    SweepOptions sweep;
    PlayOptions play;
    BenchOptions bench;
    if (command == "info")
        parsed = ParseInfoOptions(arguments, &info, &error);
    else if (command == "render")
        parsed = ParseRenderOptions(arguments, &render, &error);
    else if (command == "sweep")
        parsed = ParseSweepOptions(arguments, &sweep, &error);
    else if (command == "play")
        parsed = ParsePlayOptions(arguments, &play, &error);
    else if (command == "bench")
        parsed = ParseBenchOptions(arguments, &bench, &error);
    else
        error = "unknown command \"" + command + "\" (info, render, sweep, play or bench)";

    if (parsed == Parsed::Help) {
        std::fputs(UsageOf(command).c_str(), stdout);
        return 0;
    }
    if (parsed == Parsed::Error) {
        std::fprintf(stderr, "fxrender: error: %s (fxrender help lists the options)\n", error.c_str());
        return 2;
    }
    CatchInterrupts();
    if (command == "info")
        return RunInfo(info);
    if (command == "render" || command == "sweep") {
        // A render follows its own timeline, not the wall clock: grain, flicker and weave then
        // move at the clip's frame rate however fast frames are drawn, and a render repeats exactly.
        setenv("FX_DEMO_CLOCK", "1", 0);
        return command == "render" ? RunRender(render) : RunSweep(sweep);
    }
    if (command == "play") {
#if defined(FXRENDER_PLAY)
        // Pausing freezes the picture (the effect's clock follows the host time sent), and
        // the plug-in's pass times reach the window title.
        setenv("FX_DEMO_CLOCK", "1", 0);
        setenv("FX_PASS_TIMES", "1", 0);
        return RunPlay(play);
#else
        return Fail("this fxrender was built without the play window: install libglfw3-dev "
                    "(scripts/install-deps does) and build again");
#endif
    }
    return RunBench(bench);
}
