/*
 * Holds the waiting presses apart from the one command that runs. Take merges or appends a press
 * and then tries to start the front one; End only clears the running command, so the caller must
 * call StartNext afterwards or the waiting presses stay where they are.
 */
#include "app/PressQueue.h"

#include <algorithm>
#include <utility>

namespace sarnovik {

std::optional<Press> PressQueue::Take(Press press) {
    const auto same =
        std::find_if(waiting_.begin(), waiting_.end(), [&](const Press& p) { return p.command == press.command; });
    if (same != waiting_.end()) {
        same->address = std::move(press.address);
        // One press of the user's is enough: once false, this stays false however many periodic
        // presses join.
        same->periodic = same->periodic && press.periodic;
    } else {
        waiting_.push_back(std::move(press));
    }
    return StartNext();
}

void PressQueue::End() { running_.reset(); }

std::optional<Press> PressQueue::StartNext() {
    if (running_ || waiting_.empty()) return std::nullopt;
    Press next = std::move(waiting_.front());
    waiting_.pop_front();
    running_ = next.command;
    return next;
}

bool PressQueue::Waits(TimeCommand command) const {
    return std::any_of(waiting_.begin(), waiting_.end(), [command](const Press& p) { return p.command == command; });
}

CommandState PressQueue::StateOf(TimeCommand command, bool queryInFlight) const {
    // A command can run and wait at once; while its query is under way, Running wins.
    if (running_ == command && queryInFlight) return CommandState::Running;
    return Waits(command) ? CommandState::Waiting : CommandState::Rest;
}

}  // namespace sarnovik
