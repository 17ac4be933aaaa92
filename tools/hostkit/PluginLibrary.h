#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "host/FFGLTypes.h"

namespace hostkit {

// FFMixed values as a host builds and reads them. Numbers and float bits fill the low
// 32 bits with the upper 32 bits zero.
FFMixed MixedFromUInt(FFUInt32 value);
FFMixed MixedFromFloat(float value);
FFMixed MixedFromPointer(const void* pointer);
FFUInt64 MixedBits(FFMixed value);
float FloatFromMixed(FFMixed value);
// True for exactly FF_FAIL: 0xFFFFFFFF in the low 32 bits, upper 32 bits zero.
bool IsFail(FFMixed value);
// A text answer: null for a null pointer and for FF_FAIL.
const char* TextFromMixed(FFMixed value);

// "FF_PROCESS_OPENGL" for 17 and so on; "unknown code" for numbers FFGL does not define.
const char* FunctionCodeName(FFUInt32 code);

// Called with a readable report when a plug-in call changed the host's OpenGL state or
// left an OpenGL error behind.
using StateLeakHandler = std::function<void(const std::string& report)>;

// One loaded FFGL plug-in library, driven only through its plugMain export.
// Loading, unloading and calls that make no OpenGL call need no context; with a state
// check enabled every call needs the host's context current.
class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // dlopen (RTLD_NOW | RTLD_LOCAL), on Windows LoadLibraryW (the path in UTF-8), and look up
    // plugMain and SetLogCallback; false with a reason in Error() when the file is missing,
    // cannot be loaded or exports no plugMain.
    bool Load(const std::string& path);
    void Unload();
    bool IsLoaded() const { return plugMain != nullptr; }
    const std::string& Error() const { return error; }
    const std::string& Path() const { return path; }

    bool HasSetLogCallback() const { return setLogCallback != nullptr; }
    // Hands the host's log function to the plug-in; does nothing without the export.
    void SetLogCallback(FFLogCallback callback);

    // Snapshots the OpenGL state before and after every plugMain call and reports each
    // difference, and each OpenGL error the call left, to the handler. An empty handler
    // switches the check off.
    void SetStateCheck(StateLeakHandler handler) { onStateLeak = std::move(handler); }

    // The raw entry point: every wrapper below goes through here.
    FFMixed Call(FFUInt32 code, FFMixed input, FFInstanceID instance);

    // Registration and prototype queries.
    const PluginInfoStruct* GetInfo();                                          // 0
    const PluginExtendedInfoStruct* GetExtendedInfo();                          // 13
    FFResult Initialise();                                                      // 34
    FFResult Deinitialise();                                                    // 2
    FFUInt32 GetNumParameters();                                                // 4
    const char* GetParameterName(FFUInt32 index);                               // 5
    std::map<std::string, FFUInt32> ParameterNumbers();                         // name to number, through 4 and 5
    FFMixed GetParameterDefault(FFUInt32 index);                                // 6: float bits or text
    FFUInt32 GetPluginCaps(FFUInt32 capability);                                // 10
    FFUInt32 GetParameterType(FFUInt32 index);                                  // 15
    FFUInt32 GetParameterUsage(FFUInt32 index);                                 // 32
    const char* GetShortName();                                                 // 33
    FFResult GetRange(FFUInt32 index, float* minimum, float* maximum);          // 41
    FFResult GetThumbnail(GetThumbnailStruct* thumbnail);                       // 42
    FFUInt32 GetNumFileParameterExtensions(FFUInt32 index);                     // 43
    const char* GetFileParameterExtension(FFUInt32 index, FFUInt32 extension);  // 44
    FFUInt32 GetNumElementSeparators(FFUInt32 index);                           // 47
    FFUInt32 GetSeparatorElementIndex(FFUInt32 index, FFUInt32 separator);      // 48
    FFResult EnablePluginCap(FFUInt32 capability);                              // 49
    // Copies into a cleared buffer of `capacity` bytes; *text gets the bytes up to the first zero.
    FFResult GetParameterGroup(FFUInt32 index, FFUInt32 capacity, std::string* text);  // 50

    // Instance or prototype: a null instance asks the prototype.
    FFUInt32 GetNumParameterElements(FFInstanceID instance, FFUInt32 index);                      // 31
    const char* GetParameterElementName(FFInstanceID instance, FFUInt32 index, FFUInt32 element); // 35
    FFMixed GetParameterElementDefault(FFInstanceID instance, FFUInt32 index, FFUInt32 element);  // 36
    FFUInt32 GetParameterVisibility(FFInstanceID instance, FFUInt32 index);                       // 45

    // Instances. Instantiate answers null when the plug-in answers FF_FAIL (or null).
    FFInstanceID Instantiate(const FFGLViewportStruct& viewport);                 // 18
    FFResult Deinstantiate(FFInstanceID instance);                                // 19
    FFResult ProcessOpenGL(FFInstanceID instance, const ProcessOpenGLStruct& frame);  // 17
    FFResult SetTime(FFInstanceID instance, double seconds);                      // 20
    FFResult Connect(FFInstanceID instance);                                      // 21
    FFResult Disconnect(FFInstanceID instance);                                   // 22
    FFResult Resize(FFInstanceID instance, const FFGLViewportStruct& viewport);   // 23
    FFUInt32 GetInputStatus(FFInstanceID instance, FFUInt32 input);               // 16
    // The display text (at most 16 bytes, not always zero-terminated); nullopt for FF_FAIL.
    std::optional<std::string> GetParameterDisplay(FFInstanceID instance, FFUInt32 index);  // 7
    FFResult SetParameterFloat(FFInstanceID instance, FFUInt32 index, float value);         // 8
    FFResult SetParameterText(FFInstanceID instance, FFUInt32 index, const char* text);     // 8
    FFMixed GetParameter(FFInstanceID instance, FFUInt32 index);                            // 9
    FFResult SetParameterElementValue(FFInstanceID instance, FFUInt32 index, FFUInt32 element, float value);  // 37
    FFResult SetBeatInfo(FFInstanceID instance, float bpm, float barPhase);                 // 38
    FFResult SetHostInfo(FFInstanceID instance, const char* name, const char* version);     // 39
    FFResult SetSampleRate(FFInstanceID instance, FFUInt32 rate);                           // 40
    FFResult GetParameterEvents(FFInstanceID instance, GetParamEventsStruct* events);       // 46
    FFResult GetParameterDisplayName(FFInstanceID instance, FFUInt32 index, FFUInt32 capacity,
                                     std::string* text);                                    // 51

private:
    using PlugMainFunction = FFMixed (*)(FFUInt32, FFMixed, FFInstanceID);
    using SetLogCallbackFunction = void (*)(FFLogCallback);

    FFResult CallResult(FFUInt32 code, FFMixed input, FFInstanceID instance);
    FFResult CopyText(FFUInt32 code, FFInstanceID instance, FFUInt32 index, FFUInt32 capacity, std::string* text);

    void* handle = nullptr;
    PlugMainFunction plugMain = nullptr;
    SetLogCallbackFunction setLogCallback = nullptr;
    std::string path;
    std::string error;
    StateLeakHandler onStateLeak;
};

}  // namespace hostkit
