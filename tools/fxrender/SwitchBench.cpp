// fxrender bench --scenario switch: a show, where controls are switched live. Studio_3D,
// Motion_Mode and Material change in turn every 10 frames over 60 frames of the moving demo
// clip, from the first frame after instantiation on; each frame is timed alone, and the longest
// is set against the median. A frame that waits for a shader compiler stands out here.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/fxrender/Commands.h"
#include "tools/fxrender/DemoClip.h"
#include "tools/fxrender/FrameLoop.h"
#include "tools/fxrender/PluginSession.h"

namespace fxrender {

namespace {

constexpr int kFrames = 60;
constexpr int kSwitchEvery = 10;
constexpr double kFrameSeconds = 1.0 / 60.0;

// What changes at frames 10, 20, ... 50 (the first frame runs on the starting settings).
const char* const kSwitches[] = {"Studio_3D=1", "Motion_Mode=Motion", "Material=Sparks", "Studio_3D=0",
                                 "Motion_Mode=No Motion"};
const char* const kStart[] = {"Scope=Person", "Debris=0.8", "Studio_3D=0", "Motion_Mode=No Motion", "Material=None"};

bool ParallelCompileOffered() {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && (std::strcmp(name, "GL_KHR_parallel_shader_compile") == 0 ||
                     std::strcmp(name, "GL_ARB_parallel_shader_compile") == 0))
            return true;
    }
    return false;
}

double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 ? samples[n / 2] : 0.5 * (samples[n / 2 - 1] + samples[n / 2]);
}

// What frame `frame` switched, for the report.
std::string SwitchedAt(int frame) {
    if (frame == 0)
        return "first frame";
    return frame % kSwitchEvery == 0 ? kSwitches[frame / kSwitchEvery - 1] : "no switch";
}

struct Show {
    double instantiation = 0.0;
    std::vector<double> frames;  // milliseconds
};

// The show's frames: the moving demo clip from 1 s on, each frame timed alone.
class ShowPlan : public FramePlan {
public:
    ShowPlan(const FrameSize& size, std::vector<double>* frames) : clip(size.width, size.height), frames(frames) {
        timeOnGpu = true;
    }

    bool Prepare(std::uint64_t frame, PluginSession& session, std::string* error) override {
        clip.HostFrame(HostSeconds(frame), &input);
        if (session.Host().UploadInput(input))
            return true;
        *error = session.Host().Error();
        return false;
    }
    double HostSeconds(std::uint64_t frame) const override { return 1.0 + static_cast<double>(frame) * kFrameSeconds; }
    bool Finish(std::uint64_t, double milliseconds, PluginSession&, std::string*) override {
        frames->push_back(milliseconds);
        return true;
    }

private:
    const DemoClip clip;
    hostkit::Picture input;
    std::vector<double>* frames;
};

// One instance from instantiation on through the switches.
RunEnd RunShow(PluginSession& session, const BenchOptions& options, const FrameSize& size, Show* show,
               std::string* error) {
    hostkit::Host& host = session.Host();
    if (host.Instance() && !host.Deinstantiate()) {
        *error = host.Error();
        return RunEnd::Failed;
    }
    glFinish();
    const auto started = std::chrono::steady_clock::now();
    if (!session.Instantiate(size.width, size.height, error))
        return RunEnd::Failed;
    glFinish();
    show->instantiation = MillisecondsSince(started);

    // The starting settings are sent before the first frame, as a host restoring a show does.
    std::vector<SettingRequest> start, given;
    for (const char* setting : kStart)
        start.push_back({setting, ""});
    std::vector<ParameterSetting> settings;
    if (!LookThenSettings(options.look, options.settings, &given, error))
        return RunEnd::Failed;
    start.insert(start.end(), given.begin(), given.end());
    if (!ResolveSettings(start, session.ReadParameterList(), &settings, error))
        return RunEnd::Failed;
    ParameterSchedule schedule(kFrames);
    schedule.Add(settings);
    for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
        ParameterSetting switched;
        if (!ResolveSetting(kSwitches[i], session.Parameters(), &switched, error))
            return RunEnd::Failed;
        schedule.Add(switched, (i + 1) * kSwitchEvery);
    }
    show->frames.clear();
    ShowPlan plan(size, &show->frames);
    return RunFrames(session, plan, schedule, kFrames, error);
}

void PrintShow(const Show& show) {
    const double median = Median(show.frames);
    const auto& times = show.frames;
    const int longest = static_cast<int>(std::max_element(times.begin(), times.end()) - times.begin());
    std::printf("instantiation %.1f ms; median frame %.2f ms, longest %.2f ms (%.2fx) at frame %d (%s)\n",
                show.instantiation, median, times[longest], times[longest] / median, longest,
                SwitchedAt(longest).c_str());
    std::printf("    switching frames:");
    for (int frame = 0; frame < kFrames; frame += kSwitchEvery)
        std::printf(" %s %.1f ms (%.2fx)%s", SwitchedAt(frame).c_str(), times[frame], times[frame] / median,
                    frame + kSwitchEvery < kFrames ? "," : "\n");
    std::fflush(stdout);
}

}  // namespace

int RunSwitchBench(const BenchOptions& options, const std::string& pluginPath) {
    if (options.json)
        return Fail("the switch scenario prints text only (no --json)");
    std::string error;
    PluginSession session;
    if (!session.Load(pluginPath, &error) || !session.CheckIsEffect(&error))
        return Fail(error);
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool parallel = ParallelCompileOffered();
    std::printf("%s, switch scenario on the demo clip: every %d frames one of %s, %s, %s, %s, %s; "
                "%d frames from instantiation on, on %s\n",
                pluginPath.c_str(), kSwitchEvery, kSwitches[0], kSwitches[1], kSwitches[2], kSwitches[3],
                kSwitches[4], kFrames, renderer.c_str());
    PrintSoftwareNote(renderer);
    for (const FrameSize& size : options.sizes) {
        // With the driver's parallel compile, then with the context's compiler threads set to 0,
        // which asks it to compile serially.
        for (const bool serial : {false, true}) {
            if (serial && !parallel)
                break;
            if (parallel)
                glMaxShaderCompilerThreadsKHR(serial ? 0u : 0xFFFFFFFFu);
            Show show;
            const RunEnd end = RunShow(session, options, size, &show, &error);
            if (end == RunEnd::Interrupted)
                return FailInterrupted("");
            if (end == RunEnd::Failed)
                return Fail(error);
            std::printf("%ux%u, %-28s ", size.width, size.height,
                        !parallel ? "no parallel compile offered:" : serial ? "compiler threads 0 (serial):"
                                                                             : "parallel compile:");
            PrintShow(show);
        }
    }
    if (parallel)
        glMaxShaderCompilerThreadsKHR(0xFFFFFFFFu);
    return 0;
}

}  // namespace fxrender
