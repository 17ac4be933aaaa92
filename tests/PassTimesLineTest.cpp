/*
 * Round-trips the pass timers' two text formats. FormatLine prints eight section times as one
 * "passes ms:" line, and ParseLine reads such a line back. FormatPassLine and ParsePassLine do the
 * same for a single pass's "pass ms:" line. Each printed line is parsed bare and with "\n" or
 * "\r\n" added. Malformed, reordered, truncated or extended lines must be rejected without
 * touching the output, and neither parser may accept the other's lines.
 */
#include "framework/PassTimesLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using passtimers::FormatLine;
using passtimers::ParseLine;
using passtimers::SectionTimes;

// Whatever the timers print, the reader gets back to the printed precision, in section order.
TEST(PassTimesLineTest, ReadsBackWhatIsPrinted) {
    // 0.0004 and 999.9995 sit at the printed precision of three decimals, so read-back can only be
    // matched within 0.0005.
    const std::vector<SectionTimes> printed = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0.012, 1.25, 0.3, 0, 0.004, 7.5, 0.125, 2.0},
        {1, 2, 3, 4, 5, 6, 7, 8},
        {12345.678, 0.0004, 999.9995, 0.5, 0.001, 80.25, 3.0, 65.4321},
    };
    for (const SectionTimes& times : printed) {
        const std::string line = FormatLine(times);
        for (const std::string& caught : {line, line + "\n", line + "\r\n"}) {
            SectionTimes read{};
            // Starting every slot at -1 shows each section was written, since every printed time
            // is at least 0 and so differs from -1 by 1 or more.
            read.fill(-1.0);
            ASSERT_TRUE(ParseLine(caught, &read)) << caught;
            for (int i = 0; i < passtimers::kSectionCount; ++i)
                EXPECT_NEAR(read[i], times[i], 0.0005) << passtimers::kSectionNames[i] << " in " << caught;
            // Printing what was read must give the same line back, so parsing followed by
            // formatting is stable.
            EXPECT_EQ(FormatLine(read), line);
        }
    }
}

TEST(PassTimesLineTest, OtherLinesAreNotTaken) {
    const std::string good = FormatLine({1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(good, "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 "
                    "debris 8.000");
    // Each line breaks one rule: it is empty, a bare header, has seven sections, has two swapped
    // names, is missing a value, has a non-numeric value, has an extra token, has a misspelled
    // name, or has a leading space.
    const char* const others[] = {
        "",
        "passes ms:",
        "fxrender: warning: something else on standard error",
        "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000",
        "passes ms: fields 2.000 stab 1.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 debris 8.000",
        "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 debris",
        "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 debris x",
        "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 debris 8.000 x",
        "passes ms: stabs 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 debris 8.000",
        " passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 debris 8.000",
    };
    for (const char* other : others) {
        SectionTimes read{};
        read.fill(-1.0);
        EXPECT_FALSE(ParseLine(other, &read)) << other;
        // Slot 0 staying at -1 shows a rejected line writes nothing, even when its first sections
        // are well formed.
        EXPECT_EQ(read[0], -1.0) << "a line not taken leaves the times alone: " << other;
    }
}

// A pass's line reads back to its section, name and time; anything else, a section line among
// them, is not a pass's line.
TEST(PassTimesLineTest, PassLinesReadBackAndOthersAreNotTaken) {
    // 12.3456 prints as 12.346, and the 1e-9 tolerance below shows the reader returns the printed
    // number, not the original.
    const passtimers::PassTime printed{"fields", "physicsSolve", 12.3456};
    const std::string line = passtimers::FormatPassLine(printed);
    ASSERT_EQ(line, "pass ms: fields physicsSolve 12.346");
    for (const std::string& caught : {line, line + "\n", line + "\r\n"}) {
        passtimers::PassTime read;
        ASSERT_TRUE(passtimers::ParsePassLine(caught, &read)) << caught;
        EXPECT_EQ(read.section, "fields");
        EXPECT_EQ(read.pass, "physicsSolve");
        EXPECT_NEAR(read.milliseconds, 12.346, 1e-9);
    }
    // Rejected shapes include missing fields, a trailing space, non-numeric or extra tokens,
    // doubled spaces, the unknown section "field", a leading space, and a whole section line.
    const char* const others[] = {
        "",
        "pass ms:",
        "pass ms: fields mask",
        "pass ms: fields mask ",
        "pass ms: fields mask x",
        "pass ms: fields mask 1.000 x",
        "pass ms: fields  mask 1.000",
        "pass ms: field mask 1.000",
        "pass ms: fields mask  1.000",
        " pass ms: fields mask 1.000",
        "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 debris 8.000",
    };
    for (const char* other : others) {
        // The "kept" values show that a rejected line leaves the output untouched.
        passtimers::PassTime read{"kept", "kept", -1.0};
        EXPECT_FALSE(passtimers::ParsePassLine(other, &read)) << other;
        EXPECT_EQ(read.section, "kept") << other;
        SectionTimes sections{};
        // Only lines beginning "pass ms:" are also fed to ParseLine. The section line starts
        // "passes", so it fails this prefix test.
        if (std::string(other).rfind("pass ms:", 0) == 0)
            EXPECT_FALSE(ParseLine(other, &sections)) << "a pass's line is not a section line: " << other;
    }
}

}  // namespace
