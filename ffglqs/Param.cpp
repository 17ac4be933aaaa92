/*
 * Holds plugin parameter values. Param keeps the raw float. ParamRange clamps the value it acts on
 * to its range. ParamOption turns the value into an index into its options. ParamText keeps a
 * string. Each Create returns a shared_ptr.
 */
#include "ffglqs/Param.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ffglqs {

Param::Param(std::string paramName, FFUInt32 paramType, float initialValue)
    : value(initialValue), name(std::move(paramName)), type(paramType) {}

void Param::SetValue(float newValue) { value = newValue; }
float Param::GetValue() const { return value; }

ParamRange::ParamRange(const std::string& paramName, float initialValue, Range paramRange)
    : Param(paramName, FF_TYPE_STANDARD, initialValue), range(paramRange) {}

std::shared_ptr<ParamRange> ParamRange::Create(const std::string& name, float value, Range range) {
    return std::make_shared<ParamRange>(name, value, range);
}

float ParamRange::ActingValue() const {
    // NaN is returned as it is, not clamped.
    if (std::isnan(value))
        return value;
    // Taking min and max first lets a reversed range work: with range {1, 0}, a value of 1.5 acts
    // as 1.
    return std::clamp(value, std::min(range.min, range.max), std::max(range.min, range.max));
}

float ActingValue(const Param& param) {
    const auto* range = dynamic_cast<const ParamRange*>(&param);
    // Any parameter that is not a ParamRange acts on its raw stored value.
    return range ? range->ActingValue() : param.GetValue();
}

ParamOption::ParamOption(const std::string& paramName, Options paramOptions, FFUInt32 defaultIndex)
    : Param(paramName, FF_TYPE_OPTION, 0.0f), options(std::move(paramOptions)) {
    // The options are already stored here, so the default index is checked like any later value. A
    // default out of range selects index 0.
    SetValue(static_cast<float>(defaultIndex));
}

std::shared_ptr<ParamOption> ParamOption::Create(const std::string& name, Options options, FFUInt32 defaultIndex) {
    return std::make_shared<ParamOption>(name, std::move(options), defaultIndex);
}

void ParamOption::SetValue(float newValue) {
    // The index is newValue truncated toward zero. Range-check before converting, so NaN,
    // infinities and huge values never reach a float-to-integer conversion.
    const bool inRange = newValue > -1.0f && static_cast<double>(newValue) < static_cast<double>(options.size());
    // With three options: 2.7 selects index 2, -0.5 selects index 0 and is stored as -0.5, and 3.0
    // is out of range, so the value becomes 0.
    if (inRange) {
        value = newValue;
        currentOption = options[newValue > 0.0f ? static_cast<std::size_t>(newValue) : 0];
    } else {
        value = 0.0f;
        // With no options, the current option is a default-constructed Option.
        currentOption = options.empty() ? Option{} : options[0];
    }
}

ParamText::ParamText(const std::string& paramName, std::string initialText)
    : Param(paramName, FF_TYPE_TEXT, 0.0f), text(std::move(initialText)) {}

std::shared_ptr<ParamText> ParamText::Create(const std::string& name, const std::string& text) {
    return std::make_shared<ParamText>(name, text);
}

}  // namespace ffglqs
