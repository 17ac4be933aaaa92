/*
 * Parses, reduces and prints frame rates kept as whole-number ratios. Parse accepts whole, decimal
 * or ratio text and stores the result in lowest terms. Text and Shown reduce before printing, so
 * 60/2 prints as "30".
 */
#include "tools/fxrender/FrameRate.h"

#include <cctype>
#include <cstdio>
#include <numeric>

namespace fxrender {

namespace {

// Digits only, at most 9 of them (a ratio of two stays far inside 64 bits).
bool ParseWhole(const std::string& text, std::int64_t* value) {
    // Empty text fails, so "/30" and "30/" are refused.
    if (text.empty() || text.size() > 9)
        return false;
    *value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        *value = *value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

std::string FrameRate::Text() const {
    const FrameRate reduced = Reduced();
    return reduced.denominator == 1 ? std::to_string(reduced.numerator)
                                    : std::to_string(reduced.numerator) + "/" + std::to_string(reduced.denominator);
}

std::string FrameRate::Shown() const {
    const FrameRate reduced = Reduced();
    if (reduced.denominator == 1)
        return Text();
    char value[32];
    // %.4g prints 30000/1001 as "29.97".
    std::snprintf(value, sizeof value, "%.4g", Value());
    return Text() + " (" + value + ")";
}

FrameRate FrameRate::Reduced() const {
    // A rate that is not set is returned unchanged.
    if (!IsSet())
        return *this;
    const std::int64_t common = std::gcd(numerator, denominator);
    return FrameRate{numerator / common, denominator / common};
}

bool FrameRate::Parse(const std::string& text, FrameRate* rate) {
    FrameRate parsed;
    const std::size_t slash = text.find('/');
    const std::size_t dot = text.find('.');
    // The slash is tested first, so "29.97/1" fails because ParseWhole rejects the dot.
    if (slash != std::string::npos) {
        if (!ParseWhole(text.substr(0, slash), &parsed.numerator) ||
            !ParseWhole(text.substr(slash + 1), &parsed.denominator))
            return false;
    } else if (dot != std::string::npos) {
        // "29.97" gives denominator 100 and numerator 2997. ".5" is accepted as 5/10 and reduces
        // to 1/2. "30." fails on its empty fraction. At most six fraction digits keep the
        // denominator at or below 10^6.
        const std::string fraction = text.substr(dot + 1);
        std::int64_t whole = 0, part = 0;
        if ((dot > 0 && !ParseWhole(text.substr(0, dot), &whole)) || !ParseWhole(fraction, &part) ||
            fraction.size() > 6)
            return false;
        parsed.denominator = 1;
        for (std::size_t i = 0; i < fraction.size(); ++i)
            parsed.denominator *= 10;
        parsed.numerator = whole * parsed.denominator + part;
    } else if (!ParseWhole(text, &parsed.numerator)) {
        return false;
    }
    // Rejects "0", "0/1" and "1/0".
    if (!parsed.IsSet())
        return false;
    *rate = parsed.Reduced();
    return true;
}

}  // namespace fxrender
