// Parameter objects: the live values the host writes and the effect reads each frame.
// Objects are shared (shared_ptr) and always destroyed as their concrete class.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/FFGLTypes.h"

namespace ffglqs {

class Param {
public:
    Param(std::string name, FFUInt32 type, float value);

    virtual void SetValue(float newValue);
    virtual float GetValue() const;

    const std::string& GetName() const { return name; }
    FFUInt32 GetType() const { return type; }

protected:
    ~Param() = default;

    float value = 0.0f;
    std::string name;
    FFUInt32 type = FF_TYPE_STANDARD;
};

class ParamRange : public Param {
public:
    struct Range {
        float min;
        float max;
    };
    static std::shared_ptr<ParamRange> Create(const std::string& name, float value, Range range);

    ParamRange(const std::string& name, float value, Range range);
    Range GetRange() const { return range; }
    // The value the effect works with: the stored one held to the range, so an infinity or an
    // absurd number acts as the nearest end. Not-a-number stays as it is. The stored value
    // (what the host reads back and sees displayed) is left as the host sent it.
    float ActingValue() const;

private:
    Range range;
};

class ParamOption : public Param {
public:
    struct Option {
        std::string label;
        float value = 0.0f;
    };
    using Options = std::vector<Option>;
    static std::shared_ptr<ParamOption> Create(const std::string& name, Options options, FFUInt32 defaultIndex);

    ParamOption(const std::string& name, Options options, FFUInt32 defaultIndex);
    // Selects option trunc(x); anything outside the list selects option 0 with value 0.
    void SetValue(float newValue) override;

    const Options& GetOptions() const { return options; }
    const Option& GetCurrentOption() const { return currentOption; }

private:
    Options options;
    Option currentOption;
};

class ParamText : public Param {
public:
    static std::shared_ptr<ParamText> Create(const std::string& name, const std::string& text);

    ParamText(const std::string& name, std::string text);
    const std::string& GetText() const { return text; }
    void SetText(const char* newText) { text = newText ? newText : ""; }

private:
    std::string text;
};

// A parameter's acting value: range parameters held to their range, others as stored.
float ActingValue(const Param& param);

}  // namespace ffglqs
