// fxrender play: the plug-in live in a window. The window's own framebuffer is the host's
// framebuffer: the plug-in is called with it bound, exactly as a host calls it.
#include <GL/glew.h>
// GLEW first: GLFW must not bring in a GL header of its own.
#include <GLFW/glfw3.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/PassTimesLine.h"
#include "tools/fxrender/Commands.h"
#include "tools/fxrender/DemoClip.h"
#include "tools/fxrender/FrameSource.h"
#include "tools/fxrender/PendingFile.h"
#include "tools/fxrender/Placement.h"
#include "tools/fxrender/PluginSession.h"
#include "tools/hostkit/Host.h"
#include "tools/hostkit/HostGL.h"
#include "tools/hostkit/HostTexture.h"
#include "tools/hostkit/PluginLibrary.h"

namespace fxrender {

namespace {

// One key press moves a number control by this share of its range (with shift: a fifth).
constexpr float kStepShare = 0.05f;
constexpr double kTitleSeconds = 0.5;

using Clock = std::chrono::steady_clock;

// The keys play knows, by the names --script takes.
const char* const kKeyNames[] = {"up", "down", "left", "right", "shift+left", "shift+right",
                                 "r", "space", "i", "escape", "q", "none"};

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// With FX_PASS_TIMES set the plug-in prints its pass times on standard error every 30
// frames. Standard error goes through a pipe to a thread that keeps the latest such line
// (without its line break) and passes every other line on unchanged.
class PassTimesReader {
public:
    PassTimesReader() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        std::fflush(stderr);
        saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
            close(ends[0]);
            close(ends[1]);
            return;
        }
        close(ends[1]);
        reader = std::thread([this, from = ends[0]] { Forward(from); });
    }
    ~PassTimesReader() {
        if (!reader.joinable())
            return;
        // Standard error back in place closes the pipe's last writer: the thread sees its end,
        // still forwarding to the saved descriptor until then, so that closes only after.
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        reader.join();
        close(saved);
    }
    PassTimesReader(const PassTimesReader&) = delete;
    PassTimesReader& operator=(const PassTimesReader&) = delete;

    std::string Latest() {
        std::lock_guard<std::mutex> lock(mutex);
        return latest;
    }

private:
    void Forward(int from) {
        std::string pending;
        char buffer[1024];
        ssize_t got = 0;
        while ((got = read(from, buffer, sizeof buffer)) > 0) {
            pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t end = 0;
            while ((end = pending.find('\n')) != std::string::npos) {
                Take(pending.substr(0, end + 1));
                pending.erase(0, end + 1);
            }
        }
        if (!pending.empty())
            Take(pending);
        close(from);
    }
    void Take(const std::string& line) {
        passtimers::SectionTimes milliseconds{};
        if (passtimers::ParseLine(line, &milliseconds)) {
            std::lock_guard<std::mutex> lock(mutex);
            latest = passtimers::FormatLine(milliseconds);
            return;
        }
        for (std::size_t written = 0; written < line.size();) {
            const ssize_t wrote = write(saved, line.data() + written, line.size() - written);
            if (wrote <= 0)
                return;
            written += static_cast<std::size_t>(wrote);
        }
    }

    int saved = -1;
    std::thread reader;
    std::mutex mutex;
    std::string latest;
};

// The input looped: the frame to show at a time of play, read in order and reopened when
// the loop starts over (pictures and the demo clip answer any time directly).
class LoopingInput {
public:
    bool Open(const std::string& input, FrameSize demoSize, double fpsAsked, std::string* error) {
        name = input;
        size = demoSize;
        asked = fpsAsked;
        return Reopen(error);
    }
    bool FrameAt(double seconds, Image* frame, std::string* error) {
        if (source->Length() == 0)
            return source->Next(seconds, frame, error);
        const auto wanted = static_cast<std::uint64_t>(std::floor(seconds * fps)) % source->FramesAt(fps);
        if (wanted + 1 < next && !Reopen(error))
            return false;
        while (next <= wanted) {
            if (!source->Next(static_cast<double>(next) / fps, &current, error))
                return false;
            ++next;
        }
        *frame = current;
        return true;
    }
    const FrameSource& Source() const { return *source; }
    double Fps() const { return fps; }

private:
    bool Reopen(std::string* error) {
        source = OpenFrameSource(name, size.width, size.height, error);
        next = 0;
        if (!source)
            return false;
        fps = source->PlaybackFps(asked);
        return true;
    }

    std::string name;
    FrameSize size;
    double asked = 0.0;
    double fps = FrameSource::kDefaultFps;
    std::unique_ptr<FrameSource> source;
    std::uint64_t next = 0;
    Image current;
};

// The GLFW window and its context; the library is shut down with it.
class Window {
public:
    ~Window() {
        if (window)
            glfwDestroyWindow(window);
        if (started)
            glfwTerminate();
    }
    bool Open(std::uint32_t width, std::uint32_t height, std::string* error) {
        glfwSetErrorCallback(&Window::OnError);
        started = glfwInit() == GLFW_TRUE;
        if (!started) {
            *error = "no display for the play window (" + LastError() +
                     "); set DISPLAY, or run it under xvfb-run";
            return false;
        }
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        window = glfwCreateWindow(static_cast<int>(width), static_cast<int>(height), "fxrender play", nullptr,
                                  nullptr);
        if (!window) {
            *error = "cannot open an OpenGL 4.1 core window: " + LastError();
            return false;
        }
        glfwMakeContextCurrent(window);
        glfwSwapInterval(1);
        return hostkit::LoadHostGL(error);
    }
    GLFWwindow* Handle() const { return window; }

private:
    static void OnError(int, const char* description) { Errors() = description ? description : "unknown error"; }
    static std::string& Errors() {
        static std::string text;
        return text;
    }
    static std::string LastError() { return Errors().empty() ? "no reason given" : Errors(); }

    GLFWwindow* window = nullptr;
    bool started = false;
};

// A read framebuffer on the input texture, for drawing the input beside the output.
class InputBlit {
public:
    ~InputBlit() {
        if (framebuffer)
            glDeleteFramebuffers(1, &framebuffer);
    }
    // Copies the texture's visible picture into the rectangle of the window's framebuffer.
    void Draw(const hostkit::HostTexture& texture, const FFGLViewportStruct& to) {
        if (!framebuffer)
            glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Handle(), 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, static_cast<GLint>(texture.Width()), static_cast<GLint>(texture.Height()),
                          static_cast<GLint>(to.x), static_cast<GLint>(to.y), static_cast<GLint>(to.x + to.width),
                          static_cast<GLint>(to.y + to.height), GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

private:
    GLuint framebuffer = 0;
};

// What the keys act on: the controls, the chosen one, pause and the side-by-side view.
class Controls {
public:
    Controls(hostkit::PluginLibrary& library, FFInstanceID instance, const std::vector<ParameterInfo>& parameters)
        : library(library), instance(instance), parameters(parameters) {
        for (const ParameterInfo& p : parameters) {
            values.push_back(p.defaultValue);
            if (!p.IsText() && p.type != FF_TYPE_EVENT && p.type != FF_TYPE_BUFFER)
                playable.push_back(p.number);
        }
    }

    void Set(const ParameterSetting& setting) {
        if (setting.parameter->IsText()) {
            library.SetParameterText(instance, setting.parameter->number, setting.text.c_str());
            return;
        }
        Send(setting.parameter->number, setting.ValueAt(0.0));
    }

    // One key of kKeyNames.
    void Press(const std::string& key) {
        if (key == "escape" || key == "q") {
            quit = true;
        } else if (key == "space") {
            paused = !paused;
            std::printf("%s\n", paused ? "paused" : "playing");
        } else if (key == "i") {
            sideBySide = !sideBySide;
        } else if (key == "none" || playable.empty()) {
        } else if (key == "up" || key == "down") {
            const std::size_t count = playable.size();
            chosen = (chosen + (key == "down" ? 1 : count - 1)) % count;
            Report();
        } else if (key == "left" || key == "right" || key == "shift+left" || key == "shift+right") {
            const ParameterInfo& p = parameters[playable[chosen]];
            const float sign = key.find("left") != std::string::npos ? -1.0f : 1.0f;
            const bool fine = key.rfind("shift+", 0) == 0;
            float value = values[p.number];
            if (p.type == FF_TYPE_OPTION || p.type == FF_TYPE_BOOLEAN)
                value = std::round(value) + sign;
            else
                value += sign * (p.maximum - p.minimum) * kStepShare * (fine ? 0.2f : 1.0f);
            const float top = p.type == FF_TYPE_OPTION ? static_cast<float>(p.labels.size()) - 1.0f : p.maximum;
            Send(p.number, std::clamp(value, p.minimum, std::max(p.minimum, top)));
            Report();
        } else if (key == "r") {
            const ParameterInfo& p = parameters[playable[chosen]];
            Send(p.number, p.defaultValue);
            Report();
        }
    }

    // "Grain 0.500000 (1/22)": the chosen control and its value as the plug-in reports it.
    std::string Chosen() {
        if (playable.empty())
            return "no controls";
        const ParameterInfo& p = parameters[playable[chosen]];
        const std::optional<std::string> display = library.GetParameterDisplay(instance, p.number);
        std::string text = (p.displayName.empty() ? p.name : p.displayName) + " " + (display ? *display : "?");
        const auto index = static_cast<std::size_t>(std::lround(values[p.number]));
        if (p.type == FF_TYPE_OPTION && index < p.labels.size())
            text += " = " + p.labels[index];
        return text + " (" + std::to_string(chosen + 1) + "/" + std::to_string(playable.size()) + ")";
    }

    bool quit = false;
    bool paused = false;
    bool sideBySide = false;

private:
    void Send(FFUInt32 number, float value) {
        values[number] = value;
        library.SetParameterFloat(instance, number, value);
    }
    void Report() {
        std::printf("%s\n", Chosen().c_str());
        std::fflush(stdout);
    }

    hostkit::PluginLibrary& library;
    FFInstanceID instance;
    const std::vector<ParameterInfo>& parameters;
    std::vector<float> values;
    std::vector<FFUInt32> playable;
    std::size_t chosen = 0;
};

const char* KeyName(int key, int mods) {
    const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
    switch (key) {
    case GLFW_KEY_ESCAPE: return "escape";
    case GLFW_KEY_Q: return "q";
    case GLFW_KEY_SPACE: return "space";
    case GLFW_KEY_I: return "i";
    case GLFW_KEY_R: return "r";
    case GLFW_KEY_UP: return "up";
    case GLFW_KEY_DOWN: return "down";
    case GLFW_KEY_LEFT: return shift ? "shift+left" : "left";
    case GLFW_KEY_RIGHT: return shift ? "shift+right" : "right";
    default: return nullptr;
    }
}

void OnKey(GLFWwindow* window, int key, int, int action, int mods) {
    const char* name = KeyName(key, mods);
    if (name && (action == GLFW_PRESS || action == GLFW_REPEAT))
        static_cast<Controls*>(glfwGetWindowUserPointer(window))->Press(name);
}

std::vector<std::string> ScriptKeys(const std::string& script) {
    std::vector<std::string> keys;
    std::string word;
    std::istringstream words(script);
    while (words >> word) {
        std::size_t start = 0;
        while (start <= word.size()) {
            std::size_t end = word.find(',', start);
            if (end == std::string::npos)
                end = word.size();
            if (end > start)
                keys.push_back(word.substr(start, end - start));
            start = end + 1;
        }
    }
    return keys;
}

hostkit::Picture ReadWindow(std::uint32_t width, std::uint32_t height) {
    hostkit::Picture picture(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return picture;
}

}  // namespace

int RunPlay(const PlayOptions& options) {
    std::string error;
    const std::vector<std::string> script = ScriptKeys(options.script);
    for (const std::string& key : script)
        if (std::find(std::begin(kKeyNames), std::end(kKeyNames), key) == std::end(kKeyNames))
            return Fail("unknown key \"" + key + "\" in --script (keys: up down left right shift+left shift+right r "
                        "space i escape none)");
    PendingFile screenshotFile;
    if (!options.screenshot.empty() &&
        !CreatePendingPng(options.screenshot, "--screenshot", "the screenshot", &screenshotFile, &error))
        return Fail(error);
    const FrameSize demoSize =
        options.size.width ? options.size : FrameSize{kDemoDefaultWidth, kDemoDefaultHeight};
    LoopingInput input;
    if (!input.Open(options.input, demoSize, options.fps, &error))
        return Fail(error);
    // The source is opened again on every loop: only its sizes are kept.
    const std::uint32_t width = options.size.width ? options.size.width : input.Source().DisplayWidth();
    const std::uint32_t height = options.size.height ? options.size.height : input.Source().DisplayHeight();
    const Placement placement = PlaceInput(options.fit, input.Source().Width(), input.Source().Height(),
                                           input.Source().Aspect(), width, height);
    if (!CheckFrameMemory(options.sideBySide ? 2 * width : width, height, &error))
        return Fail(error);

    PassTimesReader passTimes;
    Window window;
    if (!window.Open(options.sideBySide ? 2 * width : width, height, &error))
        return Fail(error);
    hostkit::PluginLibrary library;
    const std::string pluginPath = ChosenPlugin(options.plugin);
    if (!library.Load(PluginFile(pluginPath)))
        return Fail(library.Error());
    std::size_t stateLeaks = 0;
    library.SetStateCheck([&stateLeaks](const std::string& report) {
        if (stateLeaks++ == 0)
            std::fprintf(stderr, "fxrender: warning: %s\n", report.c_str());
    });
    hostkit::HostTexture hostTexture, inputTexture;
    if (!hostTexture.Create(hostkit::Picture(1, 1, {90, 60, 30, 255})))
        return Fail("host texture: " + hostTexture.Error());

    const auto viewportFor = [&](bool side) {
        FFGLViewportStruct viewport = placement.viewport;
        viewport.x += side ? width : 0;
        return viewport;
    };
    bool side = options.sideBySide;
    hostkit::PrepareHostState(0, viewportFor(side), hostTexture.Handle());
    const FFInstanceID instance = library.Instantiate(viewportFor(side));
    if (!instance)
        return Fail(pluginPath + " failed to instantiate at " + std::to_string(placement.viewport.width) + "x" +
                    std::to_string(placement.viewport.height));
    const std::vector<ParameterInfo> parameters = ReadParameters(library, instance);
    std::vector<ParameterSetting> settings;
    Controls controls(library, instance, parameters);
    controls.sideBySide = side;
    if (!ResolveSettings(options.settings, parameters, &settings, &error)) {
        library.Deinstantiate(instance);
        return Fail(error);
    }
    for (const ParameterSetting& setting : settings)
        controls.Set(setting);
    glfwSetWindowUserPointer(window.Handle(), &controls);
    glfwSetKeyCallback(window.Handle(), &OnKey);
    std::printf("fxrender play: up/down pick a control, left/right change it (shift: finer), r resets it, "
                "space pauses, i shows the input beside the output, escape quits\n%s\n",
                controls.Chosen().c_str());
    std::fflush(stdout);

    InputBlit inputBlit;
    const double frameSeconds = 1.0 / input.Fps();
    double playSeconds = 0.0;
    Image frame;
    double frameMs = 0.0, pluginMs = 0.0;
    auto lastTitle = Clock::now() - std::chrono::seconds(1);
    auto previousFrame = Clock::now();
    bool quitAfterThisFrame = false;
    int status = 0;
    std::uint64_t count = 0;
    const auto started = Clock::now();
    for (; !quitAfterThisFrame; ++count) {
        const auto frameStart = Clock::now();
        glfwPollEvents();
        if (count < script.size())
            controls.Press(script[count]);
        quitAfterThisFrame = controls.quit || glfwWindowShouldClose(window.Handle()) || Interrupted() ||
                             (options.frames > 0 && count + 1 >= options.frames);
        if (controls.sideBySide != side) {
            side = controls.sideBySide;
            glfwSetWindowSize(window.Handle(), static_cast<int>(side ? 2 * width : width), static_cast<int>(height));
            hostkit::PrepareHostState(0, viewportFor(side), hostTexture.Handle());
            library.Resize(instance, viewportFor(side));
        }
        if (!input.FrameAt(playSeconds, &frame, &error)) {
            status = Fail(error);
            break;
        }
        const hostkit::Picture picture = ToHostPicture(CropInput(frame, placement));
        const bool sameSize = inputTexture.Handle() && inputTexture.Width() == picture.width &&
                              inputTexture.Height() == picture.height;
        if (!(sameSize ? inputTexture.Update(picture) : inputTexture.Create(picture))) {
            status = Fail("input texture: " + inputTexture.Error());
            break;
        }

        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (side)
            inputBlit.Draw(inputTexture, placement.viewport);
        hostkit::PrepareHostState(0, viewportFor(side), hostTexture.Handle());
        library.SetTime(instance, playSeconds);
        FFGLTextureStruct texture = inputTexture.Info();
        FFGLTextureStruct* inputs[] = {&texture};
        glFinish();
        const auto pluginStart = Clock::now();
        const FFResult result = library.ProcessOpenGL(instance, ProcessOpenGLStruct{1, inputs, 0});
        glFinish();
        pluginMs = Seconds(Clock::now() - pluginStart) * 1000.0;
        if (result != FF_SUCCESS) {
            status = Fail("the plug-in answered FF_FAIL for a frame");
            break;
        }
        if (quitAfterThisFrame && !options.screenshot.empty()) {
            const Image shot = FromHostPicture(ReadWindow(side ? 2 * width : width, height), AlphaOutput::OverBlack);
            if (!SavePng(screenshotFile.TemporaryPath(), options.screenshot, shot, &error) ||
                !screenshotFile.Commit(&error)) {
                status = Fail(error);
                break;
            }
        }
        glfwSwapBuffers(window.Handle());

        const auto now = Clock::now();
        frameMs = Seconds(now - previousFrame) * 1000.0;
        previousFrame = now;
        if (Seconds(now - lastTitle) >= kTitleSeconds) {
            const std::string passes = passTimes.Latest();
            const std::string title = "fxrender play | " + controls.Chosen() + " | " +
                                      std::to_string(static_cast<int>(std::lround(frameMs))) + " ms/frame, plug-in " +
                                      std::to_string(static_cast<int>(std::lround(pluginMs))) + " ms" +
                                      (passes.empty() ? "" : " | " + passes) +
                                      (controls.paused ? " | paused" : "");
            glfwSetWindowTitle(window.Handle(), title.c_str());
            lastTitle = now;
        }
        // Scripted runs step 1/fps a frame; live play follows the clock, as a host does.
        if (options.frames > 0) {
            playSeconds += controls.paused ? 0.0 : frameSeconds;
        } else {
            const double spent = Seconds(Clock::now() - frameStart);
            if (spent < frameSeconds)
                std::this_thread::sleep_for(std::chrono::duration<double>(frameSeconds - spent));
            playSeconds += controls.paused ? 0.0 : Seconds(Clock::now() - frameStart);
        }
    }
    hostkit::PrepareHostState(0, viewportFor(side), hostTexture.Handle());
    library.Deinstantiate(instance);
    library.Deinitialise();
    if (status == 0) {
        const std::string passes = passTimes.Latest();
        std::printf("fxrender play: %llu frames, %.1f ms per frame (plug-in %.1f ms last)%s%s\n",
                    static_cast<unsigned long long>(count),
                    Seconds(Clock::now() - started) * 1000.0 / static_cast<double>(std::max<std::uint64_t>(count, 1)),
                    pluginMs, passes.empty() ? "" : "; ", passes.c_str());
    }
    if (stateLeaks > 1)
        std::fprintf(stderr, "fxrender: warning: %zu plug-in calls changed the host's OpenGL state\n", stateLeaks);
    if (status == 0 && Interrupted())
        return FailInterrupted("");
    return status;
}

}  // namespace fxrender
