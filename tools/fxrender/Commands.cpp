#include "tools/fxrender/Commands.h"

#include <csignal>
#include <cstdio>

namespace fxrender {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

}  // namespace

int Fail(const std::string& message) {
    std::fprintf(stderr, "fxrender: error: %s\n", message.c_str());
    return 1;
}

bool Interrupted() { return interrupted != 0; }

void CatchInterrupts() {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

}  // namespace fxrender
