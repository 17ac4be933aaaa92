/*
 * Keeps a process-wide list of reference-counted RGBA8 targets keyed by GL context and size.
 * AcquireShared keeps the slot's entry if it still matches, or else drops that share and then
 * joins a matching entry or creates one. ReleaseShared deletes an entry when its last user leaves.
 */
#include "framework/SharedTargetPool.h"

#include <algorithm>
#include <vector>

#include "platform/Platform.h"

namespace {

// Created on first use and never torn down, so unloading the library makes no GL call.
std::vector<SharedTargetEntry*>& Entries() {
    static auto* entries = new std::vector<SharedTargetEntry*>();
    return *entries;
}

// A matching entry must also have a non-zero framebuffer.
bool Matches(const SharedTargetEntry* entry, void* context, int width, int height) {
    return entry->context == context && entry->width == width && entry->height == height &&
           entry->format == GL_RGBA8 && entry->target.GetFramebuffer() != 0;
}

}  // namespace

bool SharedTargetPool::AcquireShared(Slot& slot, int width, int height) {
    void* context = platform::CurrentGLContext();
    // A slot that still matches keeps its share without changing the user count.
    if (slot && Matches(slot, context, width, height))
        return true;
    // The old share is dropped before the search, so a slot that changes size never holds two
    // shares; a last share frees its target here.
    ReleaseShared(slot);

    std::vector<SharedTargetEntry*>& entries = Entries();
    auto found = std::find_if(entries.begin(), entries.end(), [&](const SharedTargetEntry* entry) {
        return Matches(entry, context, width, height);
    });
    if (found != entries.end()) {
        ++(*found)->users;
        slot = *found;
        return true;
    }

    // users starts at 1 from the struct's initialiser, which is this slot's share.
    auto* entry = new SharedTargetEntry();
    entry->context = context;
    entry->width = width;
    entry->height = height;
    // On failure the slot stays empty, having been cleared above, and the list is unchanged.
    if (!entry->target.Create(width, height, GL_RGBA8)) {
        entry->target.Release();
        delete entry;
        return false;
    }
    entries.push_back(entry);
    slot = entry;
    return true;
}

void SharedTargetPool::ReleaseShared(Slot& slot) {
    SharedTargetEntry* entry = slot;
    slot = nullptr;
    // Null slots return at once; an entry that still has other users is only decremented.
    if (!entry || --entry->users > 0)
        return;
    std::vector<SharedTargetEntry*>& entries = Entries();
    auto position = std::find(entries.begin(), entries.end(), entry);
    if (position != entries.end())
        entries.erase(position);
    entry->target.Release();
    delete entry;
}

std::size_t SharedTargetPool::EntryCount() { return Entries().size(); }
