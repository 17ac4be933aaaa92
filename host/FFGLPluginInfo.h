// The plug-in's registration record: the two information structures a host reads through
// codes 0 and 13 (at the start of the record, in their exact layout), the texts they point
// to and the factory. Each plug-in library defines exactly one, as a static object.
#pragma once

#include "host/FFGLTypes.h"

class CFFGLPlugin;

using FFGLCreateInstance = FFResult (*)(CFFGLPlugin** out);

class CFFGLPluginRecord {
public:
    CFFGLPluginRecord(FFGLCreateInstance createInstance, const char* uniqueId, const char* name,
                      FFUInt32 apiMajorVersion, FFUInt32 apiMinorVersion,
                      FFUInt32 pluginMajorVersion, FFUInt32 pluginMinorVersion, FFUInt32 pluginType,
                      const char* description = "", const char* about = "");
    ~CFFGLPluginRecord();
    CFFGLPluginRecord(const CFFGLPluginRecord&) = delete;
    CFFGLPluginRecord& operator=(const CFFGLPluginRecord&) = delete;

    PluginInfoStruct* GetInfo() { return &info; }
    PluginExtendedInfoStruct* GetExtendedInfo() { return &extendedInfo; }
    FFResult CreateInstance(CFFGLPlugin** out) const { return createInstance(out); }

    // The record of this library, or null before static initialisation registered one.
    static CFFGLPluginRecord* Get();

private:
    PluginInfoStruct info;
    PluginExtendedInfoStruct extendedInfo;
    char* descriptionText;
    char* aboutText;
    FFGLCreateInstance createInstance;
};

// Usage, in one source file of a plug-in:
//   static CFFGLPluginRecord record(&CreateMyEffect, "ABCD", "My Effect", 2, 1, 1, 0, FF_EFFECT);
