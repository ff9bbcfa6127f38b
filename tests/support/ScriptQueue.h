#pragma once
// What the scripted test servers play: the scripts queued for the coming connections or
// requests, in order, and a standing one for when none is queued. Safe to use from the
// test's thread and the server's at once.

#include <deque>
#include <mutex>
#include <utility>

namespace timeserver {

template <typename Script>
class ScriptQueue {
public:
    explicit ScriptQueue(Script standing) : standing_(std::move(standing)) {}

    // Queues a script for one coming connection or request.
    void Push(Script once) {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(once));
    }
    void SetStanding(Script standing) {
        std::lock_guard lock(mutex_);
        standing_ = std::move(standing);
    }
    // The next queued script, or the standing one.
    Script Next() {
        std::lock_guard lock(mutex_);
        if (queued_.empty()) return standing_;
        Script next = std::move(queued_.front());
        queued_.pop_front();
        return next;
    }

private:
    std::mutex mutex_;
    std::deque<Script> queued_;
    Script standing_;
};

}  // namespace timeserver
