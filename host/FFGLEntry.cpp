// The exported entry point: answers every FFGL function code, holds the prototype instance
// that answers parameter questions, and runs the instance life cycle. The OpenGL side of an
// instance (loading the entry points, leaving the host's state as it was) is the instance's
// own: this layer knows no OpenGL.
#include <cstring>
#include <exception>
#include <memory>

#include "host/FFGLEntry.h"
#include "host/FFGLPlugin.h"
#include "host/FFGLPluginInfo.h"

namespace {

// Process-wide and unguarded: hosts call the entry point from one thread at a time.
CFFGLPlugin* prototype = nullptr;
FFLogCallback hostLogCallback = nullptr;

// Numeric answers (result codes, counts, types, float bits) are built here, so the host reads a
// 64-bit value whose other half is zero.
FFMixed Number(FFUInt32 value) {
    FFMixed result;
    result.PointerValue = nullptr;  // clears the upper 32 bits
    result.UIntValue = value;
    return result;
}

FFMixed Pointer(const void* pointer) {
    FFMixed result;
    result.PointerValue = const_cast<void*>(pointer);
    return result;
}

// Sends a float to the host as its raw bit pattern in the 32-bit member; memcpy copies the bits
// without the aliasing problems of a pointer cast. For example, 1.0f goes out as 0x3F800000.
FFMixed FloatBits(float value) {
    FFUInt32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Number(bits);
}

// The inverse of FloatBits: only the 32-bit member is read, so whatever the host left in the other
// half of the union is ignored.
float FloatFrom(FFMixed value) {
    float result;
    std::memcpy(&result, &value.UIntValue, sizeof result);
    return result;
}

// These answers are built once at load. kNull is the failure answer for codes that return a
// string, and kFail is the failure answer for codes that return a number.
const FFMixed kFail = Number(FF_FAIL);
const FFMixed kSuccess = Number(FF_SUCCESS);
const FFMixed kNull = Pointer(nullptr);

// Runs DeInitGL at the end of a block unless told otherwise; an exception from it is
// swallowed there, since one is already on its way or the instance is being given up anyway.
struct GLReleaseOnExit {
    // The owner sets this to null once InitGL has succeeded, which turns the release off.
    CFFGLPlugin* instance;
    ~GLReleaseOnExit() {
        if (!instance)
            return;
        try {
            instance->DeInitGL();
        } catch (...) {
        }
    }
};

FFMixed Result(FFResult result) { return Number(result); }

// Text and file parameters carry strings, and every other type is handled as a float. This choice
// decides how defaults are applied and how codes 6, 8 and 9 move values.
bool IsTextType(FFUInt32 type) { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }

// Creates the prototype once, through the record's factory. It fails without a registered record
// (checked even when a prototype exists), when the factory reports FF_FAIL, or when the factory
// reports success but leaves the pointer null.
FFResult Initialise() {
    CFFGLPluginRecord* record = CFFGLPluginRecord::Get();
    if (!record)
        return FF_FAIL;
    // The prototype already exists. Repeated FF_INITIALISE_V2 calls and every Prototype() call
    // after the first end here.
    if (prototype)
        return FF_SUCCESS;
    if (record->CreateInstance(&prototype) == FF_FAIL)
        return FF_FAIL;
    return prototype ? FF_SUCCESS : FF_FAIL;
}

// The prototype, created on first need; null when it cannot be.
CFFGLPlugin* Prototype() { return Initialise() == FF_SUCCESS ? prototype : nullptr; }

// The instance's own store when an instance is given, the prototype's otherwise.
const CFFGLPlugin* InstanceOrPrototype(FFInstanceID instanceID) {
    // A non-null ID is taken to be a pointer that Instantiate returned; it is cast without any
    // check.
    return instanceID ? static_cast<const CFFGLPlugin*>(instanceID) : Prototype();
}

// Descriptions that do not vary per instance (name, type, default, range, extensions, separators)
// are read from the prototype rather than from the instance.
const ParamInfo* PrototypeParam(FFUInt32 number) {
    const CFFGLPlugin* proto = Prototype();
    return proto ? proto->FindParamInfo(number) : nullptr;
}

// Builds a new instance with the prototype's factory, gives each parameter the prototype's
// default, then runs InitGL with the host's viewport. The returned pointer becomes the instance ID
// that the host passes back. Any failing step answers FF_FAIL and the instance is destroyed.
FFMixed Instantiate(const FFGLViewportStruct* viewport) {
    CFFGLPluginRecord* record = CFFGLPluginRecord::Get();
    if (!record || !viewport)
        return kFail;
    // The prototype supplies the defaults; creating it here also covers a host that instantiates
    // before sending FF_INITIALISE_V2.
    const CFFGLPlugin* proto = Prototype();
    if (!proto)
        return kFail;
    CFFGLPlugin* created = nullptr;
    if (record->CreateInstance(&created) == FF_FAIL || !created)
        return kFail;
    // Owned here until fully set up: a failure or an exception on the way deletes it.
    std::unique_ptr<CFFGLPlugin> instance(created);

    // Parameters are looked up by the numbers 0 up to the count, so registration is expected to
    // use consecutive numbers from 0. The base-class setters answer FF_FAIL, so a plug-in that
    // declares parameters must override them, or instantiation fails here.
    for (FFUInt32 number = 0; number < proto->GetNumParams(); ++number) {
        const ParamInfo* info = proto->FindParamInfo(number);
        const FFResult set = IsTextType(info->type)
                                 ? instance->SetTextParameter(number, info->defaultText.c_str())
                                 : instance->SetFloatParameter(number, info->defaultValue);
        if (set == FF_FAIL)
            return kFail;
    }
    {
        // Whatever InitGL made before it failed or threw is released (programs give back their
        // cache entries, pooled targets their shares) before the instance goes.
        GLReleaseOnExit release{instance.get()};
        // On failure the guard, which lives in this inner block, is destroyed first and calls
        // DeInitGL. The unique_ptr in the outer scope then deletes the instance.
        if (instance->InitGL(viewport) != FF_SUCCESS)
            return kFail;
        // On success the guard is disarmed, so the OpenGL resources stay with the live instance.
        release.instance = nullptr;
    }
    // Ownership passes to the host here and comes back only through FF_DEINSTANTIATE_GL.
    return Pointer(instance.release());
}

// A still-connected instance is disconnected before its OpenGL side is released, and then it is
// deleted. The results of Disconnect and DeInitGL are not checked. If one of them throws, plugMain
// answers FF_FAIL, but the unique_ptr still deletes the instance. Either way the ID is dangling
// afterwards.
FFMixed DeInstantiate(CFFGLPlugin* instanceID) {
    // Deleted however de-initialisation ends.
    std::unique_ptr<CFFGLPlugin> instance(instanceID);
    if (instance->IsConnected()) {
        instance->Disconnect();
        instance->SetConnected(false);
    }
    instance->DeInitGL();
    return kSuccess;
}

// Yes/no capabilities answer 1 or 0, and the input limits answer a count. An unknown capability
// answers 0, meaning not supported; only a missing prototype gives FF_FAIL.
FFMixed PluginCaps(FFUInt32 capability) {
    const CFFGLPlugin* proto = Prototype();
    if (!proto)
        return kFail;
    switch (capability) {
    case FF_CAP_SET_TIME:
        return Number(proto->IsTimeSupported() ? 1 : 0);
    case FF_CAP_MINIMUM_INPUT_FRAMES:
        // Negative counts set through SetMinInputs or SetMaxInputs are reported as 0 rather than
        // wrapping: -1 would otherwise go out as 4294967295.
        return Number(proto->GetMinInputs() < 0 ? 0 : static_cast<FFUInt32>(proto->GetMinInputs()));
    case FF_CAP_MAXIMUM_INPUT_FRAMES:
        return Number(proto->GetMaxInputs() < 0 ? 0 : static_cast<FFUInt32>(proto->GetMaxInputs()));
    case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
        return Number(proto->IsTopLeftTextureOrientationSupported() ? 1 : 0);
    default:
        return Number(0);
    }
}

// This is a two-call protocol. With a null array it only counts entries that have pending flags.
// With an array it writes up to numEvents entries in list order, clears the flags of those written
// and stores the number written. For example, with three pending and a capacity of 2, the first
// two are reported and cleared, and the third stays pending for the next call.
FFMixed ParameterEvents(CFFGLPlugin* instance, GetParamEventsStruct* request) {
    // Both call forms poll first, so flags the instance raises now are counted and reported in the
    // same call.
    instance->PollParamEvents();
    std::vector<ParamInfo>& infos = instance->GetParamInfos();
    if (!request->events) {
        FFUInt32 pending = 0;
        for (const ParamInfo& info : infos)
            pending += info.pendingEventFlags != 0 ? 1 : 0;
        request->numEvents = pending;
        return kSuccess;
    }
    FFUInt32 written = 0;
    for (ParamInfo& info : infos) {
        if (written >= request->numEvents)
            break;
        if (info.pendingEventFlags == 0)
            continue;
        request->events[written].ParameterNumber = info.number;
        request->events[written].eventFlags = info.pendingEventFlags;
        info.pendingEventFlags = 0;
        ++written;
    }
    request->numEvents = written;
    return kSuccess;
}

// Copies at most the buffer's capacity, with no terminating zero: the host supplies a cleared buffer.
FFMixed CopyParamText(const CFFGLPlugin* store, const GetStringStruct* request, bool group) {
    // A null store, struct or buffer, or a capacity of zero, fails. An unknown parameter number
    // still answers success and leaves the buffer untouched.
    if (!store || !request || !request->buffer || request->maxToWrite == 0)
        return kFail;
    if (const ParamInfo* info = store->FindParamInfo(request->parameterNumber)) {
        const std::string& text = group ? info->group : info->displayName;
        // For example, a 10-character text with maxToWrite 4 copies 4 bytes. With maxToWrite 16 it
        // copies 10, and the host's zeros end the string.
        const std::size_t count = text.size() < request->maxToWrite ? text.size() : request->maxToWrite;
        std::memcpy(request->buffer, text.data(), count);
    }
    return kSuccess;
}

// Three stages. The first switch answers codes that need no instance (library info, life cycle,
// parameter descriptions, instantiation). The second rejects any other code that is unknown or
// comes without an instance ID. The third forwards the remaining codes to the instance.
FFMixed Dispatch(FFUInt32 code, FFMixed input, FFInstanceID instanceID) {
    auto* instance = static_cast<CFFGLPlugin*>(instanceID);
    CFFGLPluginRecord* record = CFFGLPluginRecord::Get();

    switch (code) {
    case FF_GET_INFO:
        // The record's structures are returned by address and live as long as the static record.
        return record ? Pointer(record->GetInfo()) : kFail;
    case FF_GET_EXTENDED_INFO:
        return record ? Pointer(record->GetExtendedInfo()) : kFail;
    case FF_INITIALISE_V2:
        return Result(Initialise());
    case FF_DEINITIALISE:
        if (!record)
            return kFail;
        // Only the prototype is destroyed; instances the host still holds are untouched. A later
        // query recreates the prototype on demand.
        delete prototype;
        prototype = nullptr;
        return kSuccess;

    case FF_GET_NUM_PARAMETERS: {
        const CFFGLPlugin* proto = Prototype();
        return proto ? Number(proto->GetNumParams()) : kFail;
    }
    case FF_GET_PARAMETER_NAME: {
        const ParamInfo* info = PrototypeParam(input.UIntValue);
        // A string answer, so failure is the null pointer rather than FF_FAIL.
        return info ? Pointer(info->name.c_str()) : kNull;
    }
    case FF_GET_PARAMETER_DEFAULT: {
        const ParamInfo* info = PrototypeParam(input.UIntValue);
        if (!info)
            return kFail;
        // A text default is returned as a pointer into the prototype's own string, and a float
        // default is returned as its bits.
        return IsTextType(info->type) ? Pointer(info->defaultText.c_str()) : FloatBits(info->defaultValue);
    }
    case FF_GET_PARAMETER_TYPE: {
        const ParamInfo* info = PrototypeParam(input.UIntValue);
        return info ? Number(info->type) : kFail;
    }
    case FF_GET_PARAMETER_USAGE: {
        const ParamInfo* info = PrototypeParam(input.UIntValue);
        return info ? Number(info->usage) : kFail;
    }
    case FF_GET_PLUGIN_CAPS:
        return PluginCaps(input.UIntValue);
    case FF_GET_PLUGIN_SHORT_NAME: {
        CFFGLPlugin* proto = Prototype();
        return proto ? Pointer(proto->GetShortName()) : kNull;
    }
    case FF_GET_RANGE: {
        auto* range = static_cast<GetRangeStruct*>(input.PointerValue);
        if (!range)
            return kFail;
        const ParamInfo* info = PrototypeParam(range->parameterNumber);
        // An unknown parameter number still succeeds, with the range 0 to 1.
        range->min = info ? info->minimum : 0.0f;
        range->max = info ? info->maximum : 1.0f;
        return kSuccess;
    }
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS: {
        const ParamInfo* info = PrototypeParam(input.UIntValue);
        // An unknown parameter answers a count of 0 instead of failing.
        return Number(info ? static_cast<FFUInt32>(info->fileExtensions.size()) : 0);
    }
    case FF_GET_FILE_PARAMETER_EXTENSION: {
        auto* request = static_cast<const GetParameterElementStruct*>(input.PointerValue);
        if (!request)
            return kFail;
        const ParamInfo* info = PrototypeParam(request->ParameterNumber);
        if (!info || request->ElementNumber >= info->fileExtensions.size())
            return kNull;
        return Pointer(info->fileExtensions[request->ElementNumber].c_str());
    }
    case FF_GET_NUM_ELEMENT_SEPARATORS: {
        const ParamInfo* info = PrototypeParam(input.UIntValue);
        return Number(info ? static_cast<FFUInt32>(info->separators.size()) : 0);
    }
    case FF_GET_SEPARATOR_ELEMENT_INDEX: {
        auto* request = static_cast<const GetParameterElementStruct*>(input.PointerValue);
        // The request is dereferenced only when info is non-null, and info can only be non-null
        // when the request is non-null.
        const ParamInfo* info = request ? PrototypeParam(request->ParameterNumber) : nullptr;
        if (!info || request->ElementNumber >= info->separators.size())
            return kFail;
        return Number(info->separators[request->ElementNumber]);
    }
    case FF_GET_PARAMETER_GROUP:
        // Group text comes from the prototype even when an instance ID is passed, unlike the
        // display name of code 51, which comes from the instance.
        return CopyParamText(Prototype(), static_cast<const GetStringStruct*>(input.PointerValue), true);

    case FF_GET_NUM_PARAMETER_ELEMENTS: {
        // Elements and visibility can differ per instance. These codes read the named instance and
        // fall back to the prototype for queries made before instantiation.
        const CFFGLPlugin* store = InstanceOrPrototype(instanceID);
        const ParamInfo* info = store ? store->FindParamInfo(input.UIntValue) : nullptr;
        return info ? Number(static_cast<FFUInt32>(info->elements.size())) : kFail;
    }
    case FF_GET_PARAMETER_ELEMENT_NAME:
    case FF_GET_PARAMETER_ELEMENT_DEFAULT: {
        const bool name = code == FF_GET_PARAMETER_ELEMENT_NAME;
        auto* request = static_cast<const GetParameterElementStruct*>(input.PointerValue);
        if (!request)
            return kFail;
        const CFFGLPlugin* store = InstanceOrPrototype(instanceID);
        const ParamInfo* info = store ? store->FindParamInfo(request->ParameterNumber) : nullptr;
        if (!info || request->ElementNumber >= info->elements.size())
            return name ? kNull : kFail;
        const ParamElement& element = info->elements[request->ElementNumber];
        return name ? Pointer(element.label.c_str()) : FloatBits(element.value);
    }
    case FF_GET_PARAMETER_VISIBILITY: {
        const CFFGLPlugin* store = InstanceOrPrototype(instanceID);
        const ParamInfo* info = store ? store->FindParamInfo(input.UIntValue) : nullptr;
        return info ? Number(info->visible ? 1 : 0) : kFail;
    }

    case FF_INSTANTIATE_GL:
        return Instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));

    // No thumbnail is offered. The size is zeroed so that a host ignoring the result sees an empty
    // image, and the call fails.
    case FF_GET_THUMBNAIL: {
        auto* thumbnail = static_cast<GetThumbnailStruct*>(input.PointerValue);
        if (thumbnail) {
            thumbnail->width = 0;
            thumbnail->height = 0;
        }
        return kFail;
    }
    case FF_ENABLE_PLUGIN_CAP:
        return kFail;
    default:
        break;
    }

    // Everything below acts on an instance.
    switch (code) {
    // Codes listed here reach the third switch only with a non-null instance ID; any other code
    // not handled above answers FF_FAIL.
    case FF_GET_PARAMETER_DISPLAY:
    case FF_SET_PARAMETER:
    case FF_GET_PARAMETER:
    case FF_GET_INPUT_STATUS:
    case FF_PROCESS_OPENGL:
    case FF_DEINSTANTIATE_GL:
    case FF_SET_TIME:
    case FF_CONNECT:
    case FF_DISCONNECT:
    case FF_RESIZE:
    case FF_SET_PARAMETER_ELEMENT_VALUE:
    case FF_SET_BEATINFO:
    case FF_SET_HOSTINFO:
    case FF_SET_SAMPLERATE:
    case FF_GET_PARAMETER_EVENTS:
    case FF_GET_PARAMETER_DISPLAY_NAME:
        if (!instance)
            return kFail;
        break;
    default:
        return kFail;
    }

    switch (code) {
    case FF_GET_PARAMETER_DISPLAY: {
        const char* text = instance->GetParameterDisplay(input.UIntValue);
        return text ? Pointer(text) : kFail;
    }
    case FF_SET_PARAMETER: {
        auto* request = static_cast<const SetParameterStruct*>(input.PointerValue);
        if (!request)
            return kFail;
        // The type comes from the prototype, so a number unknown there is set as a float.
        const ParamInfo* info = PrototypeParam(request->ParameterNumber);
        if (info && IsTextType(info->type))
            return Result(instance->SetTextParameter(request->ParameterNumber,
                                                     static_cast<const char*>(request->NewParameterValue.PointerValue)));
        return Result(instance->SetFloatParameter(request->ParameterNumber, FloatFrom(request->NewParameterValue)));
    }
    case FF_GET_PARAMETER: {
        // A number that is not a text parameter in the prototype is read as a float; the
        // base-class answer 0.0 goes out as zero bits.
        const ParamInfo* info = PrototypeParam(input.UIntValue);
        if (info && IsTextType(info->type)) {
            const char* text = instance->GetTextParameter(input.UIntValue);
            return text ? Pointer(text) : kFail;
        }
        return FloatBits(instance->GetFloatParameter(input.UIntValue));
    }
    case FF_GET_INPUT_STATUS:
        return Result(instance->GetInputStatus(input.UIntValue));
    case FF_PROCESS_OPENGL: {
        auto* frame = static_cast<ProcessOpenGLStruct*>(input.PointerValue);
        if (!frame)
            return kFail;
        // If the host never sent FF_CONNECT, the instance connects on the first frame. The flag
        // stops later frames from connecting again.
        if (!instance->IsConnected()) {
            instance->Connect();
            instance->SetConnected(true);
        }
        return Result(instance->ProcessOpenGL(frame));
    }
    case FF_DEINSTANTIATE_GL:
        // The instance ID is invalid once this returns.
        return DeInstantiate(instance);
    case FF_SET_TIME: {
        auto* seconds = static_cast<const double*>(input.PointerValue);
        if (!seconds)
            return kFail;
        instance->SetTime(*seconds);
        return kSuccess;
    }
    case FF_CONNECT:
    case FF_DISCONNECT: {
        const bool connect = code == FF_CONNECT;
        // The connected flag changes only when the instance's Connect or Disconnect succeeds; a
        // failure code is passed to the host unchanged.
        const FFResult result = connect ? instance->Connect() : instance->Disconnect();
        if (result != FF_SUCCESS)
            return Result(result);
        instance->SetConnected(connect);
        return kSuccess;
    }
    case FF_RESIZE: {
        auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
        if (!viewport)
            return kFail;
        instance->Resize(viewport);
        return kSuccess;
    }
    case FF_SET_PARAMETER_ELEMENT_VALUE: {
        auto* request = static_cast<const SetParameterElementValueStruct*>(input.PointerValue);
        // This writes the value in the instance's own element list, which is why code 36 answers
        // from the instance when one is named.
        ParamInfo* info = request ? instance->FindParamInfo(request->ParameterNumber) : nullptr;
        if (!info || request->ElementNumber >= info->elements.size())
            return kFail;
        info->elements[request->ElementNumber].value = FloatFrom(request->NewParameterValue);
        return kSuccess;
    }
    case FF_SET_BEATINFO: {
        auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
        if (!beat)
            return kFail;
        instance->SetBeatInfo(beat->bpm, beat->barPhase);
        return kSuccess;
    }
    case FF_SET_HOSTINFO: {
        auto* host = static_cast<const SetHostinfoStruct*>(input.PointerValue);
        if (!host)
            return kFail;
        instance->SetHostInfo(host->name, host->version);
        return kSuccess;
    }
    case FF_SET_SAMPLERATE:
        // The rate arrives directly in the 32-bit member, not through a pointer.
        instance->SetSampleRate(input.UIntValue);
        return kSuccess;
    case FF_GET_PARAMETER_EVENTS: {
        auto* request = static_cast<GetParamEventsStruct*>(input.PointerValue);
        return request ? ParameterEvents(instance, request) : kFail;
    }
    case FF_GET_PARAMETER_DISPLAY_NAME:
        // Display names are per instance. SetParamDisplayName can raise the event that code 46
        // reports.
        return CopyParamText(instance, static_cast<const GetStringStruct*>(input.PointerValue), false);
    default:
        return kFail;
    }
}

}  // namespace

FX_EXPORT FFMixed plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID) {
    // No exception may cross into the host.
    try {
        return Dispatch(functionCode, inputValue, instanceID);
    } catch (...) {
        return kFail;
    }
}

FX_EXPORT void SetLogCallback(FFLogCallback callback) {
    // Stored as hosts expect; the plug-in's own messages go to the debugger output and stdout.
    hostLogCallback = callback;
}
