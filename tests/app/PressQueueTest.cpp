// The order of the time commands as a table of press sequences: which command starts when,
// with which address, and what each button says meanwhile.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/PressQueue.h"

namespace {

using sarnovik::CommandState;
using sarnovik::Press;
using sarnovik::PressQueue;
using sarnovik::TimeCommand;

// 'G' and 'A' press get time and sync with the address; 'E' ends the running command; 'N'
// is the event loop's turn after an end, which starts the command that waits longest.
struct Step {
    char op;
    const char* address = "";
};

struct PressCase {
    const char* name;
    std::vector<Step> steps;
    // After each step: the command started by it ("G:address", "A:address" or "."), a slash,
    // and what the get-time and sync buttons say while a query is under way ('R' running,
    // 'W' waiting, '-' at rest).
    std::vector<std::string> trace;
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

char StateLetter(CommandState state) {
    switch (state) {
        case CommandState::Running:
            return 'R';
        case CommandState::Waiting:
            return 'W';
        case CommandState::Rest:
            break;
    }
    return '-';
}

std::string Started(const std::optional<Press>& press) {
    if (!press) return ".";
    return std::string(press->command == TimeCommand::GetTime ? "G:" : "A:") + press->address;
}

std::vector<std::string> Trace(const std::vector<Step>& steps) {
    PressQueue queue;
    std::vector<std::string> trace;
    for (const Step& step : steps) {
        std::optional<Press> started;
        switch (step.op) {
            case 'G':
                started = queue.Take({TimeCommand::GetTime, step.address});
                break;
            case 'A':
                started = queue.Take({TimeCommand::Sync, step.address});
                break;
            case 'E':
                queue.End();
                break;
            case 'N':
                started = queue.StartNext();
                break;
            default:
                ADD_FAILURE() << "no such step " << step.op;
        }
        trace.push_back(Started(started) + "/" + StateLetter(queue.StateOf(TimeCommand::GetTime, true)) +
                        StateLetter(queue.StateOf(TimeCommand::Sync, true)));
    }
    return trace;
}

class PressSequence : public ::testing::TestWithParam<PressCase> {};

TEST_P(PressSequence, StartsTheCommandsInTurn) {
    const PressCase& c = GetParam();
    EXPECT_EQ(Trace(c.steps), c.trace);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, PressSequence,
    ::testing::Values(
        PressCase{"OnePressStartsAtOnce", {{'G', "a"}, {'E'}, {'N'}}, {"G:a/R-", "./--", "./--"}},
        // A press during the query runs afterwards as its own command, on the event loop's
        // turn after the first has ended.
        PressCase{"PressDuringTheQueryRunsAfterwards",
                  {{'G', "a"}, {'G', "a"}, {'E'}, {'N'}, {'E'}, {'N'}},
                  {"G:a/R-", "./R-", "./W-", "G:a/R-", "./--", "./--"}},
        // The address is the box's text at the press: a text typed while it waits is not taken.
        PressCase{"WaitingPressKeepsTheAddressOfItsPress",
                  {{'G', "127.0.0.1"}, {'G', "127.0.0.1"}, {'E'}, {'N'}},
                  {"G:127.0.0.1/R-", "./R-", "./W-", "G:127.0.0.1/R-"}},
        // A waiting get time takes the address of its latest press.
        PressCase{"WaitingGetTimeTakesTheLatestAddress",
                  {{'G', "a"}, {'G', "b"}, {'G', "c"}, {'E'}, {'N'}},
                  {"G:a/R-", "./R-", "./R-", "./W-", "G:c/R-"}},
        PressCase{"WaitingSyncTakesTheLatestAddress",
                  {{'A', "a"}, {'A', "b"}, {'E'}, {'N'}},
                  {"A:a/-R", "./-R", "./-W", "A:b/-R"}},
        // The buttons: the running command's state wins over its own waiting press; the
        // other button says it waits; commands run in the order they were first taken.
        PressCase{"ButtonsShowWhatRunsAndWhatWaits",
                  {{'G', "a"}, {'A', "a"}, {'G', "a"}, {'E'}, {'N'}, {'E'}, {'N'}, {'E'}},
                  {"G:a/R-", "./RW", "./RW", "./WW", "A:a/WR", "./W-", "G:a/R-", "./--"}},
        // Three presses of get time and two of sync during one query: one of each waits.
        PressCase{
            "RepeatedPressesWaitOnceEach",
            {{'G', "a"}, {'G', "a"}, {'G', "a"}, {'A', "a"}, {'A', "a"}, {'E'}, {'N'}, {'E'}, {'N'}, {'E'}, {'N'}},
            {"G:a/R-", "./R-", "./R-", "./RW", "./RW", "./WW", "G:a/RW", "./-W", "A:a/-R", "./--", "./--"}},
        // The event loop's turn while a command runs (it started from a press) starts nothing.
        PressCase{"NoSecondCommandWhileOneRuns",
                  {{'A', "a"}, {'G', "b"}, {'N'}, {'E'}, {'N'}, {'N'}},
                  {"A:a/-R", "./WR", "./WR", "./W-", "G:b/R-", "./R-"}},
        // After an end, a press that comes before the event loop's turn starts at once, the
        // command that waited longest first.
        PressCase{"PressAfterAnEndStartsTheWaitingOneFirst",
                  {{'G', "a"}, {'A', "b"}, {'E'}, {'G', "c"}, {'E'}, {'N'}},
                  {"G:a/R-", "./RW", "./-W", "A:b/WR", "./W-", "G:c/R-"}}),
    [](const ::testing::TestParamInfo<PressCase>& i) { return std::string(i.param.name); });

TEST(PressQueue, BusyFromAPressUntilTheLastCommandHasEnded) {
    PressQueue queue;
    EXPECT_FALSE(queue.Busy());
    ASSERT_TRUE(queue.Take({TimeCommand::GetTime, "a"}));
    EXPECT_TRUE(queue.Busy());
    EXPECT_EQ(queue.Running(), TimeCommand::GetTime);
    EXPECT_FALSE(queue.Take({TimeCommand::Sync, "a"}));
    EXPECT_TRUE(queue.Waits(TimeCommand::Sync));
    queue.End();
    EXPECT_TRUE(queue.Busy()) << "the sync still waits";
    EXPECT_FALSE(queue.Running());
    ASSERT_TRUE(queue.StartNext());
    queue.End();
    EXPECT_FALSE(queue.Busy());
}

// Without a query under way (before it starts, or once it has handed its end back) the
// running command's button is at rest.
TEST(PressQueue, RunningShowsOnlyWhileTheQueryIsUnderWay) {
    PressQueue queue;
    ASSERT_TRUE(queue.Take({TimeCommand::GetTime, "a"}));
    EXPECT_EQ(queue.StateOf(TimeCommand::GetTime, false), CommandState::Rest);
    EXPECT_EQ(queue.StateOf(TimeCommand::GetTime, true), CommandState::Running);
    EXPECT_FALSE(queue.Take({TimeCommand::GetTime, "b"}));
    EXPECT_EQ(queue.StateOf(TimeCommand::GetTime, false), CommandState::Waiting);
}

}  // namespace
