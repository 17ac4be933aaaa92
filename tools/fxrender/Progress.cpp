#include "tools/fxrender/Progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace fxrender {

Progress::Progress(std::uint64_t total) : total(total), shown(isatty(STDERR_FILENO) == 1) {}

void Progress::Update(std::uint64_t done) {
    const auto now = std::chrono::steady_clock::now();
    if (measuredFrom == 0 && done > 0) {
        measuredFrom = done;
        measuredSince = now;
    }
    if (!shown || (drawn && done < total && now - lastDrawn < std::chrono::milliseconds(100)))
        return;
    constexpr int kWidth = 30;
    const int filled = total ? static_cast<int>(kWidth * done / total) : kWidth;
    std::string left = "time left to come";
    if (done > measuredFrom) {
        const double elapsed = std::chrono::duration<double>(now - measuredSince).count();
        const double seconds =
            elapsed / static_cast<double>(done - measuredFrom) * static_cast<double>(total - done);
        left = std::to_string(static_cast<long long>(std::lround(seconds))) + " s left";
    }
    std::fprintf(stderr, "\r[%s%s] %llu/%llu frames, %s ", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total), left.c_str());
    std::fflush(stderr);
    drawn = true;
    lastDrawn = now;
}

void Progress::Clear() {
    if (drawn) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        drawn = false;
    }
}

}  // namespace fxrender
