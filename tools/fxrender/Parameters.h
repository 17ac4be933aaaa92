#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/FFGLTypes.h"
#include "tools/hostkit/PluginLibrary.h"

namespace fxrender {

// One parameter as a host shows it.
struct ParameterInfo {
    FFUInt32 number = 0;
    std::string name;
    std::string displayName;  // empty without an instance to ask
    FFUInt32 type = FF_TYPE_STANDARD;
    float defaultValue = 0.0f;
    std::string defaultText;  // text and file parameters
    float minimum = 0.0f;
    float maximum = 1.0f;
    std::vector<std::string> labels;  // option parameters: the label of each index

    bool IsText() const { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }
};

// Reads the parameter list from the prototype; display names from the instance (code 51
// answers only for one), left empty when instance is null.
std::vector<ParameterInfo> ReadParameters(hostkit::PluginLibrary& library, FFInstanceID instance);

const char* ParameterTypeName(FFUInt32 type);
// The default as text: the option's label, the quoted text, or the number.
std::string DefaultText(const ParameterInfo& parameter);
// A number as printf's %g shows it: "0.5", "1e+30".
std::string Shown(double value);
// "0 .. 1" for numbers, the labels "0: Full Frame, 1: Person" for options, "text" for text.
std::string RangeText(const ParameterInfo& parameter);

// NAME as ResolveSetting takes it; false with an error that lists the valid names.
bool FindParameter(const std::string& key, const std::vector<ParameterInfo>& parameters,
                   const ParameterInfo** found, std::string* error);

// A --set request, resolved: NAME=VALUE or NAME=A..B (a linear ramp over the clip).
struct ParameterSetting {
    const ParameterInfo* parameter = nullptr;
    float from = 0.0f;
    float to = 0.0f;
    std::string text;  // text and file parameters
    bool ramp = false;

    // The value sent on a frame at progress 0 (first frame) .. 1 (last frame); option
    // ramps send whole indices.
    float ValueAt(double progress) const;
};

// NAME is a parameter name, display name or number (exact first, then ignoring case);
// VALUE a number in the parameter's range, or for options a label or index. False with
// an error that lists the valid names or labels.
bool ResolveSetting(const std::string& request, const std::vector<ParameterInfo>& parameters,
                    ParameterSetting* setting, std::string* error);

// The one way a setting reaches the plug-in: FF_SET_PARAMETER with its value at this point of
// the run (0 first frame .. 1 last), or with its text. False with an error naming the parameter.
bool SendSetting(hostkit::PluginLibrary& library, FFInstanceID instance, const ParameterSetting& setting,
                 double progress, std::string* error);

// A NAME=VALUE request and where it was written: empty for --set, "FILE:LINE" for a line of
// a look file, so an error names it.
struct SettingRequest {
    std::string text;
    std::string origin;
};

// Every request in order; a later setting of the same parameter replaces an earlier one.
bool ResolveSettings(const std::vector<SettingRequest>& requests, const std::vector<ParameterInfo>& parameters,
                     std::vector<ParameterSetting>* settings, std::string* error);
bool ResolveSettings(const std::vector<std::string>& requests, const std::vector<ParameterInfo>& parameters,
                     std::vector<ParameterSetting>* settings, std::string* error);

// A look file: a set of control values as a person writes them, one "Name = value" a line in
// the words --set takes (name, display name or number; option labels; A..B ramps), blank
// lines and "#" comments (a whole line, or after a space). Appends its lines to *requests;
// false with an error naming the file and the line (a line without "=", a control set twice).
bool ReadLook(const std::string& path, std::vector<SettingRequest>* requests, std::string* error);
// What a command sends before its frames: the look (when one is named) first, then the --set
// requests, which override it.
bool LookThenSettings(const std::string& look, const std::vector<std::string>& settings,
                      std::vector<SettingRequest>* requests, std::string* error);
// A value as a look and --set write it: an option's label, else the number.
std::string ValueText(const ParameterInfo& parameter, float value);
// Every parameter at its default, as a look file a person can start from.
std::string DefaultLook(const std::string& pluginName, const std::vector<ParameterInfo>& parameters);

}  // namespace fxrender
