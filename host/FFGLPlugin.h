// The FFGL instance interface: host-facing state and the virtual operations the entry
// point dispatches to. The quick-start classes replace the parameter and render slots.
#pragma once

#include <string>

#include "host/FFGLPluginManager.h"

class CFFGLPlugin : public CFFGLPluginManager {
public:
    explicit CFFGLPlugin(bool supportTopLeftTextureOrientation = false);
    ~CFFGLPlugin() override = default;

    // InitGL, ProcessOpenGL and DeInitGL run in the host's OpenGL context: an implementation
    // makes sure the OpenGL entry points are loaded (InitGL fails when they cannot be) and
    // leaves the host's OpenGL state as it found it. DeInitGL also follows a failed InitGL.
    virtual FFResult InitGL(const FFGLViewportStruct* viewport);
    virtual FFResult DeInitGL();
    // Null answers are reported to the host as FF_FAIL.
    virtual const char* GetParameterDisplay(FFUInt32 index);
    virtual FFResult SetFloatParameter(FFUInt32 index, float value);
    virtual FFResult SetTextParameter(FFUInt32 index, const char* value);
    virtual float GetFloatParameter(FFUInt32 index);
    virtual const char* GetTextParameter(FFUInt32 index);
    virtual FFResult ProcessOpenGL(ProcessOpenGLStruct* frame);
    virtual FFResult SetTime(double seconds);
    virtual void SetBeatInfo(float bpm, float barPhase);
    virtual void SetHostInfo(const char* name, const char* version);
    virtual void SetSampleRate(FFUInt32 rate);
    virtual void PollParamEvents();
    virtual FFResult GetInputStatus(FFUInt32 index);
    virtual const char* GetShortName();
    virtual FFResult Connect();
    virtual FFResult Disconnect();
    virtual FFResult Resize(const FFGLViewportStruct* viewport);

    bool IsTimeSupported() const { return timeSupported; }
    bool IsTopLeftTextureOrientationSupported() const { return topLeftOrientationSupported; }
    bool IsConnected() const { return connected; }
    void SetConnected(bool value) { connected = value; }

    const FFGLViewportStruct& GetViewport() const { return currentViewport; }
    double GetHostTime() const { return hostTime; }
    float GetBpm() const { return bpm; }
    float GetBarPhase() const { return barPhase; }
    const std::string& GetHostName() const { return hostName; }
    const std::string& GetHostVersion() const { return hostVersion; }
    FFUInt32 GetSampleRate() const { return sampleRate; }

protected:
    FFGLViewportStruct currentViewport{0, 0, 0, 0};
    FFUInt32 sampleRate = 0;

private:
    bool timeSupported = true;
    bool topLeftOrientationSupported;
    bool topLeftOrientationEnabled = false;
    bool connected = false;
    float bpm = 120.0f;
    float barPhase = 0.0f;
    std::string hostName;
    std::string hostVersion;
    double hostTime = 0.0;
};
