#pragma once
// The order of the window's two time commands, free of any toolkit: a press is taken at
// once; its command runs when the one before it has ended, so a press during a query runs
// afterwards as its own command. A command that already waits is not taken twice: the
// waiting one takes the address of the latest press. At most one command runs.

#include <deque>
#include <optional>
#include <string>

namespace sarnovik {

enum class TimeCommand { GetTime, Sync };

// A press as it was taken: the command and the server box's text at the press. A periodic
// get time is the history's own (no box on a failure); a press of the user's that joins it
// makes it the user's.
struct Press {
    TimeCommand command = TimeCommand::GetTime;
    std::string address;
    bool periodic = false;
};

// What a command's button says: at rest, its query under way, or waiting for its turn.
enum class CommandState { Rest, Running, Waiting };

class PressQueue {
public:
    // Takes a press. When no command runs, the next one (this press, or one that waited
    // before it) starts now and is returned, and it runs until End().
    std::optional<Press> Take(Press press);
    // The running command has ended.
    void End();
    // When nothing runs, the command that waits longest starts now and is returned.
    std::optional<Press> StartNext();

    std::optional<TimeCommand> Running() const { return running_; }
    bool Waits(TimeCommand command) const;
    // From a press until the last command taken has ended.
    bool Busy() const { return running_.has_value() || !waiting_.empty(); }
    // The running command's state shows while its query is under way; otherwise a command
    // that waits says so.
    CommandState StateOf(TimeCommand command, bool queryInFlight) const;

private:
    std::deque<Press> waiting_;
    std::optional<TimeCommand> running_;
};

}  // namespace sarnovik
