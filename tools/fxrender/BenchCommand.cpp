// fxrender bench: milliseconds per frame of the plug-in against a one-pass full-frame copy
// (the copy plug-in) in the same context, on the same input, frame by frame in turn so both
// meet the same load on a shared machine; with the plug-in's own pass timers per section, its
// instantiation time and, for debris, the same frames without debris.
#include <GL/glew.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/PassTimesLine.h"
#include "tools/fxrender/Commands.h"
#include "tools/fxrender/DemoClip.h"
#include "tools/fxrender/FrameLoop.h"
#include "tools/fxrender/FrameSource.h"
#include "tools/fxrender/PluginSession.h"
#include "tools/fxrender/StreamCapture.h"
#include "tools/hostkit/GLObjectCensus.h"

namespace fxrender {

namespace {

// Host time advances as at 60 frames per second.
constexpr double kFrameSeconds = 1.0 / 60.0;
// The fixed input: the demo clip mid-stride.
constexpr double kInputSeconds = 1.0;

struct Spread {
    double median = 0.0;
    double p95 = 0.0;
};

Spread SpreadOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    Spread spread;
    spread.median = n % 2 ? samples[n / 2] : 0.5 * (samples[n / 2 - 1] + samples[n / 2]);
    spread.p95 = samples[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n))) - 1];
    return spread;
}

// The plug-in's pass timers (switched on for it before it is loaded) print the average of each
// section over every 30 frames of the process on standard error.
constexpr std::uint64_t kReportFrames = passtimers::kFramesPerLine;
using passtimers::kSectionCount;
using passtimers::kSectionNames;
using passtimers::SectionTimes;

struct SizeResult {
    FrameSize size;
    Spread plugin;
    Spread copy;
    Spread withoutDebris;  // the debris scenario only
    double instantiateAlone = 0.0;
    double instantiateWithOneAlive = 0.0;
    SectionTimes sections{};
    // The passes timed inside the sections, summed over the windows like `sections`.
    std::vector<passtimers::PassTime> passes;
    int windows = 0;  // whole report windows of timed frames in `sections`
    // GPU memory each instance owned at the end (its textures and buffers), bytes.
    long long gpuBytes = 0;
    long long gpuBytesWithoutDebris = 0;  // the debris scenario only
};

// The bytes of textures and buffers an instance owns: what the census loses when it goes.
template <typename Deinstantiate>
long long OwnGPUBytes(Deinstantiate deinstantiate) {
    glFinish();
    const long long with = hostkit::GLObjectCensus::Take().Bytes();
    deinstantiate();
    glFinish();
    return with - hostkit::GLObjectCensus::Take().Bytes();
}

void AddPassTime(const passtimers::PassTime& time, std::vector<passtimers::PassTime>* sums) {
    for (passtimers::PassTime& sum : *sums)
        if (sum.section == time.section && sum.pass == time.pass) {
            sum.milliseconds += time.milliseconds;
            return;
        }
    sums->push_back(time);
}

// Reads standard error caught around plug-in calls: report lines are summed into `sums` and
// pass lines into `passSums`, everything else goes on to standard error. Answers the number
// of reports.
int TakeReports(const std::string& caught, SectionTimes* sums, std::vector<passtimers::PassTime>* passSums) {
    int reports = 0;
    std::stringstream lines(caught);
    for (std::string line; std::getline(lines, line);) {
        SectionTimes ms{};
        passtimers::PassTime pass;
        if (passtimers::ParsePassLine(line, &pass)) {
            AddPassTime(pass, passSums);
        } else if (passtimers::ParseLine(line, &ms)) {
            for (int i = 0; i < kSectionCount; ++i)
                (*sums)[i] += ms[i];
            ++reports;
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    return reports;
}
std::string JsonText(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

double PeakResidentMegabytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports kilobytes
}

// The debris scenario's comparison: the plug-in without debris, from a private copy of its
// library, so its frames stay out of the plug-in's pass timers (its copy reads FX_PASS_TIMES
// unset) and its instance does not count as one alive for the plug-in.
class Reference {
public:
    ~Reference() {
        if (instance)
            library.Deinstantiate(instance);
    }
    bool Load(const std::string& pluginPath, std::string* error) {
        char folder[] = "/tmp/fxbench-XXXXXX";
        if (!mkdtemp(folder)) {
            *error = "no temporary folder for the reference copy of the plug-in";
            return false;
        }
        const std::string copy = std::string(folder) + "/reference.so";
        {
            std::ifstream from(pluginPath, std::ios::binary);
            std::ofstream to(copy, std::ios::binary);
            to << from.rdbuf();
        }
        unsetenv("FX_PASS_TIMES");
        const bool loaded = library.Load(copy);
        setenv("FX_PASS_TIMES", "", 1);
        unlink(copy.c_str());  // the loaded library stays mapped
        rmdir(folder);
        if (!loaded)
            *error = "reference copy of the plug-in: " + library.Error();
        return loaded;
    }
    bool Instantiate(const FrameSize& size) {
        Deinstantiate();
        instance = library.Instantiate({0, 0, size.width, size.height});
        return instance != nullptr;
    }
    void Deinstantiate() {
        if (instance)
            library.Deinstantiate(instance);
        instance = nullptr;
    }
    hostkit::PluginLibrary& Library() { return library; }
    FFInstanceID Instance() const { return instance; }

private:
    hostkit::PluginLibrary library;
    FFInstanceID instance = nullptr;
};

// A size's frames: the plug-in's frame timed by the loop, its pass-timer reports caught around
// it, then the copy and the reference drawn from the same input and timed the same way.
class BenchPlan : public FramePlan {
public:
    BenchPlan(const std::string& inputName, FrameSize size, std::uint64_t warmUp, hostkit::PluginLibrary& baseline,
              FFInstanceID copy, Reference* reference, const ParameterSchedule& referenceSchedule, SizeResult* result)
        : inputName(inputName), size(size), warmUp(warmUp), baseline(baseline), copy(copy), reference(reference),
          referenceSchedule(referenceSchedule), result(result) {
        timeOnGpu = true;
    }

    bool Prepare(std::uint64_t frame, PluginSession& session, std::string* error) override {
        hostkit::Host& host = session.Host();
        if (!inputName.empty()) {
            // Frames of an input are uploaded in turn, untimed, the input reopened when it ends.
            if (!source || (source->Length() > 0 && sourceFrames == source->Length())) {
                source = OpenFrameSource(inputName, size.width, size.height, error);
                sourceFrames = 0;
                if (!source)
                    return false;
            }
            const double rate = source->Rate() > 0.0 ? source->Rate() : 1.0 / kFrameSeconds;
            if (!source->Next(static_cast<double>(sourceFrames++) / rate, &inputImage, error))
                return false;
            if (!host.UploadInput(ToHostPicture(inputImage))) {
                *error = host.Error();
                return false;
            }
        }
        if (reference && !referenceSchedule.Apply(reference->Library(), reference->Instance(), frame, error)) {
            *error = "the reference without debris refused a setting";
            return false;
        }
        caught.emplace(STDERR_FILENO, stderr);
        return true;
    }
    double HostSeconds(std::uint64_t frame) const override { return static_cast<double>(frame) * kFrameSeconds; }
    bool Finish(std::uint64_t frame, double milliseconds, PluginSession& session, std::string* error) override {
        // Reports of warm-up windows are left out.
        result->windows += EndCatching(frame >= warmUp);

        hostkit::Host& host = session.Host();
        const double seconds = HostSeconds(frame);
        FFGLTextureStruct inputTexture = host.Input().Info();
        FFGLTextureStruct* inputs[] = {&inputTexture};
        const ProcessOpenGLStruct frameStruct{1, inputs, host.Output().Framebuffer()};
        const auto hostFrame = [&](hostkit::PluginLibrary& library, FFInstanceID instance) {
            host.Output().Clear(hostkit::kHostClearColour);
            host.PrepareHostState();
            return library.ProcessOpenGL(instance, frameStruct) == FF_SUCCESS;
        };
        double copySample = 0.0, withoutSample = 0.0;
        if (baseline.SetTime(copy, seconds) != FF_SUCCESS ||
            (reference && reference->Library().SetTime(reference->Instance(), seconds) != FF_SUCCESS)) {
            *error = "FF_SET_TIME failed";
            return false;
        }
        if (!TimeDraw(true, [&] { return hostFrame(baseline, copy); }, &copySample) ||
            (reference &&
             !TimeDraw(true, [&] { return hostFrame(reference->Library(), reference->Instance()); }, &withoutSample))) {
            *error = "a frame at " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                     " answered FF_FAIL";
            return false;
        }
        if (frame >= warmUp) {
            pluginMs.push_back(milliseconds);
            copyMs.push_back(copySample);
            withoutMs.push_back(withoutSample);
        }
        return true;
    }

    // Ends catching standard error around the plug-in's frame, its reports summed into the
    // result when `timed` (else dropped), everything else passed on; answers the reports taken.
    // A run that stopped in the middle of a frame calls it too.
    int EndCatching(bool timed) {
        if (!caught)
            return 0;
        SectionTimes warmUpSums{};
        std::vector<passtimers::PassTime> warmUpPasses;
        const int reports = TakeReports(caught->Finish(), timed ? &result->sections : &warmUpSums,
                                        timed ? &result->passes : &warmUpPasses);
        caught.reset();
        return timed ? reports : 0;
    }

    std::vector<double> pluginMs, copyMs, withoutMs;

private:
    const std::string& inputName;
    const FrameSize size;
    const std::uint64_t warmUp;
    hostkit::PluginLibrary& baseline;
    const FFInstanceID copy;
    Reference* const reference;  // the debris scenario only
    const ParameterSchedule& referenceSchedule;
    SizeResult* const result;
    std::unique_ptr<FrameSource> source;
    std::uint64_t sourceFrames = 0;
    Image inputImage;
    std::optional<StreamCapture> caught;  // standard error during the plug-in's frame
};

void PrintSizeResult(const SizeResult& r, bool debris) {
    std::printf("%-10s  %11.2f ms %8.2f ms  %11.2f ms %8.2f ms  %6.1fx",
                (std::to_string(r.size.width) + "x" + std::to_string(r.size.height)).c_str(), r.plugin.median,
                r.plugin.p95, r.copy.median, r.copy.p95, r.plugin.median / r.copy.median);
    if (debris)
        std::printf("  %11.2f ms %8.2f ms  %6.2fx", r.withoutDebris.median, r.withoutDebris.p95,
                    r.plugin.median / r.withoutDebris.median);
    std::printf("\n  sections ms:");
    if (r.windows == 0)
        std::printf(" none (the pass timers report every %llu timed frames)",
                    static_cast<unsigned long long>(kReportFrames));
    for (int i = 0; r.windows > 0 && i < kSectionCount; ++i)
        std::printf(" %s %.2f", kSectionNames[i], r.sections[i]);
    if (r.windows > 0 && !r.passes.empty()) {
        std::printf("\n  passes ms:");
        for (const passtimers::PassTime& pass : r.passes)
            std::printf(" %s/%s %.2f", pass.section.c_str(), pass.pass.c_str(), pass.milliseconds);
    }
    std::printf("\n  instantiation: %.1f ms alone, %.1f ms with one alive\n", r.instantiateAlone,
                r.instantiateWithOneAlive);
    std::printf("  GPU memory of the instance: %.1f MB of textures and buffers", static_cast<double>(r.gpuBytes) / 1e6);
    if (debris)
        std::printf(", without debris %.1f MB (debris adds %.1f MB)",
                    static_cast<double>(r.gpuBytesWithoutDebris) / 1e6,
                    static_cast<double>(r.gpuBytes - r.gpuBytesWithoutDebris) / 1e6);
    std::printf("\n");
    std::fflush(stdout);
}

// A size's times as the "sizes" entries have always been read, and its details apart.
std::string JsonSizeResult(const SizeResult& r) {
    char number[512];
    std::snprintf(number, sizeof number,
                  "{\"width\": %u, \"height\": %u, \"plugin_ms\": {\"median\": %.3f, \"p95\": %.3f}, "
                  "\"copy_ms\": {\"median\": %.3f, \"p95\": %.3f}, \"ratio\": %.3f}",
                  r.size.width, r.size.height, r.plugin.median, r.plugin.p95, r.copy.median, r.copy.p95,
                  r.plugin.median / r.copy.median);
    return number;
}

std::string JsonSizeDetails(const SizeResult& r, bool debris) {
    char number[512];
    std::snprintf(number, sizeof number,
                  "{\"width\": %u, \"height\": %u, \"instantiate_ms\": {\"alone\": %.3f, \"with_one_alive\": %.3f}, "
                  "\"gpu_bytes\": %lld",
                  r.size.width, r.size.height, r.instantiateAlone, r.instantiateWithOneAlive, r.gpuBytes);
    std::string json = number;
    if (debris) {
        std::snprintf(number, sizeof number,
                      ", \"without_debris_ms\": {\"median\": %.3f, \"p95\": %.3f}, \"debris_ratio\": %.3f, "
                      "\"gpu_bytes_without_debris\": %lld",
                      r.withoutDebris.median, r.withoutDebris.p95, r.plugin.median / r.withoutDebris.median,
                      r.gpuBytesWithoutDebris);
        json += number;
    }
    json += ", \"sections_ms\": ";
    if (r.windows == 0)
        return json + "null}";
    for (int i = 0; i < kSectionCount; ++i) {
        std::snprintf(number, sizeof number, "%s\"%s\": %.3f", i ? ", " : "{", kSectionNames[i], r.sections[i]);
        json += number;
    }
    json += "}, \"passes_ms\": {";
    for (std::size_t i = 0; i < r.passes.size(); ++i) {
        std::snprintf(number, sizeof number, ": %.3f", r.passes[i].milliseconds);
        json += (i ? ", " : "") + JsonText(r.passes[i].section + "/" + r.passes[i].pass) + number;
    }
    return json + "}}";
}

}  // namespace

bool IsSoftwareRenderer(const std::string& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (renderer.find(name) != std::string::npos)
            return true;
    return false;
}

void PrintSoftwareNote(const std::string& renderer) {
    if (IsSoftwareRenderer(renderer))
        std::printf("note: %s is a software renderer: these times are the CPU's, many times a GPU's\n",
                    renderer.c_str());
}

int RunBench(const BenchOptions& options) {
    std::string error;
    const std::string pluginPath = ChosenPlugin(options.plugin);
    if (options.scenario == "switch")
        return RunSwitchBench(options, PluginFile(pluginPath));
    const std::string baselinePath = options.baseline.empty() ? BesideCommand("CopyPlugin.so") : options.baseline;
    const bool debris = options.scenario == "debris";
    // Read by the plug-in once, when it is loaded.
    setenv("FX_PASS_TIMES", "", 1);
    PluginSession session;
    if (!session.Load(pluginPath, &error) || !session.CheckIsEffect(&error))
        return Fail(error);
    hostkit::Host& host = session.Host();
    // The baseline lives in the host's context, next to the plug-in.
    hostkit::PluginLibrary baseline;
    if (!baseline.Load(PluginFile(baselinePath)))
        return Fail("copy baseline: " + baseline.Error() + " (build the CopyPlugin target, or give --baseline PATH)");
    std::size_t baselineLeaks = 0;
    baseline.SetStateCheck([&baselineLeaks](const std::string& report) {
        if (baselineLeaks++ == 0)
            std::fprintf(stderr, "fxrender: warning: copy baseline: %s\n", report.c_str());
    });
    Reference reference;
    if (debris && !reference.Load(PluginFile(pluginPath), &error))
        return Fail(error);
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));

    // The scenario's settings first, so --look and --set override them; the reference sends
    // no debris.
    std::vector<SettingRequest> requests, given;
    if (debris)
        requests = {{"Scope=Person", ""}, {"Material=Fragment", ""}, {"Debris=0.8", ""}};
    if (!LookThenSettings(options.look, options.settings, &given, &error))
        return Fail(error);
    requests.insert(requests.end(), given.begin(), given.end());
    std::vector<SettingRequest> referenceRequests = requests;
    referenceRequests.push_back({"Material=None", ""});
    const std::string inputName = !options.input.empty() ? options.input : debris ? "demo:" : "";

    std::uint64_t pluginFrames = 0;  // every frame of the plug-in's library, for its report windows
    std::vector<SizeResult> results;
    for (const FrameSize& size : options.sizes) {
        SizeResult result;
        result.size = size;
        if (host.Instance() && !host.Deinstantiate())
            return Fail(host.Error());
        glFinish();
        auto started = std::chrono::steady_clock::now();
        if (!session.Instantiate(size.width, size.height, &error))
            return Fail(error);
        glFinish();
        result.instantiateAlone = MillisecondsSince(started);
        host.PrepareHostState();
        started = std::chrono::steady_clock::now();
        const FFInstanceID second = host.Library().Instantiate({0, 0, size.width, size.height});
        glFinish();
        result.instantiateWithOneAlive = MillisecondsSince(started);
        if (!second)
            return Fail("a second instance failed to instantiate beside the first");
        host.Library().Deinstantiate(second);

        std::vector<ParameterSetting> settings, referenceSettings;
        if (!ResolveSettings(requests, session.ReadParameterList(), &settings, &error) ||
            !ResolveSettings(referenceRequests, session.Parameters(), &referenceSettings, &error))
            return Fail(error);
        host.PrepareHostState();
        if (debris && !reference.Instantiate(size))
            return Fail("the reference without debris failed to instantiate");
        const FFInstanceID copy = baseline.Instantiate({0, 0, size.width, size.height});
        if (!copy)
            return Fail("copy baseline " + baselinePath + " failed to instantiate");

        // Without an input of its own, one still frame uploaded once: the timed frames measure
        // the effects, not the upload.
        if (inputName.empty() &&
            !host.UploadInput(ToHostPicture(DemoClip(size.width, size.height).Frame(kInputSeconds))))
            return Fail(host.Error());
        // Warm-up, then (for whole report windows) until the next window starts, then timed.
        std::uint64_t warmUp = options.warmUp;
        if (options.frames >= kReportFrames)
            warmUp += (kReportFrames - (pluginFrames + warmUp) % kReportFrames) % kReportFrames;
        const std::uint64_t total = warmUp + options.frames;
        ParameterSchedule schedule(total), referenceSchedule(total);
        schedule.Add(settings);
        referenceSchedule.Add(referenceSettings);
        BenchPlan plan(inputName, size, warmUp, baseline, copy, debris ? &reference : nullptr, referenceSchedule,
                       &result);
        const RunEnd end = RunFrames(session, plan, schedule, total, &error);
        plan.EndCatching(false);
        pluginFrames += total;
        if (end != RunEnd::Done)
            baseline.Deinstantiate(copy);
        if (end == RunEnd::Interrupted)
            return FailInterrupted("");
        if (end == RunEnd::Failed)
            return Fail(error);
        host.PrepareHostState();
        baseline.Deinstantiate(copy);
        bool deinstantiated = true;
        result.gpuBytes = OwnGPUBytes([&] { deinstantiated = host.Deinstantiate(); });
        if (!deinstantiated)
            return Fail(host.Error());
        if (debris)
            result.gpuBytesWithoutDebris = OwnGPUBytes([&] { reference.Deinstantiate(); });
        result.plugin = SpreadOf(plan.pluginMs);
        result.copy = SpreadOf(plan.copyMs);
        result.withoutDebris = SpreadOf(plan.withoutMs);
        for (double& ms : result.sections)
            ms = result.windows > 0 ? ms / result.windows : 0.0;
        for (passtimers::PassTime& pass : result.passes)
            pass.milliseconds = result.windows > 0 ? pass.milliseconds / result.windows : 0.0;
        results.push_back(result);
        if (!options.json) {
            if (results.size() == 1) {
                std::printf("%s, %s scenario on %s, against the copy baseline, %llu frames after %llu warm-up, on %s\n",
                            pluginPath.c_str(), options.scenario.c_str(),
                            inputName.empty() ? "a still frame of the demo clip" : inputName.c_str(),
                            static_cast<unsigned long long>(options.frames),
                            static_cast<unsigned long long>(options.warmUp), renderer.c_str());
                PrintSoftwareNote(renderer);
                std::printf("%-10s  %14s %11s  %14s %11s  %7s%s\n", "size", "plug-in median", "p95", "copy median",
                            "p95", "ratio", debris ? "  no-debris med.         p95   debris" : "");
            }
            PrintSizeResult(results.back(), debris);
        }
    }
    if (!options.json) {
        std::printf("peak resident memory: %.0f MB (the whole process: host, plug-ins, OpenGL driver)\n",
                    PeakResidentMegabytes());
        return 0;
    }
    std::string json = "{\"plugin\": " + JsonText(pluginPath) + ", \"baseline\": " + JsonText(baselinePath) +
                       ", \"scenario\": " + JsonText(options.scenario) + ", \"input\": " + JsonText(inputName) +
                       ", \"renderer\": " + JsonText(renderer) +
                       ", \"software_renderer\": " + (IsSoftwareRenderer(renderer) ? "true" : "false") + ", \"frames\": " + std::to_string(options.frames) +
                       ", \"warmup\": " + std::to_string(options.warmUp) + ", \"sizes\": [";
    for (std::size_t i = 0; i < results.size(); ++i)
        json += (i ? ", " : "") + JsonSizeResult(results[i]);
    json += "], \"details\": [";
    for (std::size_t i = 0; i < results.size(); ++i)
        json += (i ? ", " : "") + JsonSizeDetails(results[i], debris);
    char number[64];
    std::snprintf(number, sizeof number, "], \"peak_rss_mb\": %.1f}", PeakResidentMegabytes());
    std::printf("%s%s\n", json.c_str(), number);
    return 0;
}

}  // namespace fxrender
