// The clocks the passes of a frame share, as small values FXBase keeps from frame to frame.
#pragma once

#include <algorithm>
#include <cmath>

// The step between two frames as the passes take it: 1/240 s to 1/15 s.
inline float ClampedFrameStep(double seconds) {
    return static_cast<float>(std::clamp(seconds, 1.0 / 240.0, 1.0 / 15.0));
}

// A hold factor given per 1/60 s, over a frame of `frameDt` seconds, so a look does not depend
// on the frame rate.
inline float HoldOverFrame(float holdPerSixtieth, float frameDt) {
    return std::pow(holdPerSixtieth, 60.0f * frameDt);
}

// frameDt: the clamped host time between the last two frames.
struct FrameClock {
    float frameDt = 1.0f / 60.0f;
    double lastFrameTime = -1.0;  // none yet

    // The next frame is a first one again (new fields).
    void Restart() { lastFrameTime = -1.0; }
    void Tick(double now) {
        const double step = now - lastFrameTime;
        // No previous frame, time standing still or going back (or not a number): a 60 Hz frame.
        if (lastFrameTime < 0.0 || !(step > 0.0))
            frameDt = 1.0f / 60.0f;
        else
            frameDt = ClampedFrameStep(step);
        lastFrameTime = now;
    }
};

// beatClock: whole bars counted from the host's bar phase wrapping round, plus the phase.
struct BeatClock {
    float barCount = 0.0f;
    float lastBarPhase = 0.0f;

    float Value(float phase) const { return barCount + phase; }
    // Counts a bar when the phase fell by more than half since the last call.
    float Advance(float phase) {
        if (lastBarPhase - 0.5f > phase)
            barCount += 1.0f;
        lastBarPhase = phase;
        return Value(phase);
    }
};
