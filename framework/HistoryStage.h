// The "hist" section's stage, for effects that enable it: up to four past frames of the frame
// input's visible picture, captured every interval at a share of the host viewport, 8 bits.
#pragma once

#include <GL/glew.h>

#include "ffglex/RenderTarget.h"
#include "ffglex/ScreenQuad.h"
#include "framework/passes/HistoryPass.h"

class HistoryStage {
public:
    static constexpr int kMaxSlots = 4;
    // EnableHistory's settings; the member initialisers are the defaults.
    struct Settings {
        int count = 1;           // 1 .. 4
        float scale = 0.5f;      // of the host viewport
        float interval = 0.1f;   // seconds, unless the effect has a Delay control
    };
    explicit HistoryStage(const Settings& settings) : settings(settings) {}

    bool Compile() { return historyPass.Compile(); }
    // Programs and targets; the next capture fills every slot.
    void Release();

    struct Params {
        fxpass::Picture input;  // the frame input
        int viewportWidth;  // the host's
        int viewportHeight;
        double now;    // host time
        bool hasDelay;  // the effect's Delay control sets the interval
        float delay;
    };
    // Makes the slots at their size (retried next frame when they cannot be made) and captures
    // into them when a capture is due.
    void Capture(const ffglex::ScreenQuad& quad, const Params& params);

    // The past frames, newest first (entries beyond the count repeat the oldest slot), and
    // their ages at `now`; only while the slots exist.
    struct Echoes {
        GLuint textures[kMaxSlots];
        float ages[kMaxSlots];
    };
    Echoes Newest(double now) const;

    // Read-only views.
    const Settings& GetSettings() const { return settings; }
    bool Exists() const { return historyTargets[0].Exists(); }
    const ffglex::RenderTarget& Slot(int index) const { return historyTargets[index]; }
    double SlotTime(int index) const { return historyTimes[index]; }
    int WriteSlot() const { return historyWrite; }
    double LastCapture() const { return historyLast; }

private:
    Settings settings;
    HistoryPass historyPass;
    ffglex::RenderTarget historyTargets[kMaxSlots];
    double historyTimes[kMaxSlots] = {0.0, 0.0, 0.0, 0.0};
    int historyWrite = 0;       // slot of the next single capture
    double historyLast = -1.0;  // host time of the last capture; none yet
};
