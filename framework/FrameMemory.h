// Small building blocks of the framework's temporal memories.
#pragma once

#include "ffglex/RenderTarget.h"
#include "framework/passes/PassSupport.h"

// Two targets used in ping-pong: the current one is read, the other one written, then flipped.
struct TargetPair {
    ffglex::RenderTarget targets[2];
    int index = 0;

    ffglex::RenderTarget& Current() { return targets[index]; }
    const ffglex::RenderTarget& Current() const { return targets[index]; }
    ffglex::RenderTarget& Other() { return targets[1 - index]; }
    void Flip() { index = 1 - index; }
    void Release() {
        targets[0].Release();
        targets[1].Release();
    }
    bool Exists() const { return targets[0].Exists() && targets[1].Exists(); }
    // Both targets at this size and format: kept when they are, else made again. With `clear`
    // new targets start transparent, so a memory's first frames never read undefined contents.
    // A failure leaves neither. The index stays.
    ffglex::Ensured Ensure(GLint width, GLint height, GLenum format, bool clear) {
        const ffglex::Ensured first = targets[0].Ensure(width, height, format);
        const ffglex::Ensured second =
            first == ffglex::Ensured::Failed ? first : targets[1].Ensure(width, height, format);
        if (second == ffglex::Ensured::Failed) {
            Release();
            return second;
        }
        if (first == ffglex::Ensured::Kept && second == ffglex::Ensured::Kept)
            return ffglex::Ensured::Kept;
        if (clear) {
            fxpass::ClearTarget(targets[0]);
            fxpass::ClearTarget(targets[1]);
        }
        return ffglex::Ensured::Created;
    }
};

// Every temporal memory takes no blend with its previous frame for the first two frames after
// its targets are created or its pass is switched back on.
struct WarmUp {
    int counter = 2;

    void Restart() { counter = 2; }
    // The pass's `warm` uniform for this frame; counts the frame.
    float Take() {
        const float warm = counter > 0 ? 0.0f : 1.0f;
        if (counter > 0)
            --counter;
        return warm;
    }
};
