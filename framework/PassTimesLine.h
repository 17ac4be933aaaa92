// The line the pass timers print on standard error, and its reader for the tools that collect
// it: the section names, the format and the parser in one place, so both sides stay in step.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace passtimers {

// The sections of a frame in the order it runs them; each has its name on the line.
enum Section { Stab = 0, Fields, History, Pre, State, Main, Blit, Debris, kSectionCount };
constexpr const char* kSectionNames[kSectionCount] = {"stab", "fields", "hist",  "pre",
                                                      "state", "main", "blit", "debris"};
constexpr const char* kLinePrefix = "passes ms:";
// A line is printed every this many frames, with the sections' averages over them.
constexpr int kFramesPerLine = 30;

using SectionTimes = std::array<double, kSectionCount>;

// "passes ms: stab 0.012 fields 1.250 ... debris 0.000", without a line break.
inline std::string FormatLine(const SectionTimes& milliseconds) {
    std::string line = kLinePrefix;
    char section[64];
    for (int i = 0; i < kSectionCount; ++i) {
        std::snprintf(section, sizeof section, " %s %.3f", kSectionNames[i], milliseconds[i]);
        line += section;
    }
    return line;
}

// Reads a line as FormatLine writes it, a line break after it allowed; false for any other text.
inline bool ParseLine(const std::string& line, SectionTimes* milliseconds) {
    const std::size_t prefixLength = std::strlen(kLinePrefix);
    if (line.compare(0, prefixLength, kLinePrefix) != 0)
        return false;
    const char* at = line.c_str() + prefixLength;
    SectionTimes read{};
    for (int i = 0; i < kSectionCount; ++i) {
        const std::size_t nameLength = std::strlen(kSectionNames[i]);
        if (at[0] != ' ' || std::strncmp(at + 1, kSectionNames[i], nameLength) != 0 || at[1 + nameLength] != ' ')
            return false;
        at += nameLength + 2;
        char* end = nullptr;
        read[i] = std::strtod(at, &end);
        if (end == at)
            return false;
        at = end;
    }
    while (*at == '\r' || *at == '\n')
        ++at;
    if (*at != '\0')
        return false;
    *milliseconds = read;
    return true;
}

}  // namespace passtimers
