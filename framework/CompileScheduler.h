// An instance's program compiles, for the main program's variants and the debris programs
// alike. No show frame should wait for a compiler: where the driver compiles in the background
// (GL_KHR/ARB_parallel_shader_compile, compiler threads not 0), what a frame needs is started
// there and asked about on later frames, and what later frames may need is started ahead, a
// few a frame; where it compiles serially, a start is the whole compile, so a frame starts at
// most kStartsPerFrame of what it needs and nothing ahead. A program whose compile failed is
// not started again until Release.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "ffglex/ShaderProgram.h"

namespace vyrfx {

class CompileScheduler {
public:
    // Starts a program's compile (ShaderProgram::CompileInBackground); false for a failure known at once.
    using Start = std::function<bool(ffglex::ShaderProgram&)>;
    static constexpr int kStartsPerFrame = 2;

    // At instantiation, with the host's context current: whether it compiles in the background.
    void Begin();
    bool Background() const { return background; }

    enum class State { Ready, Compiling, Failed };
    // A program this frame needs. Started unless it is ready, under way or failed (within this
    // frame's starts, unless waited for), then asked whether it is done; with `wait`, waited for.
    State Need(ffglex::ShaderProgram& program, const Start& start, bool wait);
    // A program a later frame may need, started in the background as the frames' starts allow
    // (EndFrame), in the order asked; never where the driver compiles serially.
    void Expect(ffglex::ShaderProgram& program, Start start);
    // Once per frame, last: the expected programs are started with the starts this frame left,
    // one at most while one a frame needed is still compiling (a driver compiles in the order
    // asked, so it would wait behind them), and the next frame gets its own.
    void EndFrame();
    // Drops a program from those expected (its owner released it for good).
    void Forget(const ffglex::ShaderProgram& program);
    // How many compiles were started since Begin, for tests.
    int Started() const { return started; }
    // Forgets the expected programs, the failures and the count; the programs are their owners'.
    void Release();

private:
    bool Failed(const ffglex::ShaderProgram& program) const;
    bool StartNow(ffglex::ShaderProgram& program, const Start& start);

    bool background = false;
    int startsLeft = kStartsPerFrame;
    int started = 0;
    std::deque<std::pair<ffglex::ShaderProgram*, Start>> expected;
    std::vector<const ffglex::ShaderProgram*> failed;
    std::vector<ffglex::ShaderProgram*> neededPending;  // needed, started, not finished
};

}  // namespace vyrfx
