/*
 * Keeps a ring of up to `count` past frames of the input and hands them out newest first. Each
 * frame, Capture sizes every slot from the viewport and scale through ScaledMemorySize. It then
 * either fills every slot with the current picture or writes only the slot at historyWrite and
 * moves that index on. Newest reads the ring backwards from historyWrite, pairing each texture
 * with its age. Release returns historyLast to -1, so the next capture fills every slot.
 */
#include "framework/HistoryStage.h"

#include <algorithm>

#include "framework/MemorySizes.h"

void HistoryStage::Release() {
    historyPass.Release();
    for (ffglex::RenderTarget& slot : historyTargets)
        slot.Release();
    historyLast = -1.0;
    historyWrite = 0;
}

void HistoryStage::Capture(const ffglex::ScreenQuad& quad, const Params& params) {
    const auto [width, height] = vyrfx::ScaledMemorySize(params.viewportWidth, params.viewportHeight, settings.scale);
    bool fresh = false;
    for (int i = 0; i < settings.count; ++i) {
        const ffglex::Ensured made = historyTargets[i].Ensure(width, height, GL_RGBA8);
        if (made == ffglex::Ensured::Failed) {
            // The slots live together: none is kept, all are made next frame.
            for (ffglex::RenderTarget& slot : historyTargets)
                slot.Release();
            return;
        }
        // A newly created target holds no picture yet, so any creation forces a full fill below.
        fresh = fresh || made == ffglex::Ensured::Created;
    }

    const double now = params.now;
    // Fill when there was no capture yet, the clock went back, or the gap is long; e.g. last 10.0
    // s and now 12.0 s gives a gap of 2.0 s, which is over 1.5 s, so all slots take this frame.
    const bool fill = historyLast < 0.0 || now < historyLast || now - historyLast > 1.5 || fresh;
    const double interval =
        params.hasDelay ? std::max(0.02, static_cast<double>(params.delay)) : static_cast<double>(settings.interval);
    if (!fill && !(now - historyLast >= interval))
        return;

    if (fill) {
        for (int slot = 0; slot < settings.count; ++slot) {
            historyPass.Capture(quad, historyTargets[slot], params.input);
            historyTimes[slot] = now;
        }
        historyWrite = 0;
    } else {
        historyPass.Capture(quad, historyTargets[historyWrite], params.input);
        historyTimes[historyWrite] = now;
        // For example, with count 3 the index goes 0, 1, 2, 0.
        historyWrite = (historyWrite + 1) % settings.count;
    }
    historyLast = now;
}

HistoryStage::Echoes HistoryStage::Newest(double now) const {
    const int count = settings.count;
    Echoes echoes{};
    for (int i = 0; i < kMaxSlots; ++i) {
        // Adding count before the second % keeps the slot non-negative. With count 3 and
        // historyWrite 0, i = 0, 1, 2 give slots 2, 1, 0, and i = 3 repeats slot 0.
        const int slot = ((historyWrite - 1 - std::min(i, count - 1)) % count + count) % count;
        echoes.textures[i] = historyTargets[slot].GetTexture();
        const double age = now - historyTimes[slot];
        // A capture time later than `now` reports age 0 rather than a negative age.
        echoes.ages[i] = age > 0.0 ? static_cast<float>(age) : 0.0f;
    }
    return echoes;
}
