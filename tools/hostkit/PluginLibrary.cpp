/*
 * Loads an FFGL plug-in library and exposes its plugMain entry as one typed method per function
 * code. Platform helpers open the file (LoadLibraryW on Windows, dlopen elsewhere) and find
 * plugMain and the optional SetLogCallback. The FFMixed helpers pack integers, float bits and
 * pointers into plugMain's single argument and read answers back. Each wrapper goes through Call,
 * which, once a state-leak handler is set, reports OpenGL errors pending before the call, state
 * the call changed and errors it left. Load must succeed first: without plugMain every call
 * answers FF_FAIL.
 */
#include "tools/hostkit/PluginLibrary.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/hostkit/GLStateSnapshot.h"

namespace hostkit {

namespace {

#if defined(_WIN32)

// Two passes: the first asks for the length in UTF-16 units and the second converts. A count of 0,
// from an empty or unconvertible path, yields an empty string.
std::wstring WidePath(const std::string& utf8) {
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], count);
    return wide;
}

// Either slash marks a folder on Windows. A path with neither skips the existence check in Load
// and is left to the loader's search.
bool NamesAFolder(const std::string& path) { return path.find_first_of("/\\") != std::string::npos; }

// Any attributes count, so a folder of that name also passes.
bool FileExists(const std::string& path) {
    return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The system allocates the text, which LocalFree releases. Trailing newlines, carriage returns and
// spaces are trimmed, giving "error <code> <message>", or just "error <code>" when the system has
// no text.
std::string SystemErrorText(DWORD code) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string();
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : " " + message);
}

// LoadLibrary with the system's error dialogs off: a headless host must not wait on one.
void* OpenLibrary(const std::string& path, std::string* reason) {
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(WidePath(path).c_str());
    // The code is read straight after LoadLibraryW, before SetErrorMode, so it is the load's own
    // error.
    const DWORD code = GetLastError();
    SetErrorMode(previousMode);
    if (!module)
        *reason = SystemErrorText(code);
    return module;
}

void* FindSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void CloseLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

#else

bool NamesAFolder(const std::string& path) { return path.find('/') != std::string::npos; }

// Any existing path, a folder included, passes.
bool FileExists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

void* OpenLibrary(const std::string& path, std::string* reason) {
    // Clearing dlerror first makes the text read after a failure this dlopen's own. RTLD_NOW
    // resolves every symbol at load, so a missing dependency fails here rather than during a later
    // call. RTLD_LOCAL keeps the plug-in's symbols out of lookups made for other libraries.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        *reason = text ? text : "unknown reason";
    }
    return handle;
}

void* FindSymbol(void* handle, const char* name) { return dlsym(handle, name); }

void CloseLibrary(void* handle) { dlclose(handle); }

#endif

}  // namespace

// PointerValue is zeroed first, so on a 64-bit build the upper half is zero and MixedBits of the
// result equals the integer; MixedFromUInt(FF_FAIL) thus passes IsFail.
FFMixed MixedFromUInt(FFUInt32 value) {
    FFMixed mixed;
    mixed.PointerValue = nullptr;
    mixed.UIntValue = value;
    return mixed;
}

// The float's bit pattern travels as an integer, e.g. 1.0f as 0x3F800000.
FFMixed MixedFromFloat(float value) {
    FFUInt32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return MixedFromUInt(bits);
}

FFMixed MixedFromPointer(const void* pointer) {
    FFMixed mixed;
    mixed.PointerValue = const_cast<void*>(pointer);
    return mixed;
}

// The union's raw bytes as one 64-bit number, so integer and pointer answers are compared the same
// way.
FFUInt64 MixedBits(FFMixed value) {
    FFUInt64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The low 32 bits of that number, read back as float bits.
float FloatFromMixed(FFMixed value) {
    const FFUInt32 low = static_cast<FFUInt32>(MixedBits(value));
    float result = 0.0f;
    std::memcpy(&result, &low, sizeof result);
    return result;
}

// A pointer answer counts as failure only when its whole bit pattern equals FF_FAIL.
bool IsFail(FFMixed value) { return MixedBits(value) == FF_FAIL; }

// The text stays the plug-in's; an FF_FAIL answer becomes nullptr.
const char* TextFromMixed(FFMixed value) {
    return IsFail(value) ? nullptr : static_cast<const char*>(value.PointerValue);
}

// Used only for readable reports; codes not listed give "unknown code".
const char* FunctionCodeName(FFUInt32 code) {
    switch (code) {
    case FF_GET_INFO: return "FF_GET_INFO";
    case FF_DEINITIALISE: return "FF_DEINITIALISE";
    case FF_GET_NUM_PARAMETERS: return "FF_GET_NUM_PARAMETERS";
    case FF_GET_PARAMETER_NAME: return "FF_GET_PARAMETER_NAME";
    case FF_GET_PARAMETER_DEFAULT: return "FF_GET_PARAMETER_DEFAULT";
    case FF_GET_PARAMETER_DISPLAY: return "FF_GET_PARAMETER_DISPLAY";
    case FF_SET_PARAMETER: return "FF_SET_PARAMETER";
    case FF_GET_PARAMETER: return "FF_GET_PARAMETER";
    case FF_GET_PLUGIN_CAPS: return "FF_GET_PLUGIN_CAPS";
    case FF_GET_EXTENDED_INFO: return "FF_GET_EXTENDED_INFO";
    case FF_GET_PARAMETER_TYPE: return "FF_GET_PARAMETER_TYPE";
    case FF_GET_INPUT_STATUS: return "FF_GET_INPUT_STATUS";
    case FF_PROCESS_OPENGL: return "FF_PROCESS_OPENGL";
    case FF_INSTANTIATE_GL: return "FF_INSTANTIATE_GL";
    case FF_DEINSTANTIATE_GL: return "FF_DEINSTANTIATE_GL";
    case FF_SET_TIME: return "FF_SET_TIME";
    case FF_CONNECT: return "FF_CONNECT";
    case FF_DISCONNECT: return "FF_DISCONNECT";
    case FF_RESIZE: return "FF_RESIZE";
    case FF_GET_NUM_PARAMETER_ELEMENTS: return "FF_GET_NUM_PARAMETER_ELEMENTS";
    case FF_GET_PARAMETER_USAGE: return "FF_GET_PARAMETER_USAGE";
    case FF_GET_PLUGIN_SHORT_NAME: return "FF_GET_PLUGIN_SHORT_NAME";
    case FF_INITIALISE_V2: return "FF_INITIALISE_V2";
    case FF_GET_PARAMETER_ELEMENT_NAME: return "FF_GET_PARAMETER_ELEMENT_NAME";
    case FF_GET_PARAMETER_ELEMENT_DEFAULT: return "FF_GET_PARAMETER_ELEMENT_DEFAULT";
    case FF_SET_PARAMETER_ELEMENT_VALUE: return "FF_SET_PARAMETER_ELEMENT_VALUE";
    case FF_SET_BEATINFO: return "FF_SET_BEATINFO";
    case FF_SET_HOSTINFO: return "FF_SET_HOSTINFO";
    case FF_SET_SAMPLERATE: return "FF_SET_SAMPLERATE";
    case FF_GET_RANGE: return "FF_GET_RANGE";
    case FF_GET_THUMBNAIL: return "FF_GET_THUMBNAIL";
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS: return "FF_GET_NUM_FILE_PARAMETER_EXTENSIONS";
    case FF_GET_FILE_PARAMETER_EXTENSION: return "FF_GET_FILE_PARAMETER_EXTENSION";
    case FF_GET_PARAMETER_VISIBILITY: return "FF_GET_PARAMETER_VISIBILITY";
    case FF_GET_PARAMETER_EVENTS: return "FF_GET_PARAMETER_EVENTS";
    case FF_GET_NUM_ELEMENT_SEPARATORS: return "FF_GET_NUM_ELEMENT_SEPARATORS";
    case FF_GET_SEPARATOR_ELEMENT_INDEX: return "FF_GET_SEPARATOR_ELEMENT_INDEX";
    case FF_ENABLE_PLUGIN_CAP: return "FF_ENABLE_PLUGIN_CAP";
    case FF_GET_PARAMETER_GROUP: return "FF_GET_PARAMETER_GROUP";
    case FF_GET_PARAMETER_DISPLAY_NAME: return "FF_GET_PARAMETER_DISPLAY_NAME";
    default: return "unknown code";
    }
}

PluginLibrary::~PluginLibrary() { Unload(); }

// Any library loaded before is unloaded first, and path is kept even when loading fails. A library
// without plugMain is unloaded again, while a missing SetLogCallback only leaves setLogCallback
// null.
bool PluginLibrary::Load(const std::string& libraryPath) {
    Unload();
    path = libraryPath;
    // A name without a folder is looked up by the dynamic loader's search rules.
    if (NamesAFolder(libraryPath) && !FileExists(libraryPath)) {
        error = "plug-in file not found: " + libraryPath;
        return false;
    }
    std::string reason;
    handle = OpenLibrary(libraryPath, &reason);
    if (!handle) {
        error = "cannot load " + libraryPath + ": " + reason;
        return false;
    }
    plugMain = reinterpret_cast<PlugMainFunction>(FindSymbol(handle, "plugMain"));
    if (!plugMain) {
        error = libraryPath + " is not an FFGL plug-in: it exports no plugMain";
        Unload();
        return false;
    }
    setLogCallback = reinterpret_cast<SetLogCallbackFunction>(FindSymbol(handle, "SetLogCallback"));
    error.clear();
    return true;
}

// The function pointers are cleared before the close, so none points into unloaded code.
void PluginLibrary::Unload() {
    plugMain = nullptr;
    setLogCallback = nullptr;
    if (handle) {
        CloseLibrary(handle);
        handle = nullptr;
    }
}

// Does nothing when the plug-in exports no SetLogCallback.
void PluginLibrary::SetLogCallback(FFLogCallback callback) {
    if (setLogCallback)
        setLogCallback(callback);
}

// Without a handler, the call goes straight to plugMain with no OpenGL queries or error draining
// around it.
FFMixed PluginLibrary::Call(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    if (!plugMain)
        return MixedFromUInt(FF_FAIL);
    if (!onStateLeak)
        return plugMain(code, input, instance);

    const std::string callName =
        "plugMain code " + std::to_string(code) + " (" + FunctionCodeName(code) + ")";
    // Pending errors are taken before the call, so errors read afterwards belong to the plug-in
    // alone. Reports come in this order: host errors, state changes, plug-in errors. A state
    // report reads like "plugMain code <n> (FF_PROCESS_OPENGL) changed the host's OpenGL state:
    // ...".
    const std::string hostErrors = TakeGLErrors();
    if (!hostErrors.empty())
        onStateLeak("OpenGL error left by the host before " + callName + ": " + hostErrors);
    const GLStateSnapshot before = GLStateSnapshot::Capture();
    const FFMixed answer = plugMain(code, input, instance);
    const GLStateSnapshot after = GLStateSnapshot::Capture();
    const std::string changes = DescribeStateDifferences(before, after);
    if (!changes.empty())
        onStateLeak(callName + " changed the host's OpenGL state: " + changes);
    const std::string pluginErrors = TakeGLErrors();
    if (!pluginErrors.empty())
        onStateLeak(callName + " left OpenGL errors: " + pluginErrors);
    return answer;
}

// The answer's raw bits are cast to FFResult, so FF_SUCCESS and FF_FAIL come through unchanged and
// counts or flags arrive as plain numbers.
FFResult PluginLibrary::CallResult(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    return static_cast<FFResult>(MixedBits(Call(code, input, instance)));
}

// The struct stays the plug-in's; nullptr when it answers FF_FAIL.
const PluginInfoStruct* PluginLibrary::GetInfo() {
    const FFMixed answer = Call(FF_GET_INFO, MixedFromUInt(0), nullptr);
    return static_cast<const PluginInfoStruct*>(IsFail(answer) ? nullptr : answer.PointerValue);
}

const PluginExtendedInfoStruct* PluginLibrary::GetExtendedInfo() {
    const FFMixed answer = Call(FF_GET_EXTENDED_INFO, MixedFromUInt(0), nullptr);
    return static_cast<const PluginExtendedInfoStruct*>(IsFail(answer) ? nullptr : answer.PointerValue);
}

FFResult PluginLibrary::Initialise() { return CallResult(FF_INITIALISE_V2, MixedFromUInt(0), nullptr); }

FFResult PluginLibrary::Deinitialise() { return CallResult(FF_DEINITIALISE, MixedFromUInt(0), nullptr); }

FFUInt32 PluginLibrary::GetNumParameters() { return CallResult(FF_GET_NUM_PARAMETERS, MixedFromUInt(0), nullptr); }

const char* PluginLibrary::GetParameterName(FFUInt32 index) {
    return TextFromMixed(Call(FF_GET_PARAMETER_NAME, MixedFromUInt(index), nullptr));
}

// GetNumParameters is asked again on each pass of the loop. Parameters without a name are left
// out, and a name used twice keeps the later index, so "Speed" at 0 and 2 maps to 2.
std::map<std::string, FFUInt32> PluginLibrary::ParameterNumbers() {
    std::map<std::string, FFUInt32> numbers;
    for (FFUInt32 i = 0; i < GetNumParameters(); ++i)
        if (const char* name = GetParameterName(i))
            numbers[name] = i;
    return numbers;
}

FFMixed PluginLibrary::GetParameterDefault(FFUInt32 index) {
    return Call(FF_GET_PARAMETER_DEFAULT, MixedFromUInt(index), nullptr);
}

FFUInt32 PluginLibrary::GetPluginCaps(FFUInt32 capability) {
    return CallResult(FF_GET_PLUGIN_CAPS, MixedFromUInt(capability), nullptr);
}

FFUInt32 PluginLibrary::GetParameterType(FFUInt32 index) {
    return CallResult(FF_GET_PARAMETER_TYPE, MixedFromUInt(index), nullptr);
}

FFUInt32 PluginLibrary::GetParameterUsage(FFUInt32 index) {
    return CallResult(FF_GET_PARAMETER_USAGE, MixedFromUInt(index), nullptr);
}

const char* PluginLibrary::GetShortName() {
    return TextFromMixed(Call(FF_GET_PLUGIN_SHORT_NAME, MixedFromUInt(0), nullptr));
}

// range starts at 0, 0 and is copied out whatever the result, so a failing plug-in yields 0 and 0
// unless it wrote the struct; both pointers must be valid.
FFResult PluginLibrary::GetRange(FFUInt32 index, float* minimum, float* maximum) {
    GetRangeStruct range{index, 0.0f, 0.0f};
    const FFResult result = CallResult(FF_GET_RANGE, MixedFromPointer(&range), nullptr);
    *minimum = range.min;
    *maximum = range.max;
    return result;
}

FFResult PluginLibrary::GetThumbnail(GetThumbnailStruct* thumbnail) {
    return CallResult(FF_GET_THUMBNAIL, MixedFromPointer(thumbnail), nullptr);
}

FFUInt32 PluginLibrary::GetNumFileParameterExtensions(FFUInt32 index) {
    return CallResult(FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, MixedFromUInt(index), nullptr);
}

const char* PluginLibrary::GetFileParameterExtension(FFUInt32 index, FFUInt32 extension) {
    GetParameterElementStruct query{index, extension};
    return TextFromMixed(Call(FF_GET_FILE_PARAMETER_EXTENSION, MixedFromPointer(&query), nullptr));
}

FFUInt32 PluginLibrary::GetNumElementSeparators(FFUInt32 index) {
    return CallResult(FF_GET_NUM_ELEMENT_SEPARATORS, MixedFromUInt(index), nullptr);
}

FFUInt32 PluginLibrary::GetSeparatorElementIndex(FFUInt32 index, FFUInt32 separator) {
    GetParameterElementStruct query{index, separator};
    return CallResult(FF_GET_SEPARATOR_ELEMENT_INDEX, MixedFromPointer(&query), nullptr);
}

FFResult PluginLibrary::EnablePluginCap(FFUInt32 capability) {
    return CallResult(FF_ENABLE_PLUGIN_CAP, MixedFromUInt(capability), nullptr);
}

FFResult PluginLibrary::CopyText(FFUInt32 code, FFInstanceID instance, FFUInt32 index, FFUInt32 capacity,
                                 std::string* text) {
    // The host hands over a cleared buffer; the plug-in need not terminate the text.
    std::vector<char> buffer(std::max<FFUInt32>(capacity, 1), '\0');
    // A capacity of 0 still gets one byte so data() points into a buffer, while the plug-in is
    // told 0. strnlen stops at capacity, so a text without a terminator is cut there.
    GetStringStruct query{index, buffer.data(), capacity};
    const FFResult result = CallResult(code, MixedFromPointer(&query), instance);
    text->assign(buffer.data(), strnlen(buffer.data(), capacity));
    return result;
}

FFResult PluginLibrary::GetParameterGroup(FFUInt32 index, FFUInt32 capacity, std::string* text) {
    return CopyText(FF_GET_PARAMETER_GROUP, nullptr, index, capacity, text);
}

FFUInt32 PluginLibrary::GetNumParameterElements(FFInstanceID instance, FFUInt32 index) {
    return CallResult(FF_GET_NUM_PARAMETER_ELEMENTS, MixedFromUInt(index), instance);
}

const char* PluginLibrary::GetParameterElementName(FFInstanceID instance, FFUInt32 index, FFUInt32 element) {
    GetParameterElementStruct query{index, element};
    return TextFromMixed(Call(FF_GET_PARAMETER_ELEMENT_NAME, MixedFromPointer(&query), instance));
}

FFMixed PluginLibrary::GetParameterElementDefault(FFInstanceID instance, FFUInt32 index, FFUInt32 element) {
    GetParameterElementStruct query{index, element};
    return Call(FF_GET_PARAMETER_ELEMENT_DEFAULT, MixedFromPointer(&query), instance);
}

FFUInt32 PluginLibrary::GetParameterVisibility(FFInstanceID instance, FFUInt32 index) {
    return CallResult(FF_GET_PARAMETER_VISIBILITY, MixedFromUInt(index), instance);
}

// The viewport goes by address. The answer pointer is the instance ID, and an FF_FAIL answer
// becomes nullptr.
FFInstanceID PluginLibrary::Instantiate(const FFGLViewportStruct& viewport) {
    const FFMixed answer = Call(FF_INSTANTIATE_GL, MixedFromPointer(&viewport), nullptr);
    return IsFail(answer) ? nullptr : answer.PointerValue;
}

FFResult PluginLibrary::Deinstantiate(FFInstanceID instance) {
    return CallResult(FF_DEINSTANTIATE_GL, MixedFromUInt(0), instance);
}

FFResult PluginLibrary::ProcessOpenGL(FFInstanceID instance, const ProcessOpenGLStruct& frame) {
    return CallResult(FF_PROCESS_OPENGL, MixedFromPointer(&frame), instance);
}

// The double goes by address rather than inside the FFMixed value.
FFResult PluginLibrary::SetTime(FFInstanceID instance, double seconds) {
    return CallResult(FF_SET_TIME, MixedFromPointer(&seconds), instance);
}

FFResult PluginLibrary::Connect(FFInstanceID instance) { return CallResult(FF_CONNECT, MixedFromUInt(0), instance); }

FFResult PluginLibrary::Disconnect(FFInstanceID instance) {
    return CallResult(FF_DISCONNECT, MixedFromUInt(0), instance);
}

FFResult PluginLibrary::Resize(FFInstanceID instance, const FFGLViewportStruct& viewport) {
    return CallResult(FF_RESIZE, MixedFromPointer(&viewport), instance);
}

FFUInt32 PluginLibrary::GetInputStatus(FFInstanceID instance, FFUInt32 input) {
    return CallResult(FF_GET_INPUT_STATUS, MixedFromUInt(input), instance);
}

// At most 16 characters are kept: strnlen stops at 16, so a longer or unterminated display text is
// cut, e.g. "0.333333333333333333" keeps its first 16 characters.
std::optional<std::string> PluginLibrary::GetParameterDisplay(FFInstanceID instance, FFUInt32 index) {
    const char* text = TextFromMixed(Call(FF_GET_PARAMETER_DISPLAY, MixedFromUInt(index), instance));
    if (!text)
        return std::nullopt;
    return std::string(text, strnlen(text, 16));
}

// The value travels as its float bits inside SetParameterStruct.
FFResult PluginLibrary::SetParameterFloat(FFInstanceID instance, FFUInt32 index, float value) {
    SetParameterStruct parameter{index, MixedFromFloat(value)};
    return CallResult(FF_SET_PARAMETER, MixedFromPointer(&parameter), instance);
}

// The same code as SetParameterFloat, with the text's pointer in place of float bits.
FFResult PluginLibrary::SetParameterText(FFInstanceID instance, FFUInt32 index, const char* text) {
    SetParameterStruct parameter{index, MixedFromPointer(text)};
    return CallResult(FF_SET_PARAMETER, MixedFromPointer(&parameter), instance);
}

FFMixed PluginLibrary::GetParameter(FFInstanceID instance, FFUInt32 index) {
    return Call(FF_GET_PARAMETER, MixedFromUInt(index), instance);
}

FFResult PluginLibrary::SetParameterElementValue(FFInstanceID instance, FFUInt32 index, FFUInt32 element,
                                                 float value) {
    SetParameterElementValueStruct parameter{index, element, MixedFromFloat(value)};
    return CallResult(FF_SET_PARAMETER_ELEMENT_VALUE, MixedFromPointer(&parameter), instance);
}

// The struct lives on this call's stack, so its address is valid only until the call returns.
FFResult PluginLibrary::SetBeatInfo(FFInstanceID instance, float bpm, float barPhase) {
    SetBeatinfoStruct beat{bpm, barPhase};
    return CallResult(FF_SET_BEATINFO, MixedFromPointer(&beat), instance);
}

FFResult PluginLibrary::SetHostInfo(FFInstanceID instance, const char* name, const char* version) {
    SetHostinfoStruct host{name, version};
    return CallResult(FF_SET_HOSTINFO, MixedFromPointer(&host), instance);
}

FFResult PluginLibrary::SetSampleRate(FFInstanceID instance, FFUInt32 rate) {
    return CallResult(FF_SET_SAMPLERATE, MixedFromUInt(rate), instance);
}

FFResult PluginLibrary::GetParameterEvents(FFInstanceID instance, GetParamEventsStruct* events) {
    return CallResult(FF_GET_PARAMETER_EVENTS, MixedFromPointer(events), instance);
}

FFResult PluginLibrary::GetParameterDisplayName(FFInstanceID instance, FFUInt32 index, FFUInt32 capacity,
                                                std::string* text) {
    return CopyText(FF_GET_PARAMETER_DISPLAY_NAME, instance, index, capacity, text);
}

}  // namespace hostkit
