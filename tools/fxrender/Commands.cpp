/*
 * Keeps the signal state and the error and memory checks shared by the commands. The SIGINT and
 * SIGTERM handlers only store the signal number; long loops poll Interrupted() and then return
 * FailInterrupted(), which turns that number into the exit status 128 + signal. CheckFrameMemory
 * compares an estimate of 40 bytes a pixel with the smaller of physical memory and the RLIMIT_AS
 * limit.
 */
#include "tools/fxrender/Commands.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>

namespace fxrender {

namespace {

// The number of the last signal caught, 0 until one arrives.
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int signal) { interrupted = signal; }

}  // namespace

int Fail(const std::string& message) {
    std::fprintf(stderr, "fxrender: error: %s\n", message.c_str());
    return 1;
}

bool Interrupted() { return interrupted != 0; }

int FailInterrupted(const std::string& what) {
    // Called with no signal caught, it reports SIGINT, so the status is 130.
    const int signal = interrupted != 0 ? static_cast<int>(interrupted) : SIGINT;
    Fail((signal == SIGTERM ? "terminated" : "interrupted") + what);
    return 128 + signal;
}

bool CheckFrameMemory(std::uint32_t width, std::uint32_t height, std::string* error) {
    // Measured: the product at 16384 x 16384 (its targets and fields, the input and output
    // textures, read-backs and queued frames) peaked at 9.8 GB, about 37 bytes a pixel.
    constexpr double kBytesPerPixel = 40.0;
    constexpr double kGigabyte = 1024.0 * 1024.0 * 1024.0;
    // Computed in double, so width times height cannot overflow: 16384 x 16384 gives 268435456
    // pixels, about 10.0 GB.
    const double needed = kBytesPerPixel * width * height;
    double available = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
    std::string limit = "this machine has";
    rlimit addressSpace{};
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY &&
        static_cast<double>(addressSpace.rlim_cur) < available) {
        available = static_cast<double>(addressSpace.rlim_cur);
        limit = "ulimit -v allows";
    }
    // If sysconf fails, its -1 makes available negative and the size passes. Example: 10.0 GB on a
    // 16 GB machine is above half but not above all of it, so it only warns.
    if (available <= 0.0 || needed <= available / 2.0)
        return true;
    char text[200];
    std::snprintf(text, sizeof text, "%ux%u needs about %.1f GB of memory; %s %.1f GB", width, height,
                  needed / kGigabyte, limit.c_str(), available / kGigabyte);
    if (needed > available) {
        *error = std::string("--size ") + text;
        return false;
    }
    std::fprintf(stderr, "fxrender: warning: %s\n", text);
    return true;
}

void CatchInterrupts() {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

}  // namespace fxrender
