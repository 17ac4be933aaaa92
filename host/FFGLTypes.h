// The FFGL 2.1 binary interface as hosts see it: function codes, constants and the
// argument structures read from (or written through) the host's pointers. The two exported
// functions themselves are declared in FFGLEntry.h.
// Every layout below is checked against the 64-bit offsets hosts rely on.
#pragma once

#include <cstddef>
#include <cstdint>

using FFUInt32 = std::uint32_t;
using FFInt32 = std::int32_t;
using FFUInt64 = std::uint64_t;
using FFResult = FFUInt32;
using FFInstanceID = void*;

// The 64-bit argument and answer of plugMain: a number, a float's bits or a pointer.
union FFMixed {
    FFUInt32 UIntValue;
    void* PointerValue;
};
static_assert(sizeof(FFMixed) == 8, "FFMixed is a 64-bit value");

constexpr FFResult FF_SUCCESS = 0;
constexpr FFResult FF_FAIL = 0xFFFFFFFFu;

// Function codes, in the numbering of the FFGL 2 standard.
enum FFFunctionCode : FFUInt32 {
    FF_GET_INFO = 0,
    FF_DEINITIALISE = 2,
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_GET_EXTENDED_INFO = 13,
    FF_GET_PARAMETER_TYPE = 15,
    FF_GET_INPUT_STATUS = 16,
    FF_PROCESS_OPENGL = 17,
    FF_INSTANTIATE_GL = 18,
    FF_DEINSTANTIATE_GL = 19,
    FF_SET_TIME = 20,
    FF_CONNECT = 21,
    FF_DISCONNECT = 22,
    FF_RESIZE = 23,
    FF_GET_NUM_PARAMETER_ELEMENTS = 31,
    FF_GET_PARAMETER_USAGE = 32,
    FF_GET_PLUGIN_SHORT_NAME = 33,
    FF_INITIALISE_V2 = 34,
    FF_GET_PARAMETER_ELEMENT_NAME = 35,
    FF_GET_PARAMETER_ELEMENT_DEFAULT = 36,
    FF_SET_PARAMETER_ELEMENT_VALUE = 37,
    FF_SET_BEATINFO = 38,
    FF_SET_HOSTINFO = 39,
    FF_SET_SAMPLERATE = 40,
    FF_GET_RANGE = 41,
    FF_GET_THUMBNAIL = 42,
    FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
    FF_GET_FILE_PARAMETER_EXTENSION = 44,
    FF_GET_PARAMETER_VISIBILITY = 45,
    FF_GET_PARAMETER_EVENTS = 46,
    FF_GET_NUM_ELEMENT_SEPARATORS = 47,
    FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
    FF_ENABLE_PLUGIN_CAP = 49,
    FF_GET_PARAMETER_GROUP = 50,
    FF_GET_PARAMETER_DISPLAY_NAME = 51,
};

// Parameter types.
constexpr FFUInt32 FF_TYPE_BOOLEAN = 0;
constexpr FFUInt32 FF_TYPE_EVENT = 1;
constexpr FFUInt32 FF_TYPE_STANDARD = 10;
constexpr FFUInt32 FF_TYPE_OPTION = 11;
constexpr FFUInt32 FF_TYPE_BUFFER = 12;
constexpr FFUInt32 FF_TYPE_FILE = 14;
constexpr FFUInt32 FF_TYPE_TEXT = 100;

// Plug-in capabilities (code 10 and 49).
constexpr FFUInt32 FF_CAP_SET_TIME = 5;
constexpr FFUInt32 FF_CAP_MINIMUM_INPUT_FRAMES = 10;
constexpr FFUInt32 FF_CAP_MAXIMUM_INPUT_FRAMES = 11;
constexpr FFUInt32 FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16;

constexpr FFUInt32 FF_EFFECT = 0;

// Parameter event flag: the display name changed.
constexpr FFUInt64 FF_EVENT_FLAG_DISPLAY_NAME = 2;

struct PluginInfoStruct {
    FFUInt32 APIMajorVersion;
    FFUInt32 APIMinorVersion;
    char PluginUniqueID[4];
    char PluginName[16];
    FFUInt32 PluginType;
};
static_assert(sizeof(PluginInfoStruct) == 32, "PluginInfoStruct layout");
static_assert(offsetof(PluginInfoStruct, PluginUniqueID) == 8, "PluginInfoStruct layout");
static_assert(offsetof(PluginInfoStruct, PluginName) == 12, "PluginInfoStruct layout");
static_assert(offsetof(PluginInfoStruct, PluginType) == 28, "PluginInfoStruct layout");

struct PluginExtendedInfoStruct {
    FFUInt32 PluginMajorVersion;
    FFUInt32 PluginMinorVersion;
    const char* Description;
    const char* About;
    FFUInt32 FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "PluginExtendedInfoStruct layout");
static_assert(offsetof(PluginExtendedInfoStruct, Description) == 8, "PluginExtendedInfoStruct layout");
static_assert(offsetof(PluginExtendedInfoStruct, About) == 16, "PluginExtendedInfoStruct layout");
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataSize) == 24, "PluginExtendedInfoStruct layout");
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32, "PluginExtendedInfoStruct layout");

struct FFGLViewportStruct {
    FFUInt32 x;
    FFUInt32 y;
    FFUInt32 width;
    FFUInt32 height;
};
static_assert(sizeof(FFGLViewportStruct) == 16, "FFGLViewportStruct layout");

struct SetParameterStruct {
    FFUInt32 ParameterNumber;
    FFMixed NewParameterValue;  // float in the low 32 bits, or a text pointer
};
static_assert(sizeof(SetParameterStruct) == 16, "SetParameterStruct layout");
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8, "SetParameterStruct layout");

struct FFGLTextureStruct {
    FFUInt32 Width;
    FFUInt32 Height;
    FFUInt32 HardwareWidth;
    FFUInt32 HardwareHeight;
    FFUInt32 Handle;
};
static_assert(sizeof(FFGLTextureStruct) == 20, "FFGLTextureStruct layout");

struct ProcessOpenGLStruct {
    FFUInt32 numInputTextures;
    FFGLTextureStruct** inputTextures;  // an array of pointers, one per input
    FFUInt32 HostFBO;
};
static_assert(sizeof(ProcessOpenGLStruct) == 24, "ProcessOpenGLStruct layout");
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8, "ProcessOpenGLStruct layout");
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16, "ProcessOpenGLStruct layout");

// Codes 35, 36, 44 and 48: a parameter number and an element, extension or separator number.
struct GetParameterElementStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
};
static_assert(sizeof(GetParameterElementStruct) == 8, "GetParameterElementStruct layout");

// Code 37.
struct SetParameterElementValueStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
    FFMixed NewParameterValue;  // float in the low 32 bits
};
static_assert(offsetof(SetParameterElementValueStruct, NewParameterValue) == 8, "SetParameterElementValueStruct layout");

// Code 38.
struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};
static_assert(sizeof(SetBeatinfoStruct) == 8, "SetBeatinfoStruct layout");

// Code 39.
struct SetHostinfoStruct {
    const char* name;
    const char* version;
};
static_assert(sizeof(SetHostinfoStruct) == 16, "SetHostinfoStruct layout");

// Code 41: the plug-in writes the range.
struct GetRangeStruct {
    FFUInt32 parameterNumber;
    float min;
    float max;
};
static_assert(sizeof(GetRangeStruct) == 12, "GetRangeStruct layout");
static_assert(offsetof(GetRangeStruct, min) == 4 && offsetof(GetRangeStruct, max) == 8, "GetRangeStruct layout");

// Code 42: the plug-in writes width and height.
struct GetThumbnailStruct {
    FFUInt32 width;
    FFUInt32 height;
    void* rgbaPixelBuffer;
};
static_assert(sizeof(GetThumbnailStruct) == 16, "GetThumbnailStruct layout");
static_assert(offsetof(GetThumbnailStruct, rgbaPixelBuffer) == 8, "GetThumbnailStruct layout");

// Code 46.
struct ParamEventStruct {
    FFUInt32 ParameterNumber;
    FFUInt64 eventFlags;
};
static_assert(sizeof(ParamEventStruct) == 16, "ParamEventStruct layout");
static_assert(offsetof(ParamEventStruct, eventFlags) == 8, "ParamEventStruct layout");

struct GetParamEventsStruct {
    FFUInt32 numEvents;  // capacity in, events written out
    ParamEventStruct* events;
};
static_assert(sizeof(GetParamEventsStruct) == 16, "GetParamEventsStruct layout");
static_assert(offsetof(GetParamEventsStruct, events) == 8, "GetParamEventsStruct layout");

// Codes 50 and 51: the plug-in copies a text into the host's cleared buffer.
struct GetStringStruct {
    FFUInt32 parameterNumber;
    char* buffer;
    FFUInt32 maxToWrite;
};
static_assert(sizeof(GetStringStruct) == 24, "GetStringStruct layout");
static_assert(offsetof(GetStringStruct, buffer) == 8, "GetStringStruct layout");
static_assert(offsetof(GetStringStruct, maxToWrite) == 16, "GetStringStruct layout");

// The host's log function, as SetLogCallback receives it.
typedef void (*FFLogCallback)(const char* message);
