/*
 * Gives every virtual operation of the instance interface a default. The parameter and render
 * slots do nothing or answer FF_FAIL, null or 0, so a real plug-in overrides them. Time, beat,
 * host, sample-rate and viewport calls store what the host sends, where the header's getters read
 * it.
 */
#include "host/FFGLPlugin.h"

#include <cstdint>

CFFGLPlugin::CFFGLPlugin(bool supportTopLeftTextureOrientation)
    : topLeftOrientationSupported(supportTopLeftTextureOrientation) {}

FFResult CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport) {
    if (viewport)
        currentViewport = *viewport;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::DeInitGL() { return FF_SUCCESS; }
const char* CFFGLPlugin::GetParameterDisplay(FFUInt32) { return nullptr; }
FFResult CFFGLPlugin::SetFloatParameter(FFUInt32, float) { return FF_FAIL; }
FFResult CFFGLPlugin::SetTextParameter(FFUInt32, const char*) { return FF_FAIL; }
float CFFGLPlugin::GetFloatParameter(FFUInt32) { return 0.0f; }
const char* CFFGLPlugin::GetTextParameter(FFUInt32) { return nullptr; }
FFResult CFFGLPlugin::ProcessOpenGL(ProcessOpenGLStruct*) { return FF_FAIL; }

FFResult CFFGLPlugin::SetTime(double seconds) {
    hostTime = seconds;
    return FF_SUCCESS;
}

void CFFGLPlugin::SetBeatInfo(float newBpm, float newBarPhase) {
    bpm = newBpm;
    barPhase = newBarPhase;
}

void CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
    // A null text from the host is stored as an empty string, so the getters always return a valid
    // string.
    hostName = name ? name : "";
    hostVersion = version ? version : "";
}

void CFFGLPlugin::SetSampleRate(FFUInt32 rate) { sampleRate = rate; }
void CFFGLPlugin::PollParamEvents() {}

// With maxInputs 2, indexes 0 and 1 answer 1 and index 2 answers FF_FAIL. An index such as
// 3000000000 stays positive in 64 bits instead of turning negative.
FFResult CFFGLPlugin::GetInputStatus(FFUInt32 index) {
    // Compared in 64 bits: a negative maximum means no input is in use.
    return static_cast<std::int64_t>(index) < GetMaxInputs() ? 1u : FF_FAIL;
}

const char* CFFGLPlugin::GetShortName() { return nullptr; }
FFResult CFFGLPlugin::Connect() { return FF_SUCCESS; }
FFResult CFFGLPlugin::Disconnect() { return FF_SUCCESS; }

FFResult CFFGLPlugin::Resize(const FFGLViewportStruct* viewport) {
    if (viewport)
        currentViewport = *viewport;
    return FF_SUCCESS;
}
