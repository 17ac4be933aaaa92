/*
 * Reports render progress on standard error, choosing at construction between an in-place bar for
 * a terminal and timed lines for anything else. Update measures the rate from the first frame it
 * sees done, then limits output by elapsed time before handing to DrawBar or PrintLine. Clear
 * erases a drawn bar, and the destructor calls it.
 */
#include "tools/fxrender/Progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace fxrender {

namespace {

// FXRENDER_PROGRESS_SECONDS when it is a number from 0 up, else the default.
double LineSeconds() {
    const char* text = std::getenv("FXRENDER_PROGRESS_SECONDS");
    if (!text || !*text)
        return Progress::kDefaultLineSeconds;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // The whole text must be a finite number from 0 up: "2.5" gives 2.5, while "5s", "-1" or "inf"
    // give the default.
    return *end == '\0' && std::isfinite(seconds) && seconds >= 0.0 ? seconds : Progress::kDefaultLineSeconds;
}

}  // namespace

Progress::Progress(std::uint64_t total, std::string clip)
    : total(total), clip(std::move(clip)), terminal(isatty(STDERR_FILENO) == 1), lineSeconds(LineSeconds()),
      lastShown(std::chrono::steady_clock::now()) {}

void Progress::Update(std::uint64_t done) {
    const auto now = std::chrono::steady_clock::now();
    // The first call with frames done starts the clock, so loading and compiling before it stay
    // out of the rate. With measuredFrom 1 at time t and done 25 two seconds later, the rate is 12
    // frames a second.
    if (measuredFrom == 0 && done > 0) {
        measuredFrom = done;
        measuredSince = now;
    }
    const double elapsed = std::chrono::duration<double>(now - measuredSince).count();
    // Frames per second since the first frame; 0 while unknown.
    const double rate = done > measuredFrom && elapsed > 0.0 ? static_cast<double>(done - measuredFrom) / elapsed : 0.0;
    const double sinceShown = std::chrono::duration<double>(now - lastShown).count();
    if (terminal) {
        // The bar is redrawn at most ten times a second, except for its first drawing and the
        // final frame.
        if (drawn && done < total && sinceShown < 0.1)
            return;
        DrawBar(done, rate);
    } else {
        // lastShown starts at construction, so the first line comes one period in. The final frame
        // is printed at once only when a line was already printed. A period of 0 never returns
        // here.
        if (sinceShown < lineSeconds && !(printed && done >= total))
            return;
        PrintLine(done, rate);
    }
    lastShown = now;
}

void Progress::DrawBar(std::uint64_t done, double rate) {
    constexpr int kWidth = 30;
    // The bar is 30 characters wide: 120 of 480 frames fill 7; with no total the bar is full.
    const int filled = total ? static_cast<int>(kWidth * done / total) : kWidth;
    std::string left = "time left to come";
    if (rate > 0.0)
        left = std::to_string(std::llround(static_cast<double>(total - done) / rate)) + " s left";
    std::fprintf(stderr, "\r%s[%s%s] %llu/%llu frames, %s ", clip.empty() ? "" : ("clip " + clip + " ").c_str(),
                 std::string(filled, '#').c_str(), std::string(kWidth - filled, '.').c_str(),
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total), left.c_str());
    std::fflush(stderr);
    drawn = true;
}

void Progress::PrintLine(std::uint64_t done, double rate) {
    char figures[96] = "fps=N/A time_left=N/A";
    if (rate > 0.0)
        std::snprintf(figures, sizeof figures, "fps=%.1f time_left=%llds", rate,
                      static_cast<long long>(std::llround(static_cast<double>(total - done) / rate)));
    std::fprintf(stderr, "progress: %sframe=%llu/%llu %s\n", clip.empty() ? "" : ("clip=" + clip + " ").c_str(),
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total), figures);
    std::fflush(stderr);
    printed = true;
}

void Progress::Clear() {
    if (drawn) {
        // A carriage return followed by the ANSI erase-to-end-of-line sequence wipes the bar in
        // place.
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        drawn = false;
    }
}

}  // namespace fxrender
