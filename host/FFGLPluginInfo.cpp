#include "host/FFGLPluginInfo.h"

#include <cstring>

namespace {

// Set by the one record a plug-in library defines; read by the entry point.
CFFGLPluginRecord* registeredRecord = nullptr;

char* CopyText(const char* text) {
    const char* source = text ? text : "";
    const std::size_t length = std::strlen(source);
    char* copy = new char[length + 1];
    std::memcpy(copy, source, length + 1);
    return copy;
}

}  // namespace

CFFGLPluginRecord::CFFGLPluginRecord(FFGLCreateInstance factory, const char* uniqueId, const char* name,
                                     FFUInt32 apiMajorVersion, FFUInt32 apiMinorVersion,
                                     FFUInt32 pluginMajorVersion, FFUInt32 pluginMinorVersion,
                                     FFUInt32 pluginType, const char* description, const char* about)
    : info{}, extendedInfo{}, descriptionText(CopyText(description)), aboutText(CopyText(about)),
      createInstance(factory) {
    info.APIMajorVersion = apiMajorVersion;
    info.APIMinorVersion = apiMinorVersion;
    // The ID has no terminator: at most four characters.
    for (std::size_t i = 0; i < sizeof(info.PluginUniqueID) && uniqueId && uniqueId[i]; ++i)
        info.PluginUniqueID[i] = uniqueId[i];
    // The name is copied up to and including its terminating zero, at most 16 characters.
    for (std::size_t i = 0; i < sizeof(info.PluginName) && name; ++i) {
        info.PluginName[i] = name[i];
        if (name[i] == '\0')
            break;
    }
    info.PluginType = pluginType;

    extendedInfo.PluginMajorVersion = pluginMajorVersion;
    extendedInfo.PluginMinorVersion = pluginMinorVersion;
    extendedInfo.Description = descriptionText;
    extendedInfo.About = aboutText;
    extendedInfo.FreeFrameExtendedDataSize = 0;
    extendedInfo.FreeFrameExtendedDataBlock = nullptr;

    registeredRecord = this;
}

CFFGLPluginRecord::~CFFGLPluginRecord() {
    if (registeredRecord == this)
        registeredRecord = nullptr;
    delete[] descriptionText;
    delete[] aboutText;
}

CFFGLPluginRecord* CFFGLPluginRecord::Get() { return registeredRecord; }
