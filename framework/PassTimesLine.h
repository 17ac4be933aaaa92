// The lines the pass timers print on standard error, and their readers for the tools that
// collect them: the section names, the formats and the parsers in one place, so both sides
// stay in step. Each report is the sections' line, then one line per named pass timed inside
// a section ("pass ms: fields blur 1.250"); a section's time includes its passes' times.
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
constexpr const char* kPassLinePrefix = "pass ms:";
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

// One pass's average: the section it ran in, its name (one word) and its milliseconds.
struct PassTime {
    std::string section;
    std::string pass;
    double milliseconds = 0.0;
};

// "pass ms: fields blur 1.250", without a line break.
inline std::string FormatPassLine(const PassTime& time) {
    char number[32];
    std::snprintf(number, sizeof number, " %.3f", time.milliseconds);
    return std::string(kPassLinePrefix) + " " + time.section + " " + time.pass + number;
}

// Reads a line as FormatPassLine writes it, a line break after it allowed; false for any other
// text, a section line or an unknown section among them.
inline bool ParsePassLine(const std::string& line, PassTime* time) {
    const std::size_t prefixLength = std::strlen(kPassLinePrefix);
    if (line.compare(0, prefixLength, kPassLinePrefix) != 0)
        return false;
    std::string words[2];
    std::size_t at = prefixLength;
    for (std::string& word : words) {
        if (at >= line.size() || line[at] != ' ')
            return false;
        const std::size_t end = line.find(' ', at + 1);
        if (end == std::string::npos || end == at + 1)
            return false;
        word = line.substr(at + 1, end - at - 1);
        at = end;
    }
    bool known = false;
    for (const char* name : kSectionNames)
        known = known || words[0] == name;
    if (!known)
        return false;
    const char* const number = line.c_str() + at + 1;
    char* end = nullptr;
    const double milliseconds = std::strtod(number, &end);
    if (end == number || *number == ' ')
        return false;
    while (*end == '\r' || *end == '\n')
        ++end;
    if (*end != '\0')
        return false;
    *time = {words[0], words[1], milliseconds};
    return true;
}

}  // namespace passtimers
