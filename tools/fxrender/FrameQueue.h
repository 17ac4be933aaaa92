// A small bounded queue between two threads of a render: one side pushes frames in order, the
// other pops them in the same order. Push waits while the queue is full, Pop while it is empty;
// after Close(), Push refuses and Pop answers what is left, then false.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace fxrender {

template <typename T>
class FrameQueue {
public:
    explicit FrameQueue(std::size_t capacity) : capacity(capacity) {}

    bool Push(T item) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return closed || items.size() < capacity; });
        if (closed)
            return false;
        items.push_back(std::move(item));
        changed.notify_all();
        return true;
    }

    bool Pop(T* item) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return closed || !items.empty(); });
        if (items.empty())
            return false;
        *item = std::move(items.front());
        items.pop_front();
        changed.notify_all();
        return true;
    }

    // Pop without waiting: false when nothing is queued.
    bool TryPop(T* item) {
        std::lock_guard<std::mutex> lock(mutex);
        if (items.empty())
            return false;
        *item = std::move(items.front());
        items.pop_front();
        changed.notify_all();
        return true;
    }

    // Push without waiting: false (the item dropped) when the queue is full or closed.
    bool TryPush(T item) {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || items.size() >= capacity)
            return false;
        items.push_back(std::move(item));
        changed.notify_all();
        return true;
    }

    void Close() {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        changed.notify_all();
    }

private:
    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<T> items;
    bool closed = false;
};

}  // namespace fxrender
