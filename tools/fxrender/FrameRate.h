#pragma once

#include <cstdint>
#include <string>

namespace fxrender {

// A frame rate as video files declare it: a ratio of whole numbers, so 30000/1001 (29.97...)
// stays exact in the frame times and in what the encoder is told.
struct FrameRate {
    std::int64_t numerator = 0;  // 0: none
    std::int64_t denominator = 1;

    bool IsSet() const { return numerator > 0 && denominator > 0; }
    double Value() const { return IsSet() ? static_cast<double>(numerator) / static_cast<double>(denominator) : 0.0; }
    // The start of frame `frame`, in seconds from the first.
    double SecondsOf(std::uint64_t frame) const {
        return static_cast<double>(frame) * static_cast<double>(denominator) / static_cast<double>(numerator);
    }
    // "30", "30000/1001": as ffmpeg takes it.
    std::string Text() const;
    // "30" or "30000/1001 (29.97)": as a person reads it.
    std::string Shown() const;

    // "30", "29.97" (taken as 2997/100) or "30000/1001"; false for anything else, or a
    // rate not above 0.
    static bool Parse(const std::string& text, FrameRate* rate);
    // The same in lowest terms.
    FrameRate Reduced() const;
};

inline bool operator==(const FrameRate& a, const FrameRate& b) {
    return a.numerator * b.denominator == b.numerator * a.denominator;
}
inline bool operator!=(const FrameRate& a, const FrameRate& b) { return !(a == b); }

}  // namespace fxrender
