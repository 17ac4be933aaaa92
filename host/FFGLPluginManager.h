// The parameter store every instance carries: what a host may ask about each parameter
// (name, type, default, range, elements, display name, group) and the input counts.
#pragma once

#include <string>
#include <vector>

#include "host/FFGLTypes.h"

struct ParamElement {
    std::string label;
    float value = 0.0f;
};

struct ParamInfo {
    FFUInt32 number = 0;
    std::string name;
    std::string displayName;
    FFUInt32 type = FF_TYPE_STANDARD;
    std::vector<ParamElement> elements;
    std::vector<FFUInt32> separators;
    FFUInt32 usage = 0;
    bool visible = true;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    std::string defaultText;
    std::vector<std::string> fileExtensions;
    FFUInt64 pendingEventFlags = 0;
    std::string group;
};

class CFFGLPluginManager {
public:
    CFFGLPluginManager() = default;
    virtual ~CFFGLPluginManager() = default;
    CFFGLPluginManager(const CFFGLPluginManager&) = delete;
    CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

    // Registration. Each appends one entry; a standard parameter's default is clamped to 0..1.
    void SetParamInfo(FFUInt32 number, const std::string& name, FFUInt32 type, float defaultValue);
    void SetParamInfo(FFUInt32 number, const std::string& name, FFUInt32 type, const std::string& defaultText);
    void SetOptionParamInfo(FFUInt32 number, const std::string& name, FFUInt32 elementCount, float defaultValue);
    // Setters on an existing entry; a number with no entry changes nothing.
    void SetParamElementInfo(FFUInt32 number, FFUInt32 element, const std::string& label, float value);
    void SetParamDisplayName(FFUInt32 number, const std::string& text, bool notify);
    void SetParamRange(FFUInt32 number, float minimum, float maximum);
    void SetParamDefault(FFUInt32 number, float defaultValue);
    void SetMinInputs(FFInt32 count) { minInputs = count; }
    void SetMaxInputs(FFInt32 count) { maxInputs = count; }

    FFUInt32 GetNumParams() const { return static_cast<FFUInt32>(paramInfos.size()); }
    // The entry with that number, or null.
    const ParamInfo* FindParamInfo(FFUInt32 number) const;
    ParamInfo* FindParamInfo(FFUInt32 number);
    const std::vector<ParamInfo>& GetParamInfos() const { return paramInfos; }
    std::vector<ParamInfo>& GetParamInfos() { return paramInfos; }
    FFInt32 GetMinInputs() const { return minInputs; }
    FFInt32 GetMaxInputs() const { return maxInputs; }

private:
    ParamInfo& Append(FFUInt32 number, const std::string& name, FFUInt32 type);

    std::vector<ParamInfo> paramInfos;
    FFInt32 minInputs = 0;
    FFInt32 maxInputs = 0;
};
