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

// The frames drawn: from `start` of the whole clip's frames, `lead` of them drawn for the
// effect's memories but not written, then `written` (a whole render: start and lead 0).
struct RenderStretch {
    std::uint64_t start = 0;
    std::uint64_t lead = 0;
    std::uint64_t written = 0;
    std::uint64_t Drawn() const { return lead + written; }
};

// The decoding and encoding threads of one render. Stop() (also on destruction) makes both end
// and waits for them; frames still queued for the sink are written only when `keep` is set.
class RenderThreads {
public:
    RenderThreads(FrameSource& source, FrameSink& sink, RenderStretch stretch, FrameRate rate,
                  const Placement& placement)
        : decoded(kQueuedFrames), toEncode(kQueuedFrames), spareInputs(kSparePictures), spareOutputs(kSparePictures) {
        decoder = std::thread([this, &source, stretch, rate, placement] {
            for (std::uint64_t frame = 0; frame < stretch.Drawn() && !abandon; ++frame) {
                DecodedFrame item;
                spareInputs.TryPop(&item.picture);
                if (!source.NextPicture(rate.SecondsOf(stretch.start + frame), placement, &item.picture,
                                        &item.error) &&
                    item.error.empty())
                    item.error = "frame " + std::to_string(stretch.start + frame) + " could not be decoded";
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
               FrameSink& sink, RenderStretch stretch, FrameRate rate, const Placement& placement)
        : options(options), settings(settings), rate(rate), placement(placement), stretch(stretch),
          planes(sink.Format() == FrameFormat::Nv12), progress(stretch.Drawn(), options.clip),
          sheet(stretch.written, rate.Value()), threads(source, sink, stretch, rate, placement),
          rendered(stretch.Drawn()) {
        bpm = options.bpm;
    }

    bool Prepare(std::uint64_t frame, PluginSession& session, std::string* error) override {
        bool inputEnded = false;
        if (!threads.NextInput(&input, error, &inputEnded)) {
            // A damaged frame ends a video early: what was rendered up to it is kept.
            if (!inputEnded || frame <= stretch.lead)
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
        return options.start + rate.SecondsOf(stretch.start + frame);
    }
    bool Finish(std::uint64_t frame, double milliseconds, PluginSession& session, std::string* error) override {
        hostkit::Host& host = session.Host();
        if (frame < stretch.lead) {
            threads.RecycleInput(std::move(input));
            progress.Update(frame + 1);
            return true;
        }
        const std::uint64_t written = frame - stretch.lead;
        const auto readStart = std::chrono::steady_clock::now();
        const int slot = static_cast<int>(frame % 2);
        if (!planes)
            readBack.Start(host.Output(), slot);
        else if (!planesReadBack.Start(host.Output(), slot, error))
            return false;
        pluginMs += milliseconds + MillisecondsSince(readStart);
        if (!options.sheet.empty() && sheet.Wants(written))
            sheet.Add(written, PlaceInputLikeOutput(input, placement), PlaceOutput(host.Output().ReadViewport(), placement));
        threads.RecycleInput(std::move(input));
        if (options.printParameters)
            PrintParameters(stretch.start + frame, session);
        return written == 0 || TakeOutput(frame - 1, error);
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
    // The frames written.
    std::uint64_t Rendered() const { return rendered - stretch.lead; }
    const std::string& ShortBy() const { return shortBy; }
    double PluginMilliseconds() const { return pluginMs; }

private:
    // --print-params: the values of the --set controls (all without one) as the plug-in reports
    // them, on a frame numbered as in the whole clip.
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
    const RenderStretch stretch;
    const bool planes;
    Progress progress;
    ContactSheet sheet;
    ReadBack readBack;
    Nv12ReadBack planesReadBack;
    RenderThreads threads;
    hostkit::Picture input;
    double pluginMs = 0.0;  // drawing, uploads and read-backs
    std::uint64_t rendered;  // the frames drawn, fewer once the input ended early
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
void SayWhatHappens(const FrameSource& source, const RenderOptions& options, const RenderStretch& stretch,
                    const FrameRate& rate, const SoundRoute& sound, const FrameSink& sink) {
    const std::uint64_t frames = stretch.written;
    if (source.Seconds() > 0.0) {
        std::string input = options.input + ": " + std::to_string(source.Length()) + " frames in " +
                            Hundredths(source.Seconds()) + " s ";
        input += source.Variable() ? "at a variable rate (" +
                                         Hundredths(static_cast<double>(source.Length()) / source.Seconds()) +
                                         " fps on average)"
                                   : "at " + source.OwnRate().Shown() + " fps";
        std::printf("fxrender: %s; %s: %llu frame%s at %s fps, each the input frame of its time%s%s\n",
                    input.c_str(), options.output.c_str(), static_cast<unsigned long long>(frames),
                    frames == 1 ? "" : "s", rate.Shown().c_str(),
                    sound.said.empty() ? "" : "; sound ", sound.said.c_str());
    }
    const std::uint64_t first = stretch.start + stretch.lead;
    if (first > 0)
        std::printf("fxrender: from %s s (frame %llu) to %s s, after %llu frame%s drawn for the effect's memories\n",
                    Hundredths(rate.SecondsOf(first)).c_str(), static_cast<unsigned long long>(first),
                    Hundredths(rate.SecondsOf(first + frames)).c_str(), static_cast<unsigned long long>(stretch.lead),
                    stretch.lead == 1 ? "" : "s");
    if (!sink.SizeNote().empty())
        std::printf("fxrender: %s\n", sink.SizeNote().c_str());
    std::fflush(stdout);
    if (!sound.warning.empty())
        std::fprintf(stderr, "fxrender: warning: %s\n", sound.warning.c_str());
}

// The frame shown at `seconds`.
std::uint64_t FrameOfTime(double seconds, double fps) {
    return static_cast<std::uint64_t>(std::floor(seconds * fps + 1e-6));
}

// The frames a render draws and writes (*stretch), and the frames asked for (*asked; more than
// written when the input is shorter): a section from --from (or the still at --at) with its
// lead-in, or the whole clip. False with *error for a time past the input's end.
bool PlaceSection(const RenderOptions& options, const FrameSource& source, const FrameRate& rate,
                  RenderStretch* stretch, std::uint64_t* asked, std::string* error) {
    const double fps = rate.Value();
    const bool still = options.at >= 0.0;
    const double from = still ? options.at : options.from;
    const std::uint64_t first = FrameOfTime(from, fps);
    // The input's frames; 0 for one without an end (a picture, the demo clip).
    const std::uint64_t available = source.Length() > 0 ? source.FramesAt(fps) : 0;
    const std::string length =
        available ? std::to_string(available) + " frames in " + Hundredths(rate.SecondsOf(available)) + " s at " +
                        rate.Text() + " fps"
                  : "";
    if (available && first >= available) {
        *error = std::string(still ? "--at " : "--from ") + Hundredths(from) + " s is past the end of " +
                 options.input + " (" + length + ")";
        return false;
    }
    if (still) {
        *asked = 1;
    } else if (options.to >= 0.0) {
        const auto end = static_cast<std::uint64_t>(std::ceil(options.to * fps - 1e-6));
        if (available && end > available) {
            *error = "--to " + Hundredths(options.to) + " s is past the end of " + options.input + " (" + length + ")";
            return false;
        }
        *asked = std::max<std::uint64_t>(1, end - first);
    } else if (options.frames > 0 || options.duration > 0.0) {
        *asked = options.frames > 0
                     ? options.frames
                     : static_cast<std::uint64_t>(std::max(1.0, std::round(options.duration * fps)));
    } else {
        const std::uint64_t whole = source.DefaultFrames(fps);
        if (first >= whole) {
            *error = "--from " + Hundredths(from) + " s is past the " + std::to_string(whole) + " frame" +
                     (whole == 1 ? "" : "s") + " of " + options.input + " when no length is given; give --to, " +
                     "--duration or --frames";
            return false;
        }
        *asked = whole - first;
    }
    stretch->lead = std::min(first, static_cast<std::uint64_t>(std::llround(options.lead * fps)));
    stretch->start = first - stretch->lead;
    stretch->written = available ? std::min(*asked, available - first) : *asked;
    return true;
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
    RenderStretch stretch;
    std::uint64_t asked = 0;
    if (!PlaceSection(options, *source, rate, &stretch, &asked, &error))
        return Fail(error);
    const bool lengthAsked = options.frames > 0 || options.duration > 0.0 || options.to >= 0.0 || options.at >= 0.0;
    const std::uint64_t first = stretch.start + stretch.lead;
    std::uint64_t frames = stretch.written;
    // Why fewer frames than asked were rendered, when they were.
    std::string shortBy;
    if (frames < asked)
        shortBy = options.input + " has " + std::to_string(source->FramesAt(fps)) + " frames at " + rate.Text() +
                  " fps";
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
    // The sound of the frames written: cut from the first one's time.
    SoundTrack sectionSound = source->Sound();
    sectionSound.offset += rate.SecondsOf(first);
    const SoundRoute sound = RouteSound(sectionSound, options.output, rate.SecondsOf(frames), !options.noAudio);
    std::unique_ptr<FrameSink> sink = OpenFrameSink(options.output, width, height, rate, options.video, sound,
                                                    static_cast<int>(options.quality), &error);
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
    // Ramps run over the whole clip (the frames rendered without a section), so a section's
    // frames get the values they have there.
    const bool section = first > 0 || options.to >= 0.0 || options.at >= 0.0;
    const std::uint64_t rampFrames =
        section ? std::max(source->DefaultFrames(fps), first + frames) : stretch.Drawn();
    ParameterSchedule schedule(rampFrames, stretch.start);
    schedule.Add(settings);

    SayWhatHappens(*source, options, stretch, rate, sound, *sink);
    if (stretch.start > 0 && !source->StartAt(rate.SecondsOf(stretch.start), &error))
        return Fail(error);
    const auto started = std::chrono::steady_clock::now();
    RenderPlan plan(options, settings, *source, *sink, stretch, rate, placement);
    const RunEnd end = RunFrames(session, plan, schedule, stretch.Drawn(), &error);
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
