#include "ffglex/Log.h"

#include <cstdio>

#include "platform/Platform.h"

namespace ffglex {

void LogMessage(const char* text) {
    if (!text)
        text = "";
    // 1. Debugger output: the text, then a newline.
    platform::DebuggerOutput(text);
    platform::DebuggerOutput("\n");
    // 2. Standard output: the text, a newline, flushed.
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace ffglex
