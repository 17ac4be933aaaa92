#pragma once

#include <chrono>
#include <cstdint>

namespace fxrender {

// A progress bar on standard error, drawn only when standard error is a terminal.
class Progress {
public:
    explicit Progress(std::uint64_t total);
    ~Progress() { Clear(); }
    void Update(std::uint64_t done);
    // Removes the bar so the summary line starts clean.
    void Clear();

private:
    std::uint64_t total;
    bool shown;
    bool drawn = false;
    // The time left is measured from the first frame done: the frames before it include
    // loading and compiling, which made the first estimates many times too long.
    std::uint64_t measuredFrom = 0;
    std::chrono::steady_clock::time_point measuredSince;
    std::chrono::steady_clock::time_point lastDrawn;
};

}  // namespace fxrender
