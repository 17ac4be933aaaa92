#pragma once

namespace ffglex {

// Writes one line to the debugger output and to standard output (flushed).
void LogMessage(const char* text);

}  // namespace ffglex
