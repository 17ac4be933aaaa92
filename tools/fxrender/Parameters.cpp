/*
 * Turns a plug-in's parameter list into ParameterInfo records and turns text requests into values
 * sent to it. ReadParameters queries the library once per parameter. FindParameter and
 * ResolveSetting match a request's name and parse its value against that list, ResolveSettings
 * folds a sequence of requests so the last one per parameter wins, and SendSetting delivers each
 * resolved setting on a frame through ValueAt. ReadLook and LookThenSettings build the request
 * list from a look file followed by --set arguments, while DefaultLook writes every control's
 * default as a look file. A ParameterSetting points into the ParameterInfo vector, so that vector
 * must outlive the settings and must not reallocate under them.
 */
#include "tools/fxrender/Parameters.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

namespace fxrender {

namespace {

// Formats with %g: six significant digits and no trailing zeros, so 0.25f gives "0.25" and 1e30f
// gives "1e+30".
std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Equal length is checked first because std::equal reads a.size() characters of b. Each pair is
// compared after tolower, and the cast to unsigned char keeps negative chars valid for tolower.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// strtof skips leading whitespace and stops at the first character it cannot use, so both cases
// are refused here. " 2" and "0.5x" fail, as do an out-of-range value (ERANGE), "inf" and "nan".
bool ParseFloat(const std::string& text, float* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    const float parsed = std::strtof(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

std::string Listing(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// Matches in four passes, each finished before the next starts: exact name, exact display name, an
// index written as a whole number starting with a digit, then name or display name ignoring case.
// So a parameter literally named "2" wins over index 2, and "speed" finds "Speed" only when
// nothing matches exactly.
const ParameterInfo* Lookup(const std::string& key, const std::vector<ParameterInfo>& parameters) {
    for (const ParameterInfo& p : parameters)
        if (p.name == key)
            return &p;
    for (const ParameterInfo& p : parameters)
        if (!p.displayName.empty() && p.displayName == key)
            return &p;
    float number = 0.0f;
    // The leading-digit test keeps "-1" and " 3" from being read as indices. "1.0" passes as index
    // 1 because only wholeness is checked.
    if (!key.empty() && std::isdigit(static_cast<unsigned char>(key[0])) && ParseFloat(key, &number) &&
        number == std::floor(number) && number < static_cast<float>(parameters.size()))
        return &parameters[static_cast<std::size_t>(number)];
    for (const ParameterInfo& p : parameters)
        if (SameIgnoringCase(p.name, key) || SameIgnoringCase(p.displayName, key))
            return &p;
    return nullptr;
}

// One end of a value: a number in range, or for options a label or an index.
bool ParseValue(const ParameterInfo& parameter, const std::string& text, float* value, std::string* error) {
    // Options accept an exact label, then a label ignoring case, then an index 0..labels-1. An
    // option never reaches the minimum/maximum range check, so its index is bounded only by the
    // label count.
    if (parameter.type == FF_TYPE_OPTION) {
        for (std::size_t i = 0; i < parameter.labels.size(); ++i)
            if (parameter.labels[i] == text) {
                *value = static_cast<float>(i);
                return true;
            }
        for (std::size_t i = 0; i < parameter.labels.size(); ++i)
            if (SameIgnoringCase(parameter.labels[i], text)) {
                *value = static_cast<float>(i);
                return true;
            }
        if (ParseFloat(text, value) && *value >= 0.0f && *value == std::floor(*value) &&
            *value < static_cast<float>(parameter.labels.size()))
            return true;
        *error = "unknown option \"" + text + "\" for " + parameter.name + "; valid: " + Listing(parameter.labels) +
                 " (or an index 0.." + std::to_string(parameter.labels.empty() ? 0 : parameter.labels.size() - 1) + ")";
        return false;
    }
    // Booleans also take on/true/off/false in any case. Any other word falls through to the number
    // parse and range check below, so "1" works when it lies in the range.
    if (parameter.type == FF_TYPE_BOOLEAN) {
        if (SameIgnoringCase(text, "on") || SameIgnoringCase(text, "true")) {
            *value = 1.0f;
            return true;
        }
        if (SameIgnoringCase(text, "off") || SameIgnoringCase(text, "false")) {
            *value = 0.0f;
            return true;
        }
    }
    if (!ParseFloat(text, value)) {
        *error = "value \"" + text + "\" for " + parameter.name + " is not a number";
        return false;
    }
    // Bounds are inclusive: with range 0 .. 1, both 0 and 1 pass and 1.01 fails.
    if (*value < parameter.minimum || *value > parameter.maximum) {
        *error = "value " + text + " for " + parameter.name + " is outside its range " + RangeText(parameter);
        return false;
    }
    return true;
}

}  // namespace

// A count of FF_FAIL yields an empty list rather than an error. Each entry keeps its index in
// number, which SendSetting passes as the parameter number.
std::vector<ParameterInfo> ReadParameters(hostkit::PluginLibrary& library, FFInstanceID instance) {
    std::vector<ParameterInfo> parameters;
    const FFUInt32 count = library.GetNumParameters();
    if (count == FF_FAIL)
        return parameters;
    for (FFUInt32 i = 0; i < count; ++i) {
        ParameterInfo p;
        p.number = i;
        const char* name = library.GetParameterName(i);
        p.name = name ? name : "";
        p.type = library.GetParameterType(i);
        // The default arrives as an FFMixed: text and file parameters read it as a string, every
        // other type as a float.
        const FFMixed fallback = library.GetParameterDefault(i);
        if (p.IsText()) {
            const char* text = hostkit::TextFromMixed(fallback);
            p.defaultText = text ? text : "";
        } else {
            p.defaultValue = hostkit::FloatFromMixed(fallback);
        }
        // The range is queried for every type, text included. Option labels come from the element
        // queries, and none are read when the element count is FF_FAIL.
        library.GetRange(i, &p.minimum, &p.maximum);
        if (p.type == FF_TYPE_OPTION) {
            const FFUInt32 elements = library.GetNumParameterElements(nullptr, i);
            for (FFUInt32 e = 0; elements != FF_FAIL && e < elements; ++e) {
                const char* label = library.GetParameterElementName(nullptr, i, e);
                p.labels.push_back(label ? label : "");
            }
        }
        // Without a live instance, displayName stays empty, so Lookup's exact display-name pass
        // skips every entry.
        if (instance)
            library.GetParameterDisplayName(instance, i, 256, &p.displayName);
        parameters.push_back(p);
    }
    return parameters;
}

const char* ParameterTypeName(FFUInt32 type) {
    switch (type) {
    case FF_TYPE_BOOLEAN: return "boolean";
    case FF_TYPE_EVENT: return "event";
    case FF_TYPE_STANDARD: return "standard";
    case FF_TYPE_OPTION: return "option";
    case FF_TYPE_BUFFER: return "buffer";
    case FF_TYPE_FILE: return "file";
    case FF_TYPE_TEXT: return "text";
    default: return "other";
    }
}

// Rounds to the nearest index, so 1.6 shows the label at index 2. An index outside the labels
// falls back to the %g number.
std::string ValueText(const ParameterInfo& parameter, float value) {
    if (parameter.type == FF_TYPE_OPTION) {
        const float index = std::round(value);
        if (index >= 0.0f && index < static_cast<float>(parameter.labels.size()))
            return parameter.labels[static_cast<std::size_t>(index)];
    }
    return Number(value);
}

// Text defaults are quoted, so an empty text still shows as "".
std::string DefaultText(const ParameterInfo& parameter) {
    if (parameter.IsText())
        return "\"" + parameter.defaultText + "\"";
    return ValueText(parameter, parameter.defaultValue);
}

// Same %g formatting as Number, but for a double.
std::string Shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string RangeText(const ParameterInfo& parameter) {
    if (parameter.IsText())
        return "text";
    if (parameter.type == FF_TYPE_OPTION) {
        std::vector<std::string> entries;
        for (std::size_t i = 0; i < parameter.labels.size(); ++i)
            entries.push_back(std::to_string(i) + ": " + parameter.labels[i]);
        return Listing(entries);
    }
    return Number(parameter.minimum) + " .. " + Number(parameter.maximum);
}

float ParameterSetting::ValueAt(double progress) const {
    if (!ramp)
        return from;
    const double value = from + (to - from) * std::clamp(progress, 0.0, 1.0);
    return static_cast<float>(parameter && parameter->type == FF_TYPE_OPTION ? std::round(value) : value);
}

bool FindParameter(const std::string& key, const std::vector<ParameterInfo>& parameters,
                   const ParameterInfo** found, std::string* error) {
    *found = Lookup(key, parameters);
    if (*found)
        return true;
    std::vector<std::string> names;
    for (const ParameterInfo& p : parameters)
        names.push_back(p.name);
    *error = "unknown parameter \"" + key + "\"; valid: " + Listing(names) + " (or a number 0.." +
             std::to_string(parameters.empty() ? 0 : parameters.size() - 1) + ")";
    return false;
}

bool ResolveSetting(const std::string& request, const std::vector<ParameterInfo>& parameters,
                    ParameterSetting* setting, std::string* error) {
    // The split is at the first '=', so a value may itself contain '='. An empty name (a leading
    // '=') is refused.
    const std::size_t equals = request.find('=');
    if (equals == std::string::npos || equals == 0) {
        *error = "--set needs NAME=VALUE or NAME=A..B, not \"" + request + "\"";
        return false;
    }
    const std::string key = request.substr(0, equals);
    const std::string value = request.substr(equals + 1);
    const ParameterInfo* parameter = nullptr;
    if (!FindParameter(key, parameters, &parameter, error))
        return false;
    *setting = ParameterSetting();
    setting->parameter = parameter;
    // Text and file values are taken verbatim, so a ".." inside them does not make a ramp.
    if (parameter->IsText()) {
        setting->text = value;
        return true;
    }
    // A ramp splits at the first "..": "0.5..2" gives from 0.5 and to 2, and each end is parsed
    // and range-checked on its own.
    const std::size_t dots = value.find("..");
    if (dots == std::string::npos)
        return ParseValue(*parameter, value, &setting->from, error);
    setting->ramp = true;
    return ParseValue(*parameter, value.substr(0, dots), &setting->from, error) &&
           ParseValue(*parameter, value.substr(dots + 2), &setting->to, error);
}

bool SendSetting(hostkit::PluginLibrary& library, FFInstanceID instance, const ParameterSetting& setting,
                 double progress, std::string* error) {
    // setting.parameter must be non-null, as a successful ResolveSetting leaves it. Any result
    // other than FF_SUCCESS is reported, with FF_FAIL given by name.
    const FFUInt32 number = setting.parameter->number;
    const FFResult result = setting.parameter->IsText()
                                ? library.SetParameterText(instance, number, setting.text.c_str())
                                : library.SetParameterFloat(instance, number, setting.ValueAt(progress));
    if (result == FF_SUCCESS)
        return true;
    *error = "setting " + setting.parameter->name + " failed: FF_SET_PARAMETER answered " +
             (result == FF_FAIL ? std::string("FF_FAIL") : std::to_string(result));
    return false;
}

// Settings are matched by ParameterInfo pointer, so a name and a display name for the same control
// collapse into one. The later request replaces the earlier one in the earlier one's position. The
// first bad request stops the fold, and its error is prefixed with FILE:LINE when it came from a
// look.
bool ResolveSettings(const std::vector<SettingRequest>& requests, const std::vector<ParameterInfo>& parameters,
                     std::vector<ParameterSetting>* settings, std::string* error) {
    // Cleared first, so the result holds only these requests.
    settings->clear();
    for (const SettingRequest& request : requests) {
        ParameterSetting setting;
        if (!ResolveSetting(request.text, parameters, &setting, error)) {
            if (!request.origin.empty())
                *error = request.origin + ": " + *error;
            return false;
        }
        const auto same = std::find_if(settings->begin(), settings->end(), [&](const ParameterSetting& s) {
            return s.parameter == setting.parameter;
        });
        if (same != settings->end())
            *same = setting;
        else
            settings->push_back(setting);
    }
    return true;
}

// --set strings carry no origin, so their errors get no prefix.
bool ResolveSettings(const std::vector<std::string>& requests, const std::vector<ParameterInfo>& parameters,
                     std::vector<ParameterSetting>* settings, std::string* error) {
    std::vector<SettingRequest> plain;
    for (const std::string& request : requests)
        plain.push_back({request, ""});
    return ResolveSettings(plain, parameters, settings, error);
}

namespace {

// Strips spaces, tabs and carriage returns; the last lets look files with CRLF line ends parse. An
// all-blank line becomes empty.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool ReadLook(const std::string& path, std::vector<SettingRequest>* requests, std::string* error) {
    std::ifstream file(path);
    if (!file) {
        *error = "cannot read the look " + path + ": " + std::strerror(errno);
        return false;
    }
    // The names as written, and where, so a control set twice is caught before the plug-in
    // is asked what the names mean.
    std::map<std::string, std::size_t> named;
    std::size_t number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        const std::string where = path + ":" + std::to_string(number);
        // '#' starts a comment only at the start of a line or after whitespace, so a value such as
        // a#b keeps its hash.
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos && (hash == 0 || std::isspace(static_cast<unsigned char>(line[hash - 1]))))
            line.erase(hash);
        line = Trimmed(line);
        if (line.empty())
            continue;
        // Split at the first '='; a line without one, or with nothing on either side, is an error.
        const std::size_t equals = line.find('=');
        const std::string name = equals == std::string::npos ? std::string() : Trimmed(line.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : Trimmed(line.substr(equals + 1));
        if (name.empty() || value.empty()) {
            *error = where + ": a look line is Name = value, not \"" + line + "\"";
            return false;
        }
        // Duplicates are found by lowercased name, so Speed and speed on two lines are refused. A
        // name and a display name for one control are not caught here; ResolveSettings folds them
        // later.
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        const auto earlier = named.find(key);
        if (earlier != named.end()) {
            *error = where + ": " + name + " is set again (first on line " + std::to_string(earlier->second) + ")";
            return false;
        }
        named[key] = number;
        // Rebuilt as Name=value without the blanks around '=', the form ResolveSetting splits.
        requests->push_back({name + "=" + value, where});
    }
    // bad() separates a read error from the normal end of file that ends the loop.
    if (file.bad()) {
        *error = "cannot read the look " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool LookThenSettings(const std::string& look, const std::vector<std::string>& settings,
                      std::vector<SettingRequest>* requests, std::string* error) {
    // The look's lines go in first, so ResolveSettings, where a later request wins, lets each
    // --set override them.
    requests->clear();
    if (!look.empty() && !ReadLook(look, requests, error))
        return false;
    for (const std::string& setting : settings)
        requests->push_back({setting, ""});
    return true;
}

std::string DefaultLook(const std::string& pluginName, const std::vector<ParameterInfo>& parameters) {
    std::string text = "# " + pluginName +
                       ": every control at its default. Edit, delete what you keep at its default,\n"
                       "# and use it with --look FILE (--set still overrides it). One \"Name = value\" a line,\n"
                       "# by name or display name; options by label; A..B ramps over a render.\n";
    // widest allows for the name, " = ", the value and two more characters for a "# " prefix. So
    // the padding below is never negative, and every trailing note starts at column widest + 2.
    std::size_t widest = 0;
    for (const ParameterInfo& p : parameters)
        widest = std::max(widest, p.name.size() + 5 + (p.IsText() ? p.defaultText.size() : DefaultText(p).size()));
    for (const ParameterInfo& p : parameters) {
        if (p.type == FF_TYPE_EVENT || p.type == FF_TYPE_BUFFER)
            continue;  // nothing a look holds
        // A line needs a value: an empty text stays a comment to fill in.
        const std::string value = p.IsText() ? p.defaultText : DefaultText(p);
        // For example, Speed with default 0.5 gives "Speed = 0.5", while a text parameter with an
        // empty default gives a commented "# Name = " line.
        const std::string line = (value.empty() ? "# " : "") + p.name + " = " + value;
        // Options note their labels; the rest note RangeText, which is "text" for text parameters.
        text += line + std::string(widest - line.size() + 2, ' ') + "# " +
                (p.type == FF_TYPE_OPTION ? Listing(p.labels) : RangeText(p)) + "\n";
    }
    return text;
}

}  // namespace fxrender
