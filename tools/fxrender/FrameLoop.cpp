/*
 * Drives a plug-in frame by frame. RunFrames asks the plan to prepare each frame's input, sends
 * the parameter settings due, the host time and optional beat info, times the draw, then lets the
 * plan finish the frame. A plan that returns false with an empty error ends the run as Done, and
 * with an error as Failed.
 */
#include "tools/fxrender/FrameLoop.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tools/fxrender/Commands.h"

namespace fxrender {

namespace {

constexpr double kBeatsPerBar = 4.0;

double BarPhase(double seconds, double bpm) {
    const double bars = seconds * bpm / 60.0 / kBeatsPerBar;
    return bars - std::floor(bars);
}

}  // namespace

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool TimeDraw(bool onGpu, const std::function<bool()>& draw, double* milliseconds) {
    // The first glFinish keeps earlier queued GPU work out of the time; the second counts the
    // draw's own GPU work.
    if (onGpu)
        glFinish();
    const auto start = std::chrono::steady_clock::now();
    const bool drawn = draw();
    if (onGpu)
        glFinish();
    *milliseconds = MillisecondsSince(start);
    return drawn;
}

bool ParameterSchedule::Apply(hostkit::PluginLibrary& library, FFInstanceID instance, std::uint64_t frame,
                              std::string* error) const {
    // Progress is (offset + frame) / (frames − 1), capped at 1. With frames 5, offset 0 and frame
    // 2 it is 0.5. A schedule of 0 or 1 frames always gives 0.
    const double progress =
        frames > 1 ? std::min(1.0, static_cast<double>(offset + frame) / static_cast<double>(frames - 1)) : 0.0;
    for (const Entry& entry : entries) {
        // A ramp is re-sent on every frame after its own, with the new progress. Without a length
        // it is sent only at its frame.
        const bool due = entry.frame == frame || (entry.setting.ramp && frames > 0 && frame > entry.frame);
        if (due && !SendSetting(library, instance, entry.setting, progress, error))
            return false;
    }
    return true;
}

RunEnd RunFrames(PluginSession& session, FramePlan& plan, const ParameterSchedule& schedule, std::uint64_t frames,
                 std::string* error) {
    hostkit::Host& host = session.Host();
    error->clear();
    // A count of 0 loops until the plan ends the run, an error occurs or an interrupt arrives.
    for (std::uint64_t frame = 0; frames == 0 || frame < frames; ++frame) {
        if (Interrupted())
            return RunEnd::Interrupted;
        if (!plan.Prepare(frame, session, error))
            return error->empty() ? RunEnd::Done : RunEnd::Failed;
        if (!schedule.Apply(host.Library(), host.Instance(), frame, error))
            return RunEnd::Failed;
        const double seconds = plan.HostSeconds(frame);
        // The time is always sent; beat info is sent only when bpm is above 0.
        if (!host.SetTime(seconds) ||
            (plan.bpm > 0.0 &&
             !host.SetBeatInfo(static_cast<float>(plan.bpm), static_cast<float>(BarPhase(seconds, plan.bpm))))) {
            *error = host.Error();
            return RunEnd::Failed;
        }
        double milliseconds = 0.0;
        if (!TimeDraw(plan.timeOnGpu, [&host] { return host.ProcessInput(); }, &milliseconds)) {
            *error = "frame " + std::to_string(frame) + ": " + host.Error();
            return RunEnd::Failed;
        }
        if (!plan.Finish(frame, milliseconds, session, error))
            return error->empty() ? RunEnd::Done : RunEnd::Failed;
    }
    return RunEnd::Done;
}

}  // namespace fxrender
