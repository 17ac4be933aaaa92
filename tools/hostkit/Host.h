#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/FFGLTypes.h"
#include "tools/hostkit/HostContext.h"
#include "tools/hostkit/HostFramebuffer.h"
#include "tools/hostkit/HostTexture.h"
#include "tools/hostkit/Picture.h"
#include "tools/hostkit/PluginLibrary.h"

namespace hostkit {

// The host clears its whole framebuffer to this before every frame.
constexpr Rgba kHostClearColour{24, 40, 200, 255};

// What a host has set up when it calls a plug-in: its framebuffer bound for drawing and
// reading, its viewport, a texture of its own on unit 0, unit 0 active, no program, no
// vertex array or buffer, blending, depth and scissor tests off.
void PrepareHostState(GLuint framebuffer, const FFGLViewportStruct& viewport, GLuint hostTexture);

// A headless FFGL host for one plug-in and one instance: OpenGL context, plug-in library,
// input texture, output framebuffer and the host state around every call.
// Every plugMain call is checked for OpenGL state the plug-in changed (see StateLeaks()).
//
//     Host host;
//     if (!host.Start(path) || !host.Instantiate(64, 48) || !host.ProcessFrame(picture)) fail(host.Error());
//     Picture out = host.ReadOutput();
class Host {
public:
    Host();
    ~Host() { Stop(); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Creates the context (current on this thread), loads the plug-in and hands it a log
    // function. False with a reason in Error().
    bool Start(const std::string& pluginPath);
    // The same for a host with a window: it runs in the context current on this thread (the
    // window's, entry points loaded) and draws into the window's default framebuffer, cleared
    // to `clearColour` before every frame, instead of a target of its own.
    bool StartInWindow(const std::string& pluginPath, Rgba clearColour);
    // Ends the instance, sends FF_DEINITIALISE, releases the OpenGL objects, unloads the
    // plug-in and destroys the context. Safe to call more than once.
    void Stop();
    // Makes this host's context current on this thread (a process may run several hosts, as an
    // FFGL host with two outputs runs two contexts); false when it cannot.
    bool MakeCurrent() { return context.MakeCurrent(); }

    // Creates the output target and an instance drawing into the viewport (by default the
    // whole target).
    bool Instantiate(std::uint32_t width, std::uint32_t height);
    bool Instantiate(std::uint32_t targetWidth, std::uint32_t targetHeight, const FFGLViewportStruct& viewport);
    bool Deinstantiate();
    // Ends the instance as it is, with whatever context is current and none of this host's
    // state set up: a host tearing one output down while another output's context is current.
    bool DeinstantiateFromElsewhere();
    // Re-creates the output target and tells the instance its new viewport.
    bool Resize(std::uint32_t targetWidth, std::uint32_t targetHeight, const FFGLViewportStruct& viewport);

    bool SetTime(double seconds);
    bool SetBeatInfo(float bpm, float barPhase);
    bool SetParameter(FFUInt32 index, float value);
    bool SetParameterText(FFUInt32 index, const char* text);

    // One frame: uploads the picture (premultiplied RGBA8, rows bottom-up) as the input
    // texture with the given hardware size (0: the picture's), then as ProcessTexture.
    // False with Error() when the upload fails or the plug-in answers FF_FAIL.
    bool ProcessFrame(const Picture& input, std::uint32_t hardwareWidth = 0, std::uint32_t hardwareHeight = 0);
    // The frame alone, on the input uploaded last; false with Error() when the plug-in answers FF_FAIL.
    bool ProcessInput();
    // The upload alone (Input() holds it afterwards); false with Error() when it fails.
    bool UploadInput(const Picture& input, std::uint32_t hardwareWidth = 0, std::uint32_t hardwareHeight = 0);
    // Clears the target to the clear colour (kHostClearColour without a window), sets the host state up and sends
    // FF_PROCESS_OPENGL with this one input; answers the plug-in's result.
    FFResult ProcessTexture(const FFGLTextureStruct& input);
    // The host state (see the free function) with this host's framebuffer and texture.
    void PrepareHostState();
    // Extra state the host leaves on at the end of every PrepareHostState (a careless host's
    // blending, scissor box, samplers...); an empty function sets none.
    void SetLeftoverState(std::function<void()> leave) { leftoverState = std::move(leave); }

    Picture ReadOutput() const { return output.ReadViewport(); }
    Picture ReadTarget() const { return output.ReadPixels(); }

    PluginLibrary& Library() { return library; }
    HostFramebuffer& Output() { return output; }
    const HostTexture& Input() const { return input; }
    GLuint HostTextureOnUnit0() const { return hostTexture.Handle(); }
    FFInstanceID Instance() const { return instance; }
    const std::string& Error() const { return error; }

    // Reports of OpenGL state changed or errors left by plugMain calls, in call order,
    // collected unless OnStateLeak installs a handler of the caller's (an empty one goes
    // back to collecting).
    const std::vector<std::string>& StateLeaks() const { return stateLeaks; }
    void OnStateLeak(StateLeakHandler handler);

private:
    bool Load(const std::string& pluginPath);
    bool MakeOutput(std::uint32_t targetWidth, std::uint32_t targetHeight, const FFGLViewportStruct& viewport);
    bool Fail(const std::string& reason);
    bool CheckResult(FFResult result, const char* what);

    HostContext context;
    PluginLibrary library;
    HostTexture hostTexture;
    HostTexture input;
    HostFramebuffer output;
    FFInstanceID instance = nullptr;
    std::string error;
    std::vector<std::string> stateLeaks;
    StateLeakHandler onStateLeak;
    std::function<void()> leftoverState;
    bool inWindow = false;
    Rgba clearColour = kHostClearColour;
};

}  // namespace hostkit
