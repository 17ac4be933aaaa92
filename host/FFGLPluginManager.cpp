/*
 * Fills and searches the list of parameter entries that the entry point reads to answer the host.
 * Registration appends an entry. The setters find an entry by parameter number with a linear
 * search, so they affect only parameters already registered. A number registered twice is always
 * found at its first entry.
 */
#include "host/FFGLPluginManager.h"

#include <algorithm>

ParamInfo& CFFGLPluginManager::Append(FFUInt32 number, const std::string& name, FFUInt32 type) {
    ParamInfo info;
    info.number = number;
    info.name = name;
    info.type = type;
    // Each entry starts with one blank element; option parameters replace it with their own count.
    info.elements.resize(1);
    paramInfos.push_back(std::move(info));
    // The returned reference stays valid only until the next append, which may reallocate the
    // vector.
    return paramInfos.back();
}

void CFFGLPluginManager::SetParamInfo(FFUInt32 number, const std::string& name, FFUInt32 type, float defaultValue) {
    ParamInfo& info = Append(number, name, type);
    // std::clamp would pass NaN through; the comparisons below keep it too, as stored.
    if (type == FF_TYPE_STANDARD)
        defaultValue = defaultValue < 0.0f ? 0.0f : (defaultValue > 1.0f ? 1.0f : defaultValue);
    // For example, a standard default of 1.5 becomes 1.0 and -0.2 becomes 0.0; other types keep
    // the value as given.
    info.defaultValue = defaultValue;
}

void CFFGLPluginManager::SetParamInfo(FFUInt32 number, const std::string& name, FFUInt32 type,
                                      const std::string& defaultText) {
    Append(number, name, type).defaultText = defaultText;
}

void CFFGLPluginManager::SetOptionParamInfo(FFUInt32 number, const std::string& name, FFUInt32 elementCount,
                                            float defaultValue) {
    ParamInfo& info = Append(number, name, FF_TYPE_OPTION);
    info.elements.assign(elementCount, ParamElement{});
    info.defaultValue = defaultValue;
}

void CFFGLPluginManager::SetParamElementInfo(FFUInt32 number, FFUInt32 element, const std::string& label,
                                             float value) {
    ParamInfo* info = FindParamInfo(number);
    if (!info || element >= info->elements.size())
        return;
    info->elements[element] = ParamElement{label, value};
}

void CFFGLPluginManager::SetParamDisplayName(FFUInt32 number, const std::string& text, bool notify) {
    ParamInfo* info = FindParamInfo(number);
    if (!info)
        return;
    // The event is raised only when the caller asks for it and the text actually changes; the flag
    // stays set until code 46 reports it.
    if (notify && info->displayName != text)
        info->pendingEventFlags |= FF_EVENT_FLAG_DISPLAY_NAME;
    info->displayName = text;
}

void CFFGLPluginManager::SetParamRange(FFUInt32 number, float minimum, float maximum) {
    if (ParamInfo* info = FindParamInfo(number)) {
        info->minimum = minimum;
        info->maximum = maximum;
    }
}

void CFFGLPluginManager::SetParamDefault(FFUInt32 number, float defaultValue) {
    if (ParamInfo* info = FindParamInfo(number))
        info->defaultValue = defaultValue;
}

const ParamInfo* CFFGLPluginManager::FindParamInfo(FFUInt32 number) const {
    auto it = std::find_if(paramInfos.begin(), paramInfos.end(),
                           [number](const ParamInfo& info) { return info.number == number; });
    return it == paramInfos.end() ? nullptr : &*it;
}

ParamInfo* CFFGLPluginManager::FindParamInfo(FFUInt32 number) {
    // The non-const search reuses the const one; removing const is sound because this object
    // itself is not const.
    return const_cast<ParamInfo*>(static_cast<const CFFGLPluginManager*>(this)->FindParamInfo(number));
}
