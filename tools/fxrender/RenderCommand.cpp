// fxrender render: a clip through the plug-in, frame by frame, as a host plays it. Decoding
// runs ahead on a thread of its own and encoding follows on another, and each frame is read
// back while the next one is drawn, so the whole costs little more than the plug-in's frames.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/fxrender/Commands.h"
#include "tools/fxrender/ContactSheet.h"
#include "tools/fxrender/DemoClip.h"
#include "tools/fxrender/FileNames.h"
#include "tools/fxrender/FrameLoop.h"
#include "tools/fxrender/FrameSink.h"
#include "tools/fxrender/FrameQueue.h"
#include "tools/fxrender/FrameSource.h"
#include "tools/fxrender/Parameters.h"
#include "tools/fxrender/PendingFile.h"
#include "tools/fxrender/Placement.h"
#include "tools/fxrender/PluginSession.h"
#include "tools/fxrender/Progress.h"
#include "tools/fxrender/ReadBack.h"

namespace fxrender {

namespace {

// Frames waiting between the threads: enough to ride over an uneven frame, few enough to keep
// memory small at 4K.
constexpr std::size_t kQueuedFrames = 3;
// Pictures done with go back to the thread that fills them, so steady frames allocate (and
// fault in) no new pixel memory: as many as can be in flight on the way there.
constexpr std::size_t kSparePictures = kQueuedFrames + 2;

struct DecodedFrame {
    hostkit::Picture picture;
    std::string error;   // set when decoding failed; the last item then
    bool ended = false;  // with the error: the input ended before the frames it declared
};

// The decoding and encoding threads of one render. Stop() (also on destruction) makes both end
// and waits for them; frames still queued for the sink are written only when `keep` is set.
class RenderThreads {
public:
    RenderThreads(FrameSource& source, FrameSink& sink, std::uint64_t frames, FrameRate rate,
                  const Placement& placement)
        : decoded(kQueuedFrames), toEncode(kQueuedFrames), spareInputs(kSparePictures), spareOutputs(kSparePictures) {
        decoder = std::thread([this, &source, frames, rate, placement] {
            for (std::uint64_t frame = 0; frame < frames && !abandon; ++frame) {
                DecodedFrame item;
                spareInputs.TryPop(&item.picture);
                if (!source.NextPicture(rate.SecondsOf(frame), placement, &item.picture, &item.error) &&
                    item.error.empty())
                    item.error = "frame " + std::to_string(frame) + " could not be decoded";
                item.ended = source.Ended();
                const bool failed = !item.error.empty();
                if (!decoded.Push(std::move(item)) || failed)
                    break;
            }
            decoded.Close();
        });
        encoder = std::thread([this, &sink] {
            OutputFrame frame;
            while (toEncode.Pop(&frame)) {
                if (!abandon && !failed && !sink.Write(frame, &encodeError))
                    failed = true;
                spareOutputs.TryPush(std::move(frame));
            }
        });
    }
    ~RenderThreads() { Stop(false); }
    RenderThreads(const RenderThreads&) = delete;
    RenderThreads& operator=(const RenderThreads&) = delete;

    // The next input frame in order; false with *error when there is none, *ended telling
    // whether the input simply ended early.
    bool NextInput(hostkit::Picture* picture, std::string* error, bool* ended) {
        DecodedFrame item;
        if (!decoded.Pop(&item)) {
            *error = "the input ended early";
            return false;
        }
        *error = item.error;
        *ended = item.ended;
        *picture = std::move(item.picture);
        return error->empty();
    }
    // A picture for the next output to be read into: one the sink is done with, when there is one.
    OutputFrame SpareOutput() {
        OutputFrame frame;
        spareOutputs.TryPop(&frame);
        return frame;
    }
    // An input picture the frames are done with, for the decoder to fill again.
    void RecycleInput(hostkit::Picture picture) { spareInputs.TryPush(std::move(picture)); }
    // Hands a finished frame to the sink; false with *error once writing has failed.
    bool Encode(OutputFrame frame, std::string* error) {
        if (failed || !toEncode.Push(std::move(frame))) {
            *error = encodeError;
            return false;
        }
        return true;
    }
    // Ends both threads; with `keep`, after every queued frame is written. False with *error
    // when a write failed.
    bool Stop(bool keep, std::string* error = nullptr) {
        abandon = abandon || !keep;
        decoded.Close();
        toEncode.Close();
        // The decoder may wait to push: take what it has left so it can end.
        for (DecodedFrame rest; decoded.Pop(&rest);) {
        }
        if (decoder.joinable())
            decoder.join();
        if (encoder.joinable())
            encoder.join();
        if (error && failed)
            *error = encodeError;
        return !failed;
    }

private:
    FrameQueue<DecodedFrame> decoded;
    FrameQueue<OutputFrame> toEncode;
    FrameQueue<hostkit::Picture> spareInputs;
    FrameQueue<OutputFrame> spareOutputs;
    std::atomic<bool> abandon{false};
    std::atomic<bool> failed{false};
    std::string encodeError;  // written by the encoder before `failed` is set
    std::thread decoder;
    std::thread encoder;
};

// The render's frames: inputs from the decoding thread, each output read back while the next
// frame is drawn (frame n into slot n % 2) and handed to the encoding thread, the sheet's few
// frames read at once.
class RenderPlan : public FramePlan {
public:
    RenderPlan(const RenderOptions& options, const std::vector<ParameterSetting>& settings, FrameSource& source,
               FrameSink& sink, std::uint64_t frames, FrameRate rate, const Placement& placement)
        : options(options), settings(settings), rate(rate), placement(placement),
          planes(sink.Format() == FrameFormat::Nv12), progress(frames, options.clip), sheet(frames, rate.Value()),
          threads(source, sink, frames, rate, placement), rendered(frames) {
        bpm = options.bpm;
    }

    bool Prepare(std::uint64_t frame, PluginSession& session, std::string* error) override {
        bool inputEnded = false;
        if (!threads.NextInput(&input, error, &inputEnded)) {
            // A damaged frame ends a video early: what was rendered up to it is kept.
            if (!inputEnded || frame == 0)
                return false;
            shortBy = *error;
            error->clear();
            rendered = frame;
            return false;
        }
        const auto uploadStart = std::chrono::steady_clock::now();
        if (!session.Host().UploadInput(input)) {
            *error = session.Host().Error();
            return false;
        }
        pluginMs += MillisecondsSince(uploadStart);
        return true;
    }
    double HostSeconds(std::uint64_t frame) const override {
        return options.start + rate.SecondsOf(frame);
    }
    bool Finish(std::uint64_t frame, double milliseconds, PluginSession& session, std::string* error) override {
        hostkit::Host& host = session.Host();
        const auto readStart = std::chrono::steady_clock::now();
        const int slot = static_cast<int>(frame % 2);
        if (!planes)
            readBack.Start(host.Output(), slot);
        else if (!planesReadBack.Start(host.Output(), slot, error))
            return false;
        pluginMs += milliseconds + MillisecondsSince(readStart);
        if (!options.sheet.empty() && sheet.Wants(frame))
            sheet.Add(frame, PlaceInputLikeOutput(input, placement), PlaceOutput(host.Output().ReadViewport(), placement));
        threads.RecycleInput(std::move(input));
        if (options.printParameters)
            PrintParameters(frame, session);
        return frame == 0 || TakeOutput(frame - 1, error);
    }

    // After the run: the last frame's output handed on, and the encoder done with every frame.
    bool End(std::string* error) {
        const bool ended = TakeOutput(rendered - 1, error) && threads.Stop(true, error);
        readBack.Release();
        planesReadBack.Release();
        progress.Clear();
        return ended;
    }

    ContactSheet& Sheet() { return sheet; }
    std::uint64_t Rendered() const { return rendered; }
    const std::string& ShortBy() const { return shortBy; }
    double PluginMilliseconds() const { return pluginMs; }

private:
    // --print-params: the values of the --set controls (all without one) as the plug-in reports them.
    void PrintParameters(std::uint64_t frame, PluginSession& session) {
        progress.Clear();
        std::printf("frame %llu:", static_cast<unsigned long long>(frame));
        for (const ParameterInfo& parameter : session.Parameters())
            if (settings.empty() || std::any_of(settings.begin(), settings.end(), [&](const ParameterSetting& s) {
                    return s.parameter == &parameter;
                }))
                std::printf(" %s=%s", parameter.name.c_str(), session.ReportedValue(parameter).c_str());
        std::printf("\n");
    }
    bool TakeOutput(std::uint64_t frame, std::string* error) {
        const auto waitStart = std::chrono::steady_clock::now();
        OutputFrame output = threads.SpareOutput();
        if (planes) {
            planesReadBack.Finish(static_cast<int>(frame % 2), &output.nv12);
        } else {
            readBack.Finish(static_cast<int>(frame % 2), &output.picture);
            output.picture = PlaceOutput(std::move(output.picture), placement);
        }
        pluginMs += MillisecondsSince(waitStart);
        if (!threads.Encode(std::move(output), error))
            return false;
        progress.Update(frame + 1);
        return true;
    }

    const RenderOptions& options;
    const std::vector<ParameterSetting>& settings;  // the --set controls, for --print-params
    const FrameRate rate;
    const Placement placement;
    const bool planes;
    Progress progress;
    ContactSheet sheet;
    ReadBack readBack;
    Nv12ReadBack planesReadBack;
    RenderThreads threads;
    hostkit::Picture input;
    double pluginMs = 0.0;  // drawing, uploads and read-backs
    std::uint64_t rendered;  // the frames drawn once the input ended early
    std::string shortBy;     // why, then
};

// Refuses (false with *error) an output that would replace a file the input reads: the same
// file by any path or link, or a frame of an input sequence, also one a shorter render would
// remove after its own.
bool RefuseInputAsOutput(const FrameSource& source, const RenderOptions& options, std::uint64_t frames,
                         std::string* error) {
    NumberedName sequence;
    std::string ignored;
    if (LowerExtension(options.output) == "png" && NumberedName::LooksNumbered(options.output) &&
        sequence.Parse(options.output, &ignored)) {
        // The names written, and those after them up to the first missing one (what a shorter
        // render may remove): of these, only the ones there now can be an input's.
        std::vector<std::string> names;
        std::uint64_t next = frames;
        for (const std::uint64_t number : sequence.ExistingNumbers()) {
            if (number == next)
                ++next;
            if (number < next)
                names.push_back(sequence.Format(number));
        }
        const std::string replaced = FirstInputAmong(source.Files(), names);
        if (!replaced.empty()) {
            *error = "--output " + options.output + " names " + replaced + ", a frame of the input " + options.input +
                     "; name another output (nothing was written)";
            return false;
        }
    } else if (!RefuseInputFile(source.Files(), options.input, "--output", options.output, "output", error)) {
        return false;
    }
    return options.sheet.empty() ||
           RefuseInputFile(source.Files(), options.input, "--sheet", options.sheet, "sheet", error);
}

// "2.52", "6", "3600": to the hundredth, without trailing zeros.
std::string Hundredths(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string shown = text;
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.')
        shown.pop_back();
    return shown;
}

// Before rendering: a video input's frames and time, what the output gets of them, what
// happens to its sound, and any padding of the frames.
void SayWhatHappens(const FrameSource& source, const RenderOptions& options, std::uint64_t frames,
                    const FrameRate& rate, const SoundRoute& sound, const FrameSink& sink) {
    if (source.Seconds() > 0.0) {
        std::string input = options.input + ": " + std::to_string(source.Length()) + " frames in " +
                            Hundredths(source.Seconds()) + " s ";
        input += source.Variable() ? "at a variable rate (" +
                                         Hundredths(static_cast<double>(source.Length()) / source.Seconds()) +
                                         " fps on average)"
                                   : "at " + source.OwnRate().Shown() + " fps";
        std::printf("fxrender: %s; %s: %llu frames at %s fps, each the input frame of its time%s%s\n", input.c_str(),
                    options.output.c_str(), static_cast<unsigned long long>(frames), rate.Shown().c_str(),
                    sound.said.empty() ? "" : "; sound ", sound.said.c_str());
    }
    if (!sink.SizeNote().empty())
        std::printf("fxrender: %s\n", sink.SizeNote().c_str());
    std::fflush(stdout);
    if (!sound.warning.empty())
        std::fprintf(stderr, "fxrender: warning: %s\n", sound.warning.c_str());
}

}  // namespace

int RunRender(const RenderOptions& options) {
    if (!options.batch.empty())
        return RunBatch(options);
    std::string error;
    // A size asked for is checked before the input is opened: the demo clip is drawn at it.
    if (options.size.width && (!CheckVideoSize(options.output, options.size.width, options.size.height, &error) ||
                               !CheckFrameMemory(options.size.width, options.size.height, &error)))
        return Fail(error);
    const std::uint32_t demoWidth = options.size.width ? options.size.width : kDemoDefaultWidth;
    const std::uint32_t demoHeight = options.size.height ? options.size.height : kDemoDefaultHeight;
    std::unique_ptr<FrameSource> source = OpenFrameSource(options.input, demoWidth, demoHeight, &error);
    if (!source)
        return Fail(error);

    const FrameRate rate = source->PlaybackRate(options.fps);
    const double fps = rate.Value();
    const bool lengthAsked = options.frames > 0 || options.duration > 0.0;
    std::uint64_t asked = options.frames;
    if (asked == 0)
        asked = options.duration > 0.0 ? static_cast<std::uint64_t>(std::max(1.0, std::round(options.duration * fps)))
                                       : source->DefaultFrames(fps);
    std::uint64_t frames = asked;
    // Why fewer frames than asked were rendered, when they were.
    std::string shortBy;
    if (source->Length() > 0 && frames > source->FramesAt(fps)) {
        frames = source->FramesAt(fps);
        shortBy = options.input + " has " + std::to_string(frames) + " frames at " + rate.Text() + " fps";
    }
    const std::uint32_t width = options.size.width ? options.size.width : source->DisplayWidth();
    const std::uint32_t height = options.size.height ? options.size.height : source->DisplayHeight();
    const Placement placement =
        PlaceInput(options.fit, source->Width(), source->Height(), source->Aspect(), width, height);

    if (!options.sheet.empty() && SamePath(options.sheet, options.output))
        return Fail("--sheet " + options.sheet + " is the --output file; name another");
    if (!RefuseInputAsOutput(*source, options, frames, &error))
        return Fail(error);
    if (!options.size.width &&
        (!CheckVideoSize(options.output, width, height, &error) || !CheckFrameMemory(width, height, &error)))
        return Fail(error);
    const SoundRoute sound = RouteSound(source->Sound(), options.output, rate.SecondsOf(frames), !options.noAudio);
    std::unique_ptr<FrameSink> sink = OpenFrameSink(options.output, width, height, rate, options.video, sound, &error);
    if (!sink)
        return Fail(error);
    PendingFile sheetFile;
    if (!options.sheet.empty() && !CreatePendingPng(options.sheet, "--sheet", "the contact sheet", &sheetFile, &error))
        return Fail(error);

    const std::string pluginPath = ChosenPlugin(options.plugin);
    PluginSession session;
    if (!session.Load(pluginPath, &error, PluginSession::Compiling::Serially) || !session.CheckIsEffect(&error) ||
        !session.Instantiate(width, height, placement.viewport, &error))
        return Fail(error);
    std::vector<SettingRequest> requests;
    std::vector<ParameterSetting> settings;
    if (!LookThenSettings(options.look, options.settings, &requests, &error) ||
        !ResolveSettings(requests, session.ReadParameterList(), &settings, &error))
        return Fail(error);
    ParameterSchedule schedule(frames);
    schedule.Add(settings);

    SayWhatHappens(*source, options, frames, rate, sound, *sink);
    const auto started = std::chrono::steady_clock::now();
    RenderPlan plan(options, settings, *source, *sink, frames, rate, placement);
    const RunEnd end = RunFrames(session, plan, schedule, frames, &error);
    // A signal to the whole process group stops ffmpeg as well: that failure is the interruption.
    if (end == RunEnd::Interrupted || (end == RunEnd::Failed && Interrupted()))
        return FailInterrupted("; nothing written");
    if (end == RunEnd::Failed || !plan.End(&error))
        return Interrupted() ? FailInterrupted("; nothing written") : Fail(error);
    if (!sink->Finish(&error) ||
        (!options.sheet.empty() &&
         !SavePng(sheetFile.TemporaryPath(), sheetFile.FinalPath(), plan.Sheet().Compose(), &error)) ||
        !sink->Commit(&error) || (!options.sheet.empty() && !sheetFile.Commit(&error)))
        return Fail(error);
    const double totalMs = MillisecondsSince(started);
    const std::uint64_t rendered = plan.Rendered();
    if (!plan.ShortBy().empty())
        shortBy = plan.ShortBy();

    std::printf("fxrender: %llu frame%s, %ux%u, %.1f ms per frame (plug-in %.1f ms) -> %s%s%s\n",
                static_cast<unsigned long long>(rendered), rendered == 1 ? "" : "s", width, height,
                totalMs / static_cast<double>(rendered),
                plan.PluginMilliseconds() / static_cast<double>(rendered), options.output.c_str(),
                options.sheet.empty() ? "" : ", sheet ", options.sheet.c_str());
    std::fflush(stdout);
    if (session.StateLeakCount() > 1)
        std::fprintf(stderr, "fxrender: warning: %zu plug-in calls changed the host's OpenGL state\n",
                     session.StateLeakCount());
    if (rendered == asked)
        return 0;
    // The frames there are kept either way; a length asked for past the end is a failure.
    const std::string shortfall = shortBy + "; " + std::to_string(asked) + " frames were asked for (--frames " +
                                  std::to_string(rendered) + " asks for what is there); the " +
                                  std::to_string(rendered) + " rendered are kept in " + options.output;
    if (lengthAsked)
        return Fail(shortfall);
    std::fprintf(stderr, "fxrender: warning: %s\n", shortfall.c_str());
    return 0;
}

}  // namespace fxrender
