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
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/PassTimesLine.h"
#include "tools/fxrender/Commands.h"
#include "tools/fxrender/DemoClip.h"
#include "tools/fxrender/FileNames.h"
#include "tools/fxrender/FrameLoop.h"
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
// The window title is rewritten at most every half second. lastTitle starts a second in the past,
// so the first finished frame already sets it.
constexpr double kTitleSeconds = 0.5;

using Clock = std::chrono::steady_clock;

// The keys play knows, by the names --script takes.
const char* const kKeyNames[] = {"up", "down", "left", "right", "shift+left", "shift+right",
                                 "r", "space", "i", "s", "escape", "q", "none"};

// Converts a steady_clock duration into fractional seconds; for example, 16.7 ms becomes 0.0167.
double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// With FX_PASS_TIMES set the plug-in prints its pass times on standard error every 30
// frames. Standard error goes through a pipe to a thread that keeps the latest such line
// (without its line break) and passes every other line on unchanged.
class PassTimesReader {
public:
    // If the pipe or the redirection fails, standard error is left as it was and no thread starts.
    // The destructor then does nothing, and Latest stays empty.
    PassTimesReader() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        // Output still buffered for standard error is flushed first, so it reaches the original
        // destination rather than the pipe.
        std::fflush(stderr);
        // The saved copy of the original standard error is close-on-exec. Lines that are not
        // section lines are forwarded to it.
        saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
            close(ends[0]);
            close(ends[1]);
            return;
        }
        // After dup2, descriptor 2 is the pipe's only writer. Once standard error is restored, the
        // reading thread sees end of file.
        close(ends[1]);
        // The thread owns the read end and closes it when Forward returns.
        reader = std::thread([this, from = ends[0]] { Forward(from); });
    }
    ~PassTimesReader() {
        if (!reader.joinable())
            return;
        // Standard error back in place closes the pipe's last writer: the thread sees its end,
        // still forwarding to the saved descriptor until then, so that closes only after.
        std::fflush(stderr);
        // Restoring descriptor 2 ends the pipe, so join returns. saved is closed only after the
        // join, because Forward writes to it until the end.
        dup2(saved, STDERR_FILENO);
        reader.join();
        close(saved);
    }
    PassTimesReader(const PassTimesReader&) = delete;
    PassTimesReader& operator=(const PassTimesReader&) = delete;

    // Returns a copy taken under the lock; it is empty until the first section line arrives.
    std::string Latest() {
        std::lock_guard<std::mutex> lock(mutex);
        return latest;
    }

private:
    // Reads are collected, split at each line break, and each line goes to Take with its break
    // included. A tail without a break is passed on at end of file. For example, reads "a\nb" then
    // "c\n" give Take("a\n") and Take("bc\n").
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
    // Per-pass lines are dropped, the sections' line replaces latest, and any other line is copied
    // to the saved descriptor. The copy loops because write may be partial; a failed write drops
    // the rest of that line.
    void Take(const std::string& line) {
        passtimers::SectionTimes milliseconds{};
        passtimers::PassTime pass;
        if (passtimers::ParsePassLine(line, &pass))
            return;  // the sections' line stands for the frame here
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

    // saved stays -1 unless the redirection succeeded; it is only read while the thread runs.
    int saved = -1;
    std::thread reader;
    // Guards latest between the reading thread and the caller of Latest.
    std::mutex mutex;
    std::string latest;
};

// The input looped: the frame to show at a time of play, read in order and reopened when
// the loop starts over (pictures and the demo clip answer any time directly).
class LoopingInput {
public:
    // The arguments are kept because Reopen opens the same source again each time the loop starts
    // over.
    bool Open(const std::string& input, FrameSize demoSize, const FrameRate& fpsAsked, std::string* error) {
        name = input;
        size = demoSize;
        asked = fpsAsked;
        return Reopen(error);
    }
    // Sources with no length answer any time through Next directly. Others are read forward one
    // frame at a time, and the last frame read is kept in current. Asking for that same frame
    // again reads nothing.
    bool FrameAt(double seconds, Image* frame, std::string* error) {
        if (source->Length() == 0)
            return source->Next(seconds, frame, error);
        // The time is wrapped to a frame of the loop. At 25 fps with 40 frames, 2.0 s gives frame
        // 50 % 40 = 10.
        const auto wanted = static_cast<std::uint64_t>(std::floor(seconds * fps)) % source->FramesAt(fps);
        // This is true when the wanted frame lies before the one in current. For example, next is
        // 40 after frame 39 and wanted is 10: the source is reopened, and frames 0 to 10 are read.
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
    // The source is replaced whole, and reading restarts at frame 0. The rate is taken from the
    // new source with the asked rate, so fps follows it.
    bool Reopen(std::string* error) {
        source = OpenFrameSource(name, size.width, size.height, error);
        next = 0;
        if (!source)
            return false;
        fps = source->PlaybackRate(asked).Value();
        return true;
    }

    std::string name;
    FrameSize size;
    FrameRate asked;
    double fps = FrameSource::kDefaultFps;
    std::unique_ptr<FrameSource> source;
    // next is the index of the next frame to read; current holds frame next - 1.
    std::uint64_t next = 0;
    Image current;
};

// The GLFW window and its context; the library is shut down with it.
class Window {
public:
    // The window goes before the library is shut down. glfwTerminate runs only if glfwInit
    // succeeded.
    ~Window() {
        if (window)
            glfwDestroyWindow(window);
        if (started)
            glfwTerminate();
    }
    // The error callback is set before glfwInit so that a failed start still yields a reason. The
    // window is not resizable, so only the code changes its size. Swap interval 1 ties each swap
    // to the display's refresh. GL entry points are loaded only once the context is current.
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
    // Only the latest GLFW message is kept, in one function-local string shared by every Window.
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
        // The framebuffer is made on first use, when a current context is sure to exist.
        if (!framebuffer)
            glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Handle(), 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The whole texture is stretched into the rectangle. GL_LINEAR filters when the texture
        // and the rectangle differ in size.
        glBlitFramebuffer(0, 0, static_cast<GLint>(texture.Width()), static_cast<GLint>(texture.Height()),
                          static_cast<GLint>(to.x), static_cast<GLint>(to.y), static_cast<GLint>(to.x + to.width),
                          static_cast<GLint>(to.y + to.height), GL_COLOR_BUFFER_BIT, GL_LINEAR);
        // Both the read and draw bindings go back to the window's framebuffer 0 before the plug-in
        // is called again.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

private:
    GLuint framebuffer = 0;
};

// What the keys act on: the controls, the chosen one, pause and the side-by-side view.
class Controls {
public:
    // values and texts are filled in list order but indexed by parameter number, so the list must
    // hold numbers 0, 1, 2 and so on in order. Text, event and buffer parameters are never stepped
    // by keys.
    Controls(PluginSession& session, const std::vector<ParameterInfo>& parameters, const std::string& saveLook)
        : session(session), parameters(parameters), saveLook(saveLook) {
        for (const ParameterInfo& p : parameters) {
            values.push_back(p.defaultValue);
            texts.push_back(p.defaultText);
            if (!p.IsText() && p.type != FF_TYPE_EVENT && p.type != FF_TYPE_BUFFER)
                playable.push_back(p.number);
        }
    }

    // Sends a setting (a ramp at its first value); a refused one is left out, as a host's
    // slider that does not move.
    void Set(const ParameterSetting& setting) {
        std::string refused;
        if (setting.parameter->IsText())
            texts[setting.parameter->number] = setting.text;
        else
            values[setting.parameter->number] = setting.ValueAt(0.0);
        // The stored value is the setting at time 0 whatever the plug-in answers. The refusal text
        // is not used.
        session.Apply(setting, 0.0, &refused);
    }

    // "Name = value" for each control away from its default, a line each.
    std::vector<std::string> LookLines() const {
        std::vector<std::string> lines;
        for (const ParameterInfo& p : parameters) {
            // Values are compared by their text, so a value that prints the same as the default
            // counts as the default.
            if (p.IsText() ? texts[p.number] != p.defaultText
                           : p.type != FF_TYPE_EVENT && p.type != FF_TYPE_BUFFER &&
                                 ValueText(p, values[p.number]) != ValueText(p, p.defaultValue))
                lines.push_back(p.name + " = " + (p.IsText() ? texts[p.number] : ValueText(p, values[p.number])));
        }
        return lines;
    }

    // On leaving: the values as a look and as --set flags, to play or render them again.
    void PrintValues() const {
        const std::vector<std::string> lines = LookLines();
        if (lines.empty()) {
            std::printf("fxrender play: every control at its default\n");
            return;
        }
        // Each "Name = value" line becomes --set Name=value. The flag is wrapped in single quotes
        // when it holds a shell-special character or a space. For example, "Mode = Warm (soft)"
        // becomes --set 'Mode=Warm (soft)'.
        std::string flags;
        for (const std::string& line : lines) {
            const std::size_t equals = line.find(" = ");
            const std::string flag = line.substr(0, equals) + "=" + line.substr(equals + 3);
            flags += " --set " + (flag.find_first_of(" ()%#'\"&;|<>$`\\*?[]") == std::string::npos
                                      ? flag
                                      : "'" + flag + "'");
        }
        std::printf("fxrender play: the values as a look:\n");
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
        std::printf("fxrender play: as --set flags:%s\n", flags.c_str());
    }

    // One key of kKeyNames.
    void Press(const std::string& key) {
        // Quit, pause, side-by-side and save act even without controls. "none" does nothing, and
        // so does any control key when no control is playable.
        if (key == "escape" || key == "q") {
            quit = true;
        } else if (key == "space") {
            paused = !paused;
            std::printf("%s\n", paused ? "paused" : "playing");
        } else if (key == "i") {
            sideBySide = !sideBySide;
        } else if (key == "s") {
            SaveLook();
        } else if (key == "none" || playable.empty()) {
        } else if (key == "up" || key == "down") {
            const std::size_t count = playable.size();
            // Adding count - 1 modulo count steps back with wrap-around. With 22 controls and
            // chosen 0, "up" gives 21.
            chosen = (chosen + (key == "down" ? 1 : count - 1)) % count;
            Report();
        } else if (key == "left" || key == "right" || key == "shift+left" || key == "shift+right") {
            const ParameterInfo& p = parameters[playable[chosen]];
            const float sign = key.find("left") != std::string::npos ? -1.0f : 1.0f;
            const bool fine = key.rfind("shift+", 0) == 0;
            float value = values[p.number];
            // Options and booleans move by whole steps from the rounded value. Numbers move by 5%
            // of their range, or 1% with shift. For example, on 0..1 at 0.5, right gives 0.55 and
            // shift+right gives 0.51.
            if (p.type == FF_TYPE_OPTION || p.type == FF_TYPE_BOOLEAN)
                value = std::round(value) + sign;
            else
                value += sign * (p.maximum - p.minimum) * kStepShare * (fine ? 0.2f : 1.0f);
            // An option's top is its last label index. max keeps the clamp's bounds ordered when
            // an option has no labels. With 3 labels at 2, right gives 3, clamped back to 2.
            const float top = p.type == FF_TYPE_OPTION ? static_cast<float>(p.labels.size()) - 1.0f : p.maximum;
            SetValue(p, std::clamp(value, p.minimum, std::max(p.minimum, top)));
            Report();
        } else if (key == "r") {
            // Resets only the chosen control to its default.
            const ParameterInfo& p = parameters[playable[chosen]];
            SetValue(p, p.defaultValue);
            Report();
        }
    }

    // "Grain 0.500000 (1/22)": the chosen control and its value as the plug-in reports it.
    std::string Chosen() {
        if (playable.empty())
            return "no controls";
        const ParameterInfo& p = parameters[playable[chosen]];
        // The value text is the plug-in's own display string, or "?" when it gives none.
        const std::optional<std::string> display =
            session.Host().Library().GetParameterDisplay(session.Host().Instance(), p.number);
        std::string text = (p.displayName.empty() ? p.name : p.displayName) + " " + (display ? *display : "?");
        // For an option, the label of the rounded value is added when that index has a label.
        const auto index = static_cast<std::size_t>(std::lround(values[p.number]));
        if (p.type == FF_TYPE_OPTION && index < p.labels.size())
            text += " = " + p.labels[index];
        return text + " (" + std::to_string(chosen + 1) + "/" + std::to_string(playable.size()) + ")";
    }

    // PlayPlan reads these flags on every frame; key presses change them between frames.
    bool quit = false;
    bool paused = false;
    bool sideBySide = false;

private:
    // The setting carries only its start value, so it is a constant with no ramp.
    void SetValue(const ParameterInfo& parameter, float value) {
        ParameterSetting setting;
        setting.parameter = &parameter;
        setting.from = value;
        Set(setting);
    }
    void Report() {
        std::printf("%s\n", Chosen().c_str());
        std::fflush(stdout);
    }
    // The values away from their defaults into --save-look, or the first free look-N.look;
    // a failure is said and play goes on.
    void SaveLook() {
        // Without --save-look, the first look-N.look not yet present in the working directory is
        // taken, counting from 1.
        std::string path = saveLook;
        for (int n = 1; path.empty(); ++n)
            if (access(("look-" + std::to_string(n) + ".look").c_str(), F_OK) != 0)
                path = "look-" + std::to_string(n) + ".look";
        std::string text = "# Saved by fxrender play: the controls away from their defaults.\n";
        for (const std::string& line : LookLines())
            text += line + "\n";
        // The text goes to a temporary file, which is committed under the final name only if the
        // stream wrote it all. A failed write replaces the error text.
        PendingFile file;
        std::string error;
        bool saved = file.Create(path, &error);
        if (saved) {
            std::ofstream out(file.TemporaryPath(), std::ios::binary);
            out << text;
            out.close();
            saved = out.good() && file.Commit(&error);
            if (!out.good())
                error = "cannot write " + path;
        }
        if (saved)
            std::printf("fxrender play: saved the look to %s\n", path.c_str());
        else
            std::fprintf(stderr, "fxrender: warning: the look was not saved: %s\n", error.c_str());
        std::fflush(stdout);
    }

    PluginSession& session;
    // These refer to the session's parameter list, which must outlive this object. chosen indexes
    // playable, not the parameter list.
    const std::vector<ParameterInfo>& parameters;
    const std::string saveLook;
    std::vector<float> values;
    std::vector<std::string> texts;
    std::vector<FFUInt32> playable;
    std::size_t chosen = 0;
};

// Maps a GLFW key to its name in kKeyNames; any other key gives nullptr and is ignored. Shift
// matters only for left and right.
const char* KeyName(int key, int mods) {
    const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
    switch (key) {
    case GLFW_KEY_ESCAPE: return "escape";
    case GLFW_KEY_Q: return "q";
    case GLFW_KEY_SPACE: return "space";
    case GLFW_KEY_I: return "i";
    case GLFW_KEY_S: return "s";
    case GLFW_KEY_R: return "r";
    case GLFW_KEY_UP: return "up";
    case GLFW_KEY_DOWN: return "down";
    case GLFW_KEY_LEFT: return shift ? "shift+left" : "left";
    case GLFW_KEY_RIGHT: return shift ? "shift+right" : "right";
    default: return nullptr;
    }
}

// Presses and key repeats both act, so holding an arrow keeps stepping; releases are ignored. The
// window's user pointer must already hold the Controls.
void OnKey(GLFWwindow* window, int key, int, int action, int mods) {
    const char* name = KeyName(key, mods);
    if (name && (action == GLFW_PRESS || action == GLFW_REPEAT))
        static_cast<Controls*>(glfwGetWindowUserPointer(window))->Press(name);
}

// The script is split at white space and commas, and empty pieces are dropped. For example,
// "down,,right  space" gives down, right, space. A trailing comma sets start past the word's end,
// which ends the inner loop.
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

// The plug-in's viewport in the window: the placement, in the right half when the input is
// beside it.
FFGLViewportStruct PlayViewport(const Placement& placement, std::uint32_t width, bool side) {
    FFGLViewportStruct viewport = placement.viewport;
    // With the input shown beside the output, the plug-in draws in the right half, offset by one
    // output width.
    viewport.x += side ? width : 0;
    return viewport;
}

// Play's frames: keys and window events before each, the input of the moment of play, and
// after it the input beside it when asked, the screenshot of the last, the swap and the title.
// Scripted runs step 1/fps a frame; live play follows the clock, as a host does.
class PlayPlan : public FramePlan {
public:
    PlayPlan(const PlayOptions& options, GLFWwindow* window, Controls& controls, LoopingInput& input,
             PassTimesReader& passTimes, const std::vector<std::string>& script, const Placement& placement,
             std::uint32_t width, std::uint32_t height, PendingFile& screenshotFile)
        : options(options), window(window), controls(controls), input(input), passTimes(passTimes), script(script),
          placement(placement), width(width), height(height), screenshotFile(screenshotFile),
          side(options.sideBySide) {
        // timeOnGpu is set so the frame loop times the plug-in on the GPU.
        timeOnGpu = true;
    }

    // Side by side, the window holds the input on the left and the output on the right, so it is
    // twice the output's width.
    std::uint32_t WindowWidth() const { return side ? 2 * width : width; }

    // Key callbacks run inside glfwPollEvents. The script's key for this frame is then pressed, so
    // both land before the frame is drawn. last is decided before drawing so that Finish knows to
    // take the screenshot and stop. A side-by-side toggle resizes both the window and the host
    // before the input is uploaded.
    bool Prepare(std::uint64_t frame, PluginSession& session, std::string* error) override {
        frameStart = Clock::now();
        glfwPollEvents();
        if (frame < script.size())
            controls.Press(script[frame]);
        last = controls.quit || glfwWindowShouldClose(window) || Interrupted() ||
               (options.frames > 0 && frame + 1 >= options.frames);
        hostkit::Host& host = session.Host();
        if (controls.sideBySide != side) {
            side = controls.sideBySide;
            glfwSetWindowSize(window, static_cast<int>(WindowWidth()), static_cast<int>(height));
            if (!host.Resize(WindowWidth(), height, PlayViewport(placement, width, side))) {
                *error = host.Error();
                return false;
            }
        }
        if (!input.FrameAt(playSeconds, &picture, error))
            return false;
        if (host.UploadInput(ToHostPicture(CropInput(picture, placement))))
            return true;
        *error = host.Error();
        return false;
    }
    // The plug-in is given play time rather than the frame index, so pausing holds its clock
    // still.
    double HostSeconds(std::uint64_t) const override { return playSeconds; }
    // The input is blitted to the left half at the output's placement. The screenshot is read from
    // the host's target before the swap. Scripted runs advance exactly 1/fps, for example 0.04 s
    // at 25 fps. Live play sleeps out the rest of the frame and advances by the real time spent,
    // so a 60 ms frame at 25 fps moves play on by 0.06 s.
    bool Finish(std::uint64_t, double milliseconds, PluginSession& session, std::string* error) override {
        pluginMs = milliseconds;
        if (side)
            inputBlit.Draw(session.Host().Input(), placement.viewport);
        if (last && !options.screenshot.empty()) {
            const Image shot = FromHostPicture(session.Host().ReadTarget(), AlphaOutput::OverBlack);
            if (!SavePng(screenshotFile.TemporaryPath(), options.screenshot, shot, error) ||
                !screenshotFile.Commit(error))
                return false;
        }
        glfwSwapBuffers(window);

        const auto now = Clock::now();
        // This is the time between consecutive finished frames, sleep and vsync included, not the
        // plug-in's time alone.
        const double frameMs = Seconds(now - previousFrame) * 1000.0;
        previousFrame = now;
        if (Seconds(now - lastTitle) >= kTitleSeconds) {
            const std::string passes = passTimes.Latest();
            const std::string title = "fxrender play | " + controls.Chosen() + " | " +
                                      std::to_string(static_cast<int>(std::lround(frameMs))) + " ms/frame, plug-in " +
                                      std::to_string(static_cast<int>(std::lround(pluginMs))) + " ms" +
                                      (passes.empty() ? "" : " | " + passes) + (controls.paused ? " | paused" : "");
            glfwSetWindowTitle(window, title.c_str());
            lastTitle = now;
        }
        const double frameSeconds = 1.0 / input.Fps();
        if (options.frames > 0) {
            playSeconds += controls.paused ? 0.0 : frameSeconds;
        } else {
            const double spent = Seconds(Clock::now() - frameStart);
            if (spent < frameSeconds)
                std::this_thread::sleep_for(std::chrono::duration<double>(frameSeconds - spent));
            playSeconds += controls.paused ? 0.0 : Seconds(Clock::now() - frameStart);
        }
        ++drawn;
        // Returning false after the last frame ends RunFrames.
        return !last;
    }

    std::uint64_t Drawn() const { return drawn; }
    double PluginMilliseconds() const { return pluginMs; }

private:
    const PlayOptions& options;
    GLFWwindow* const window;
    Controls& controls;
    LoopingInput& input;
    PassTimesReader& passTimes;
    const std::vector<std::string>& script;  // key names, one a frame from the first
    const Placement placement;
    const std::uint32_t width, height;  // of the output, without the input beside it
    PendingFile& screenshotFile;
    // The current view, which the i key can change away from options.sideBySide.
    bool side;
    bool last = false;
    InputBlit inputBlit;
    Image picture;
    // playSeconds is the time sent to the plug-in and used to pick input frames; it does not grow
    // while paused.
    double playSeconds = 0.0;
    double pluginMs = 0.0;
    std::uint64_t drawn = 0;
    Clock::time_point frameStart;
    Clock::time_point previousFrame = Clock::now();
    Clock::time_point lastTitle = Clock::now() - std::chrono::seconds(1);
};

}  // namespace

// Script keys are checked and the screenshot's pending file is created before any window opens, so
// bad arguments fail early. Locals are destroyed in reverse order. The session goes before the
// window, so the plug-in is unloaded while its context still exists. Standard error is restored
// only after the window closes.
int RunPlay(const PlayOptions& options) {
    std::string error;
    const std::vector<std::string> script = ScriptKeys(options.script);
    for (const std::string& key : script)
        if (std::find(std::begin(kKeyNames), std::end(kKeyNames), key) == std::end(kKeyNames))
            return Fail("unknown key \"" + key + "\" in --script (keys: up down left right shift+left shift+right r "
                        "space i s escape none)");
    PendingFile screenshotFile;
    if (!options.screenshot.empty() &&
        !CreatePendingPng(options.screenshot, "--screenshot", "the screenshot", &screenshotFile, &error))
        return Fail(error);
    const FrameSize demoSize =
        options.size.width ? options.size : FrameSize{kDemoDefaultWidth, kDemoDefaultHeight};
    LoopingInput input;
    if (!input.Open(options.input, demoSize, options.fps, &error) ||
        (!options.screenshot.empty() && !RefuseInputFile(input.Source().Files(), options.input, "--screenshot",
                                                         options.screenshot, "screenshot", &error)) ||
        (!options.saveLook.empty() && !RefuseInputFile(input.Source().Files(), options.input, "--save-look",
                                                       options.saveLook, "look file", &error)))
        return Fail(error);
    // The source is opened again on every loop: only its sizes are kept.
    const std::uint32_t width = options.size.width ? options.size.width : input.Source().DisplayWidth();
    const std::uint32_t height = options.size.height ? options.size.height : input.Source().DisplayHeight();
    const Placement placement = PlaceInput(options.fit, input.Source().Width(), input.Source().Height(),
                                           input.Source().Aspect(), width, height);
    // Memory is checked for the widest window play may need at start.
    if (!CheckFrameMemory(options.sideBySide ? 2 * width : width, height, &error))
        return Fail(error);

    PassTimesReader passTimes;
    Window window;
    if (!window.Open(options.sideBySide ? 2 * width : width, height, &error))
        return Fail(error);
    // The window's framebuffer is the host's: black around the plug-in's viewport.
    PluginSession session;
    // The plug-in is instantiated at the window's full size, with its viewport placed within it.
    if (!session.LoadInWindow(ChosenPlugin(options.plugin), {0, 0, 0, 255}, &error) ||
        !session.CheckIsEffect(&error) ||
        !session.Instantiate(options.sideBySide ? 2 * width : width, height,
                             PlayViewport(placement, width, options.sideBySide), &error))
        return Fail(error);
    std::vector<SettingRequest> requests;
    std::vector<ParameterSetting> settings;
    if (!LookThenSettings(options.look, options.settings, &requests, &error) ||
        !ResolveSettings(requests, session.ReadParameterList(), &settings, &error))
        return Fail(error);
    Controls controls(session, session.Parameters(), options.saveLook);
    controls.sideBySide = options.sideBySide;
    // Settings go through Controls so that its values, and the look printed at the end, include
    // them.
    for (const ParameterSetting& setting : settings)
        controls.Set(setting);
    glfwSetWindowUserPointer(window.Handle(), &controls);
    glfwSetKeyCallback(window.Handle(), &OnKey);
    std::printf("fxrender play: up/down pick a control, left/right change it (shift: finer), r resets it, "
                "space pauses, i shows the input beside the output, s saves a look, escape quits\n%s\n",
                controls.Chosen().c_str());
    std::fflush(stdout);

    PlayPlan plan(options, window.Handle(), controls, input, passTimes, script, placement, width, height,
                  screenshotFile);
    const auto started = Clock::now();
    // This runs until PlayPlan's Finish returns false, a call fails, or an interrupt ends the
    // loop.
    const RunEnd end = RunFrames(session, plan, ParameterSchedule(), 0, &error);
    const double playMs = Seconds(Clock::now() - started) * 1000.0;
    session.Host().Stop();
    if (end == RunEnd::Failed)
        return Fail(error);
    const std::string passes = passTimes.Latest();
    std::printf("fxrender play: %llu frames, %.1f ms per frame (plug-in %.1f ms last)%s%s\n",
                static_cast<unsigned long long>(plan.Drawn()),
                playMs / static_cast<double>(std::max<std::uint64_t>(plan.Drawn(), 1)), plan.PluginMilliseconds(),
                passes.empty() ? "" : "; ", passes.c_str());
    controls.PrintValues();
    std::fflush(stdout);
    if (session.StateLeakCount() > 1)
        std::fprintf(stderr, "fxrender: warning: %zu plug-in calls changed the host's OpenGL state\n",
                     session.StateLeakCount());
    // An interrupt seen by the loop, or one arriving after it, still prints the summary and values
    // before the failure exit.
    if (end == RunEnd::Interrupted || Interrupted())
        return FailInterrupted("");
    return 0;
}

}  // namespace fxrender
