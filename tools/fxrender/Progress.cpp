#include "tools/fxrender/Progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace fxrender {

Progress::Progress(std::uint64_t total)
    : total(total), shown(isatty(STDERR_FILENO) == 1), started(std::chrono::steady_clock::now()) {}

void Progress::Update(std::uint64_t done) {
    const auto now = std::chrono::steady_clock::now();
    if (!shown || (drawn && done < total && now - lastDrawn < std::chrono::milliseconds(100)))
        return;
    constexpr int kWidth = 30;
    const int filled = total ? static_cast<int>(kWidth * done / total) : kWidth;
    const double elapsed = std::chrono::duration<double>(now - started).count();
    const double left = done ? elapsed / static_cast<double>(done) * static_cast<double>(total - done) : 0.0;
    std::fprintf(stderr, "\r[%s%s] %llu/%llu frames, %.0f s left ", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total), left);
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
