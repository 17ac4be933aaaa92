// fxrender render: a clip through the plug-in, frame by frame, as a host plays it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/fxrender/Commands.h"
#include "tools/fxrender/ContactSheet.h"
#include "tools/fxrender/DemoClip.h"
#include "tools/fxrender/FileNames.h"
#include "tools/fxrender/FrameSink.h"
#include "tools/fxrender/FrameSource.h"
#include "tools/fxrender/PendingFile.h"
#include "tools/fxrender/Placement.h"
#include "tools/fxrender/PluginSession.h"
#include "tools/fxrender/Progress.h"

namespace fxrender {

namespace {

constexpr double kDefaultFps = 24.0;
constexpr double kBeatsPerBar = 4.0;

double Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double BarPhase(double seconds, double bpm) {
    const double bars = seconds * bpm / 60.0 / kBeatsPerBar;
    return bars - std::floor(bars);
}

}  // namespace

int RunRender(const RenderOptions& options) {
    std::string error;
    const std::uint32_t demoWidth = options.size.width ? options.size.width : kDemoDefaultWidth;
    const std::uint32_t demoHeight = options.size.height ? options.size.height : kDemoDefaultHeight;
    std::unique_ptr<FrameSource> source = OpenFrameSource(options.input, demoWidth, demoHeight, &error);
    if (!source)
        return Fail(error);

    const double fps = options.fps > 0.0 ? options.fps : source->Rate() > 0.0 ? source->Rate() : kDefaultFps;
    std::uint64_t frames = options.frames;
    if (frames == 0)
        frames = options.duration > 0.0 ? static_cast<std::uint64_t>(std::max(1.0, std::round(options.duration * fps)))
                                        : source->DefaultFrames(fps);
    if (source->Length() > 0 && frames > source->Length()) {
        std::fprintf(stderr, "fxrender: %s has %llu frames; rendering those\n", options.input.c_str(),
                     static_cast<unsigned long long>(source->Length()));
        frames = source->Length();
    }
    const std::uint32_t width = options.size.width ? options.size.width : source->Width();
    const std::uint32_t height = options.size.height ? options.size.height : source->Height();
    const Placement placement = PlaceInput(options.fit, source->Width(), source->Height(), width, height);

    std::unique_ptr<FrameSink> sink = OpenFrameSink(options.output, width, height, fps, &error);
    if (!sink)
        return Fail(error);
    PendingFile sheetFile;
    if (!options.sheet.empty() && !CreatePendingPng(options.sheet, "--sheet", "the contact sheet", &sheetFile, &error))
        return Fail(error);

    const std::string pluginPath = options.plugin.empty() ? BesideCommand("VyriKavlet.so") : options.plugin;
    PluginSession session;
    if (!session.Load(pluginPath, &error) || !session.CheckIsEffect(&error) ||
        !session.Instantiate(width, height, placement.viewport, &error))
        return Fail(error);
    std::vector<ParameterSetting> settings;
    if (!ResolveSettings(options.settings, session.ReadParameterList(), &settings, &error))
        return Fail(error);
    for (const ParameterSetting& setting : settings)
        if (!setting.ramp && !session.Apply(setting, 0.0, &error))
            return Fail(error);

    hostkit::Host& host = session.Host();
    ContactSheet sheet(frames, fps);
    Progress progress(frames);
    std::chrono::steady_clock::duration pluginTime{};
    const auto started = std::chrono::steady_clock::now();
    Image inputImage;
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        if (Interrupted())
            return Fail("interrupted; nothing written");
        const double clipSeconds = static_cast<double>(frame) / fps;
        const double hostSeconds = options.start + clipSeconds;
        if (!source->Next(clipSeconds, &inputImage, &error))
            return Fail(error);
        const hostkit::Picture input = ToHostPicture(CropInput(inputImage, placement));
        if (!host.SetTime(hostSeconds) ||
            (options.bpm > 0.0 &&
             !host.SetBeatInfo(static_cast<float>(options.bpm), static_cast<float>(BarPhase(hostSeconds, options.bpm)))))
            return Fail(host.Error());
        const double clipProgress = frames > 1 ? static_cast<double>(frame) / static_cast<double>(frames - 1) : 0.0;
        for (const ParameterSetting& setting : settings)
            if (setting.ramp && !session.Apply(setting, clipProgress, &error))
                return Fail(error);

        const auto processStart = std::chrono::steady_clock::now();
        if (!host.ProcessFrame(input))
            return Fail("frame " + std::to_string(frame) + ": " + host.Error());
        const hostkit::Picture output = PlaceOutput(host.ReadOutput(), placement);
        pluginTime += std::chrono::steady_clock::now() - processStart;

        if (options.printParameters) {
            progress.Clear();
            std::printf("frame %llu:", static_cast<unsigned long long>(frame));
            for (const ParameterSetting& setting : settings)
                std::printf(" %s=%s", setting.parameter->name.c_str(), session.ReportedValue(setting).c_str());
            std::printf("\n");
        }
        if (!sink->Write(output, &error))
            return Fail(error);
        if (!options.sheet.empty() && sheet.Wants(frame))
            sheet.Add(frame, PlaceInputLikeOutput(input, placement), output);
        progress.Update(frame + 1);
    }
    if (!sink->Finish(&error) ||
        (!options.sheet.empty() && !SavePng(sheetFile.TemporaryPath(), sheet.Compose(), &error)) ||
        !sink->Commit(&error) || (!options.sheet.empty() && !sheetFile.Commit(&error)))
        return Fail(error);
    const double totalMs = Milliseconds(std::chrono::steady_clock::now() - started);
    progress.Clear();

    std::printf("fxrender: %llu frame%s, %ux%u, %.1f ms per frame (plug-in %.1f ms) -> %s%s%s\n",
                static_cast<unsigned long long>(frames), frames == 1 ? "" : "s", width, height,
                totalMs / static_cast<double>(frames),
                Milliseconds(pluginTime) / static_cast<double>(frames), options.output.c_str(),
                options.sheet.empty() ? "" : ", sheet ", options.sheet.c_str());
    if (session.StateLeakCount() > 1)
        std::fprintf(stderr, "fxrender: warning: %zu plug-in calls changed the host's OpenGL state\n",
                     session.StateLeakCount());
    return 0;
}

}  // namespace fxrender
