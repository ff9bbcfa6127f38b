// Fuzzes what a server sends: any bytes, in any split, ended by a close, a reset or
// silence, against a real TIdTime and a scripted server on 127.0.0.1 in this process.
//
// Input: one byte of settings, then chunks. Settings: bits 0-1 the ending (0 and 3 close,
// 1 reset, 2 silence); bits 2-3 the read (0 DateTimeCard, 1 DateTime, 2 SyncTime with a
// fake clock, 3 DateTimeCard). Each chunk is a length byte (low 7 bits; the high bit asks
// for a pause of about 1 ms before the chunk) and that many bytes; a short last chunk is sent
// as it is.
//
// Checked on every input: the outcome is the one those bytes and that ending allow, the
// client is closed afterwards, and the process holds no more descriptors than before.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/system/clock/SetLocalClock.h"
#include "core/base/net/IdException.h"
#include "tests/support/OpenPolicy.h"
#include "tests/support/Fakes.h"
#include "tests/support/OpenFds.h"
#include "tests/support/ScriptedTimeServer.h"
#include "core/protocols/rfc868/IdTime.h"

namespace {

using timeserver::Script;

// Read timeout: the silent server costs this much per input.
constexpr std::int32_t kTimeoutMs = 30;

struct World {
    timeserver::ScriptedTimeServer server{Script().Close()};
    fakes::RecordingClock clock{true};
    clocksvc::ScopedClockBackEnd installed{clock};
    clocksync::ScopedPolicy anyStep{fakes::OpenPolicy()};
};

World& TheWorld() {
    static World* world = new World();  // lives to the end, like the fuzzer
    return *world;
}

[[noreturn]] void Wrong(const std::string& what) {
    std::fprintf(stderr, "fuzz_server_reply: %s\n", what.c_str());
    std::abort();
}

enum class Ending { Close, Reset, Silence };
enum class Read { Card, DateTime, Sync };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    World& w = TheWorld();
    w.clock = fakes::RecordingClock{true};  // what one input asked of the clock is of no use to the next
    // Counted per input: libFuzzer itself opens files between inputs.
    const std::size_t fdsBefore = timeserver::OpenFdCount();

    const std::uint8_t settings = data[0];
    const Ending ending = (settings & 3) == 1 ? Ending::Reset : (settings & 3) == 2 ? Ending::Silence : Ending::Close;
    const Read read = ((settings >> 2) & 3) == 1   ? Read::DateTime
                      : ((settings >> 2) & 3) == 2 ? Read::Sync
                                                   : Read::Card;

    Script script;
    std::vector<std::uint8_t> sent;
    bool paused = false;
    for (std::size_t at = 1; at < size;) {
        const std::uint8_t head = data[at++];
        const std::size_t length = std::min<std::size_t>(head & 0x7F, size - at);
        if (head & 0x80) {
            script.Sleep(std::chrono::milliseconds(2));  // the server truncates to whole ms left
            paused = true;
        }
        std::vector<std::uint8_t> chunk(data + at, data + at + length);
        sent.insert(sent.end(), chunk.begin(), chunk.end());
        script.Send(std::move(chunk));
        at += length;
    }
    switch (ending) {
        case Ending::Close:
            script.Close();
            break;
        case Ending::Reset:
            script.Reset();
            break;
        case Ending::Silence:
            script.StaySilent();
            break;
    }
    w.server.Push(std::move(script));

    timeclient::TIdTime time;
    time.SetHost("127.0.0.1");
    time.SetPort(w.server.Port());
    time.SetTimeout(kTimeoutMs);

    std::string outcome;
    std::uint32_t card = 0;
    double value = 0;
    bool synced = false;
    std::int32_t lastError = 0;
    try {
        switch (read) {
            case Read::Card:
                card = time.DateTimeCard();
                break;
            case Read::DateTime:
                value = time.DateTime();
                break;
            case Read::Sync:
                synced = time.SyncTime();
                break;
        }
        outcome = "value";
    } catch (const net::EIdSocketError& e) {
        outcome = e.ClassName();
        lastError = e.LastError();
        const std::string head = "Socket Error # " + std::to_string(lastError) + "\r\n";
        if (std::string(e.Message()).rfind(head, 0) != 0) Wrong("socket error message: " + std::string(e.Message()));
    } catch (const rtl::Exception& e) {
        outcome = e.ClassName();
    }
    if (time.Connected()) Wrong("still connected after the query");
    if (!w.server.WaitFinished(w.server.Accepted())) Wrong("the server did not finish");

    const bool four = sent.size() >= 4;
    const std::uint32_t count =
        four ? (std::uint32_t{sent[0]} << 24) | (std::uint32_t{sent[1]} << 16) | (std::uint32_t{sent[2]} << 8) | sent[3]
             : 0;
    if (outcome == "value") {
        if (!four) Wrong("a value from fewer than four bytes");
        if (read == Read::Card && card != count)
            Wrong("count " + std::to_string(card) + " is not the first four bytes");
        if (read == Read::DateTime) {
            if (count == 0 && value != 0.0) Wrong("count 0 did not give exactly 0");
            // 1900 to 2036 plus a day of offset and a few seconds of delay.
            if (count != 0 && !(std::isfinite(value) && value >= 1.0 && value <= 49714.0)) {
                Wrong("date-time out of range: " + std::to_string(value));
            }
        }
        if (read == Read::Sync && synced != (count != 0)) Wrong("SyncTime result");
    } else if (outcome == "EIdConnClosedGracefully") {
        if (four || ending == Ending::Silence) Wrong("closed gracefully with four bytes sent or a silent server");
    } else if (outcome == "EIdReadTimeout") {
        // Only silence times out; a pause of 1 ms may too on a badly loaded machine.
        if (four && !paused) Wrong("read timed out with four bytes sent");
        if (ending != Ending::Silence && !paused) Wrong("read timed out though the server closed");
    } else if (outcome == "EIdSocketError") {
        if (ending != Ending::Reset || lastError != 10054) Wrong("socket error " + std::to_string(lastError));
    } else {
        Wrong("unexpected outcome " + outcome);
    }
    if (const std::size_t after = timeserver::OpenFdCount(); after != fdsBefore) {
        Wrong("descriptors " + std::to_string(fdsBefore) + " before, " + std::to_string(after) + " after");
    }
    return 0;
}
