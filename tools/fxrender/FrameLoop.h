// The frame loop every command drives the plug-in with, as a host plays frames: for each frame
// its input, the parameter changes due, the host time (and beat), the frame drawn, and the
// output handed on. The commands differ only in what they feed it and do with its frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/fxrender/Parameters.h"
#include "tools/fxrender/PluginSession.h"

namespace fxrender {

// The settings sent over a run: each before the frame it is due at, a ramp again before every
// later frame, along the run from its first frame (0) to its last (1).
class ParameterSchedule {
public:
    // `frames` is the ramps' length (the run's); without one (0) a ramp holds its first value.
    // A run that is a section of a longer one starts `offset` frames into it, its frames
    // ramped as they are there.
    explicit ParameterSchedule(std::uint64_t frames = 0, std::uint64_t offset = 0) : frames(frames), offset(offset) {}

    void Add(const ParameterSetting& setting, std::uint64_t frame = 0) { entries.push_back({setting, frame}); }
    void Add(const std::vector<ParameterSetting>& settings) {
        for (const ParameterSetting& setting : settings)
            Add(setting);
    }

    // Sends what is due before `frame`, in the order added; false with *error when the plug-in
    // refuses one.
    bool Apply(hostkit::PluginLibrary& library, FFInstanceID instance, std::uint64_t frame,
               std::string* error) const;

private:
    struct Entry {
        ParameterSetting setting;
        std::uint64_t frame;
    };
    std::vector<Entry> entries;
    std::uint64_t frames;
    std::uint64_t offset;
};

// What a command supplies to the loop.
class FramePlan {
public:
    virtual ~FramePlan() = default;

    // Before frame `frame` is drawn: its input uploaded into the session's input texture (or the
    // one there kept). False ends the run before this frame: with *error a failure, without it
    // the input is done.
    virtual bool Prepare(std::uint64_t frame, PluginSession& session, std::string* error) = 0;
    // Its host time, sent with FF_SET_TIME.
    virtual double HostSeconds(std::uint64_t frame) const = 0;
    // After it is drawn into the session's output, in `milliseconds`: read back, handed on or
    // timed. False ends the run after it: with *error a failure, without it the run is done.
    virtual bool Finish(std::uint64_t frame, double milliseconds, PluginSession& session, std::string* error) = 0;

    // Beats per minute sent with every frame's time (FF_SET_BEATINFO, 4 beats a bar); 0 sends none.
    double bpm = 0.0;
    // Wait for the GPU around each frame (glFinish), so its time is the frame's whole work;
    // otherwise the time is the calls' alone and the GPU runs on into the next frame.
    bool timeOnGpu = false;
};

// Milliseconds from `start` to now.
double MillisecondsSince(std::chrono::steady_clock::time_point start);
// Runs `draw` (true when it succeeded) and measures it into *milliseconds; `onGpu` waits for
// the GPU before and after (glFinish), so the time is the draw's whole work.
bool TimeDraw(bool onGpu, const std::function<bool()>& draw, double* milliseconds);

enum class RunEnd { Done, Failed, Interrupted };

// Draws frames 0 .. frames - 1 (without a count, until the plan ends the run) through the
// session's instance; a failure says why in *error. Stops at the next frame after Ctrl-C.
RunEnd RunFrames(PluginSession& session, FramePlan& plan, const ParameterSchedule& schedule, std::uint64_t frames,
                 std::string* error);

}  // namespace fxrender
