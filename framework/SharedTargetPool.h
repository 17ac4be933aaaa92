// GL_RGBA8 scratch targets shared by all instances in one OpenGL context at one size:
// each instance fills and consumes its pooled target within a frame, so one suffices.
#pragma once

#include <cstddef>

#include "ffglex/RenderTarget.h"

struct SharedTargetEntry {
    void* context = nullptr;
    int width = 0;
    int height = 0;
    GLenum format = GL_RGBA8;
    int users = 1;
    ffglex::RenderTarget target;
};

class SharedTargetPool {
public:
    // A slot holds no entry (null) or one share of an entry.
    using Slot = SharedTargetEntry*;

    // Makes the slot hold a target of this size in the current context. False only when a
    // new target had to be created and could not be; the slot is then empty.
    static bool AcquireShared(Slot& slot, int width, int height);
    // Empties the slot; the last share frees the target (its context must be current).
    static void ReleaseShared(Slot& slot);

    // Number of live entries, for diagnostics and tests.
    static std::size_t EntryCount();
};
