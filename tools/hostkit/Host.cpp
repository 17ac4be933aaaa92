/*
 * Runs one plug-in under test. Start or StartInWindow loads the library, with Start first creating
 * a headless context of its own. Instantiate builds the output target and an instance, and
 * ProcessFrame uploads a picture and calls the plug-in's processing entry. Before instantiating,
 * resizing, processing and deinstantiating, PrepareHostState puts a fixed GL state in place. State
 * leaks the library reports go to onStateLeak. Each failure stores its reason in error and returns
 * false.
 */
#include "tools/hostkit/Host.h"

#include <cstdio>

namespace hostkit {

namespace {

// A null message prints as "(null)", so fprintf never receives a null %s argument.
void LogToStandardError(const char* message) {
    std::fprintf(stderr, "plug-in log: %s\n", message ? message : "(null)");
}

// Example: {0, 0, 64, 32} gives "0,0 64x32".
std::string ViewportText(const FFGLViewportStruct& viewport) {
    return std::to_string(viewport.x) + "," + std::to_string(viewport.y) + " " + std::to_string(viewport.width) +
           "x" + std::to_string(viewport.height);
}

}  // namespace

// Installs the default handler, which collects leak reports in stateLeaks.
Host::Host() { OnStateLeak(nullptr); }

bool Host::Start(const std::string& pluginPath) {
    // Stop first, so a repeated Start releases the previous instance, library, textures and
    // context.
    Stop();
    inWindow = false;
    clearColour = kHostClearColour;
    if (!context.Create())
        return Fail("OpenGL context: " + context.error());
    return Load(pluginPath);
}

// Creates no context; the textures and target made later go into whichever context is current.
bool Host::StartInWindow(const std::string& pluginPath, Rgba windowClearColour) {
    Stop();
    inWindow = true;
    clearColour = windowClearColour;
    return Load(pluginPath);
}

bool Host::Load(const std::string& pluginPath) {
    // A 1x1 texture that PrepareHostState binds on unit 0, so the plug-in starts with a non-zero
    // texture binding.
    if (!hostTexture.Create(Picture(1, 1, {90, 60, 30, 255})))
        return Fail("host texture: " + hostTexture.Error());
    if (!library.Load(pluginPath))
        return Fail(library.Error());
    library.SetLogCallback(&LogToStandardError);
    // The lambda reads onStateLeak at call time, so a handler set later through OnStateLeak still
    // receives the reports.
    library.SetStateCheck([this](const std::string& report) { onStateLeak(report); });
    return true;
}

// Deinstantiate runs before Deinitialise, and the state check is cleared before Unload. GL objects
// are released while the context still exists; Destroy comes last.
void Host::Stop() {
    if (instance)
        Deinstantiate();
    if (library.IsLoaded()) {
        library.Deinitialise();
        library.SetStateCheck(nullptr);
        library.Unload();
    }
    input.Release();
    output.Release();
    hostTexture.Release();
    context.Destroy();
}

bool Host::Instantiate(std::uint32_t width, std::uint32_t height) {
    // The viewport covers the whole target, e.g. 64x32 gives {0, 0, 64, 32}.
    return Instantiate(width, height, FFGLViewportStruct{0, 0, width, height});
}

bool Host::Instantiate(std::uint32_t targetWidth, std::uint32_t targetHeight, const FFGLViewportStruct& viewport) {
    if (!library.IsLoaded())
        return Fail("Instantiate before Start");
    if (instance)
        return Fail("the host already has an instance");
    if (!MakeOutput(targetWidth, targetHeight, viewport))
        return false;
    // The target is cleared before the instance exists, so the plug-in starts from a known
    // picture.
    output.Clear(clearColour);
    PrepareHostState();
    instance = library.Instantiate(viewport);
    if (!instance)
        return Fail("FF_INSTANTIATE_GL answered FF_FAIL for viewport " + ViewportText(viewport));
    return true;
}

bool Host::Deinstantiate() {
    if (!instance)
        return Fail("Deinstantiate without an instance");
    PrepareHostState();
    return DeinstantiateFromElsewhere();
}

// Unlike Deinstantiate, this leaves the GL state as the caller set it.
bool Host::DeinstantiateFromElsewhere() {
    if (!instance)
        return Fail("Deinstantiate without an instance");
    const FFResult result = library.Deinstantiate(instance);
    // Cleared even on failure, so the same instance is never deinstantiated twice.
    instance = nullptr;
    return CheckResult(result, "FF_DEINSTANTIATE_GL");
}

bool Host::Resize(std::uint32_t targetWidth, std::uint32_t targetHeight, const FFGLViewportStruct& viewport) {
    if (!instance)
        return Fail("Resize without an instance");
    if (!MakeOutput(targetWidth, targetHeight, viewport))
        return false;
    PrepareHostState();
    return CheckResult(library.Resize(instance, viewport), "FF_RESIZE");
}

bool Host::SetTime(double seconds) { return CheckResult(library.SetTime(instance, seconds), "FF_SET_TIME"); }

bool Host::SetBeatInfo(float bpm, float barPhase) {
    return CheckResult(library.SetBeatInfo(instance, bpm, barPhase), "FF_SET_BEATINFO");
}

bool Host::SetParameter(FFUInt32 index, float value) {
    return CheckResult(library.SetParameterFloat(instance, index, value), "FF_SET_PARAMETER");
}

bool Host::SetParameterText(FFUInt32 index, const char* text) {
    return CheckResult(library.SetParameterText(instance, index, text), "FF_SET_PARAMETER (text)");
}

bool Host::ProcessFrame(const Picture& picture, std::uint32_t hardwareWidth, std::uint32_t hardwareHeight) {
    if (!instance)
        return Fail("ProcessFrame without an instance");
    return UploadInput(picture, hardwareWidth, hardwareHeight) && ProcessInput();
}

bool Host::ProcessInput() { return CheckResult(ProcessTexture(input.Info()), "FF_PROCESS_OPENGL"); }

bool Host::UploadInput(const Picture& picture, std::uint32_t hardwareWidth, std::uint32_t hardwareHeight) {
    // A hardware size of 0 means the picture's own size.
    const std::uint32_t wantedWidth = hardwareWidth ? hardwareWidth : picture.width;
    const std::uint32_t wantedHeight = hardwareHeight ? hardwareHeight : picture.height;
    // The texture is updated in place only when it exists and all four sizes match. Example: a
    // 64x32 picture with hardware 0x0 reuses a 64x32/64x32 texture, while hardware 128x64 creates
    // a new one.
    const bool sameTexture = input.Handle() != 0 && input.Width() == picture.width &&
                             input.Height() == picture.height && input.HardwareWidth() == wantedWidth &&
                             input.HardwareHeight() == wantedHeight;
    const bool uploaded = sameTexture ? input.Update(picture) : input.Create(picture, hardwareWidth, hardwareHeight);
    if (!uploaded)
        return Fail("input texture: " + input.Error());
    return true;
}

FFResult Host::ProcessTexture(const FFGLTextureStruct& texture) {
    // The inputs array holds non-const pointers, so the const argument is copied to a local first.
    FFGLTextureStruct inputCopy = texture;
    FFGLTextureStruct* inputs[] = {&inputCopy};
    const ProcessOpenGLStruct frame{1, inputs, output.Framebuffer()};
    // Cleared every frame, so the output shows only this call's drawing.
    output.Clear(clearColour);
    PrepareHostState();
    return library.ProcessOpenGL(instance, frame);
}

// The reference state every call into the plug-in begins from; GLStateSnapshot captures the same
// items.
void PrepareHostState(GLuint framebuffer, const FFGLViewportStruct& viewport, GLuint hostTexture) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y), static_cast<GLsizei>(viewport.width),
               static_cast<GLsizei>(viewport.height));
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, hostTexture);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
}

void Host::PrepareHostState() {
    hostkit::PrepareHostState(output.Framebuffer(), output.Viewport(), hostTexture.Handle());
    // A set leftoverState hook runs after the reference state is in place, just before the plug-in
    // is called.
    if (leftoverState)
        leftoverState();
}

void Host::OnStateLeak(StateLeakHandler handler) {
    // A null handler restores the default collector instead of leaving none.
    if (handler)
        onStateLeak = std::move(handler);
    else
        onStateLeak = [this](const std::string& report) { stateLeaks.push_back(report); };
}

bool Host::MakeOutput(std::uint32_t targetWidth, std::uint32_t targetHeight, const FFGLViewportStruct& viewport) {
    if (inWindow)
        output.UseWindow(targetWidth, targetHeight);
    else if (!output.Create(targetWidth, targetHeight))
        return Fail("output target: " + output.Error());
    // Fail returns false, so the expression yields SetViewport's result and records the reason
    // only on failure.
    return output.SetViewport(viewport) || Fail("output target: " + output.Error());
}

bool Host::Fail(const std::string& reason) {
    error = reason;
    return false;
}

bool Host::CheckResult(FFResult result, const char* what) {
    if (result == FF_SUCCESS)
        return true;
    // Example: result 5 from FF_SET_TIME gives "FF_SET_TIME answered 5".
    return Fail(std::string(what) + " answered " + (result == FF_FAIL ? "FF_FAIL" : std::to_string(result)));
}

}  // namespace hostkit
