#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace fxrender {

// Progress on standard error. On a terminal, a bar redrawn in place. Otherwise (a log, a
// pipe, a script) a line every few seconds, made to be read by a program, as ffmpeg's
// -progress is:
//   progress: frame=120/480 fps=11.8 time_left=31s
// (with "clip=2/5 " after "progress: " in a batch; fps and time_left are N/A until two frames
// are done), and a last line for the final frame once any line was printed. The period is
// FXRENDER_PROGRESS_SECONDS (default 5; 0 prints a line for every frame).
class Progress {
public:
    // `clip` such as "2/5" in a batch, empty otherwise.
    explicit Progress(std::uint64_t total, std::string clip = "");
    ~Progress() { Clear(); }
    void Update(std::uint64_t done);
    // Removes the bar so the summary line starts clean.
    void Clear();

    static constexpr double kDefaultLineSeconds = 5.0;

private:
    void DrawBar(std::uint64_t done, double rate);
    void PrintLine(std::uint64_t done, double rate);

    std::uint64_t total;
    std::string clip;
    bool terminal;
    double lineSeconds;
    bool drawn = false;
    bool printed = false;
    // The rate is measured from the first frame done: the frames before it include loading
    // and compiling, which made the first estimates many times too long.
    std::uint64_t measuredFrom = 0;
    std::chrono::steady_clock::time_point measuredSince;
    std::chrono::steady_clock::time_point lastShown;
};

}  // namespace fxrender
