// fxrender bench: milliseconds per frame of the plug-in against a one-pass full-frame copy
// (the copy plug-in) in the same context, on the same input, frame by frame in turn so both
// meet the same load on a shared machine.
#include <GL/glew.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/fxrender/Commands.h"
#include "tools/fxrender/DemoClip.h"
#include "tools/fxrender/PluginSession.h"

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

struct SizeResult {
    FrameSize size;
    Spread plugin;
    Spread copy;
};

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

// One frame's time: glFinish before each clock read, so the time is the frame's GPU work.
template <typename Draw>
bool TimeFrame(Draw draw, double* milliseconds) {
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    const bool drawn = draw();
    glFinish();
    *milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return drawn;
}

}  // namespace

int RunBench(const BenchOptions& options) {
    std::string error;
    const std::string pluginPath = options.plugin.empty() ? BesideCommand("VyriKavlet.so") : options.plugin;
    const std::string baselinePath = options.baseline.empty() ? BesideCommand("CopyPlugin.so") : options.baseline;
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
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));

    std::vector<SizeResult> results;
    for (const FrameSize& size : options.sizes) {
        if (host.Instance() && !host.Deinstantiate())
            return Fail(host.Error());
        if (!session.Instantiate(size.width, size.height, &error))
            return Fail(error);
        std::vector<ParameterSetting> settings;
        if (!ResolveSettings(options.settings, session.ReadParameterList(), &settings, &error))
            return Fail(error);
        host.PrepareHostState();
        const FFInstanceID copy = baseline.Instantiate({0, 0, size.width, size.height});
        if (!copy)
            return Fail("copy baseline " + baselinePath + " failed to instantiate");

        // Uploaded once: the timed frames measure the effects, not the upload.
        if (!host.ProcessFrame(ToHostPicture(DemoClip(size.width, size.height).Frame(kInputSeconds))))
            return Fail(host.Error());
        FFGLTextureStruct inputTexture = host.Input().Info();
        FFGLTextureStruct* inputs[] = {&inputTexture};
        const ProcessOpenGLStruct copyFrame{1, inputs, host.Output().Framebuffer()};

        std::vector<double> pluginMs, copyMs;
        const std::uint64_t total = options.warmUp + options.frames;
        for (std::uint64_t frame = 0; frame < total; ++frame) {
            if (Interrupted())
                return Fail("interrupted");
            const double seconds = static_cast<double>(frame) * kFrameSeconds;
            const double progress = total > 1 ? static_cast<double>(frame) / static_cast<double>(total - 1) : 0.0;
            for (const ParameterSetting& setting : settings)
                if (!session.Apply(setting, progress, &error))
                    return Fail(error);
            if (!host.SetTime(seconds) || baseline.SetTime(copy, seconds) != FF_SUCCESS)
                return Fail("FF_SET_TIME failed");
            double pluginSample = 0.0, copySample = 0.0;
            const bool drawn =
                TimeFrame([&] { return host.ProcessTexture(inputTexture) == FF_SUCCESS; }, &pluginSample) &&
                TimeFrame(
                    [&] {
                        host.Output().Clear(hostkit::kHostClearColour);
                        host.PrepareHostState();
                        return baseline.ProcessOpenGL(copy, copyFrame) == FF_SUCCESS;
                    },
                    &copySample);
            if (!drawn) {
                baseline.Deinstantiate(copy);
                return Fail("a frame at " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                            " answered FF_FAIL");
            }
            if (frame >= options.warmUp) {
                pluginMs.push_back(pluginSample);
                copyMs.push_back(copySample);
            }
        }
        host.PrepareHostState();
        baseline.Deinstantiate(copy);
        results.push_back({size, SpreadOf(pluginMs), SpreadOf(copyMs)});
        if (!options.json) {
            if (results.size() == 1)
                std::printf("%s against the copy baseline, %llu frames after %llu warm-up, on %s\n"
                            "%-10s  %14s %11s  %14s %11s  %7s\n",
                            pluginPath.c_str(), static_cast<unsigned long long>(options.frames),
                            static_cast<unsigned long long>(options.warmUp), renderer.c_str(), "size",
                            "plug-in median", "p95", "copy median", "p95", "ratio");
            const SizeResult& r = results.back();
            std::printf("%-10s  %11.2f ms %8.2f ms  %11.2f ms %8.2f ms  %6.1fx\n",
                        (std::to_string(size.width) + "x" + std::to_string(size.height)).c_str(), r.plugin.median,
                        r.plugin.p95, r.copy.median, r.copy.p95, r.plugin.median / r.copy.median);
            std::fflush(stdout);
        }
    }
    if (!options.json) {
        std::printf("peak resident memory: %.0f MB (the whole process: host, both plug-ins, OpenGL driver)\n",
                    PeakResidentMegabytes());
        return 0;
    }
    std::string json = "{\"plugin\": " + JsonText(pluginPath) + ", \"baseline\": " + JsonText(baselinePath) +
                       ", \"renderer\": " + JsonText(renderer) + ", \"frames\": " + std::to_string(options.frames) +
                       ", \"warmup\": " + std::to_string(options.warmUp) + ", \"sizes\": [";
    char number[256];
    for (std::size_t i = 0; i < results.size(); ++i) {
        const SizeResult& r = results[i];
        std::snprintf(number, sizeof number,
                      "%s{\"width\": %u, \"height\": %u, \"plugin_ms\": {\"median\": %.3f, \"p95\": %.3f}, "
                      "\"copy_ms\": {\"median\": %.3f, \"p95\": %.3f}, \"ratio\": %.3f}",
                      i ? ", " : "", r.size.width, r.size.height, r.plugin.median, r.plugin.p95, r.copy.median,
                      r.copy.p95, r.plugin.median / r.copy.median);
        json += number;
    }
    std::snprintf(number, sizeof number, "], \"peak_rss_mb\": %.1f}", PeakResidentMegabytes());
    std::printf("%s%s\n", json.c_str(), number);
    return 0;
}

}  // namespace fxrender
