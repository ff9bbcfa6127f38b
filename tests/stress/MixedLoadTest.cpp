// Thousands of queries against good and hostile loopback servers, interleaved: each one
// must end within its bound with the right outcome, and the process must hold no more
// descriptors or memory at the end than it did once the first hundred had run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/system/clock/SetLocalClock.h"
#include "core/base/net/IdException.h"
#include "tests/support/OpenPolicy.h"
#include "tests/support/Fakes.h"
#include "tests/support/OpenFds.h"
#include "tests/support/ScriptedTimeServer.h"
#include "core/protocols/rfc868/IdTime.h"

#if defined(__SANITIZE_ADDRESS__)
#define SARNOVIK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SARNOVIK_UNDER_ASAN 1
#endif
#endif

using namespace std::chrono_literals;
using timeserver::Script;
using timeserver::ScriptedTimeServer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kQueries = 3000;
constexpr int kSettleAfter = 100;
// Growth of the resident set allowed between query 100 and the end: allocator slack
// (malloc arenas, exception buffers), not a leak, which would grow with the count.
constexpr long kRssMarginKiB = 512;
constexpr std::int32_t kShortTimeout = 20;  // ms, for the silent server
// Far above any loopback exchange even on a loaded machine; only a hang breaks it.
constexpr auto kSlack = 2000ms;

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

enum class Kind { Good, Sync, ZeroSync, Silent, Refused, ClosesEarly, Resets, Floods, Drips, kCount };

const char* Name(Kind kind) {
    switch (kind) {
        case Kind::Good:
            return "good";
        case Kind::Sync:
            return "sync";
        case Kind::ZeroSync:
            return "zero-sync";
        case Kind::Silent:
            return "silent";
        case Kind::Refused:
            return "refused";
        case Kind::ClosesEarly:
            return "closes-early";
        case Kind::Resets:
            return "resets";
        case Kind::Floods:
            return "floods";
        case Kind::Drips:
            return "drips";
        case Kind::kCount:
            break;
    }
    return "?";
}

std::vector<std::uint8_t> Be(std::uint32_t count) {
    return {static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
            static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
}

class MixedLoad : public ::testing::Test {
protected:
    // One server per behaviour, all up before the first query, so that their threads are
    // part of the baseline.
    ScriptedTimeServer good{Script().Close()};
    ScriptedTimeServer silent{Script().StaySilent()};
    ScriptedTimeServer closesEarly{Script().Close()};
    ScriptedTimeServer resets{Script().Reset()};
    ScriptedTimeServer floods{Script().Close()};
    ScriptedTimeServer drips{Script().Close()};
    const timeserver::RefusedPort refused;
    std::vector<std::uint8_t> flood = std::vector<std::uint8_t>(2 * 1024 * 1024, 0xA5);
    // Stands in for the system clock: SyncTime must reach it and nothing else.
    fakes::RecordingClock clock{true};
    clocksvc::ScopedClockBackEnd clockInstalled{clock};
    clocksync::ScopedPolicy anyStep{fakes::OpenPolicy()};

    // Every server has closed its end of every connection it took.
    void WaitServersIdle() {
        for (ScriptedTimeServer* s : {&good, &silent, &closesEarly, &resets, &floods, &drips}) {
            ASSERT_TRUE(s->WaitFinished(s->Accepted()));
        }
    }
};

// What the query gave: a value, or the class of the exception and its code.
struct Outcome {
    std::string what;
    std::uint32_t value = 0;
    std::int32_t lastError = 0;
};

template <typename Query>
Outcome Observe(Query&& query) {
    Outcome o;
    try {
        o.value = query();
        o.what = "value";
    } catch (const net::EIdSocketError& e) {
        o.what = e.ClassName();
        o.lastError = e.LastError();
    } catch (const rtl::Exception& e) {
        o.what = e.ClassName();
    }
    return o;
}

TEST_F(MixedLoad, ThousandsOfQueriesEndRightAndLeaveNothingBehind) {
    std::mt19937 random(20130408);  // fixed: a failure can be replayed
    std::uniform_int_distribution<int> pick(0, static_cast<int>(Kind::kCount) - 1);
    std::uniform_int_distribution<int> shortLength(0, 3);

    auto time = std::make_unique<timeclient::TIdTime>();
    time->SetHost("127.0.0.1");
    std::size_t fdsSettled = 0;
    long rssSettled = 0;
    int perKind[static_cast<int>(Kind::kCount)] = {};
    Clock::duration spent[static_cast<int>(Kind::kCount)] = {};
    int syncs = 0;

    for (int i = 0; i < kQueries; ++i) {
        // Now and then a fresh component, so that making and destroying one is under load too.
        if (i % 500 == 499) {
            time = std::make_unique<timeclient::TIdTime>();
            time->SetHost("127.0.0.1");
        }
        const Kind kind = static_cast<Kind>(pick(random));
        ++perKind[static_cast<int>(kind)];
        const std::uint32_t count = 0x80000000u + static_cast<std::uint32_t>(i) * 7919u;
        time->SetTimeout(kind == Kind::Silent ? kShortTimeout : 2500);

        Outcome o;
        auto bound = kSlack;
        const auto start = Clock::now();
        switch (kind) {
            case Kind::Good:
                good.Push(Script().SendCount(count).Close());
                time->SetPort(good.Port());
                o = Observe([&] { return time->DateTimeCard(); });
                break;
            case Kind::Sync:
                good.Push(Script().SendCount(count).Close());
                time->SetPort(good.Port());
                o = Observe([&] { return static_cast<std::uint32_t>(time->SyncTime()); });
                ++syncs;
                break;
            case Kind::ZeroSync:
                good.Push(Script().SendCount(0).Close());
                time->SetPort(good.Port());
                o = Observe([&] { return static_cast<std::uint32_t>(time->SyncTime()); });
                break;
            case Kind::Silent:
                time->SetPort(silent.Port());
                o = Observe([&] { return time->DateTimeCard(); });
                bound = std::chrono::milliseconds(kShortTimeout) + kSlack;
                break;
            case Kind::Refused:
                time->SetPort(refused.Port());
                o = Observe([&] { return time->DateTimeCard(); });
                break;
            case Kind::ClosesEarly: {
                const auto bytes = Be(count);
                closesEarly.Push(Script().Send({bytes.begin(), bytes.begin() + shortLength(random)}).Close());
                time->SetPort(closesEarly.Port());
                o = Observe([&] { return time->DateTimeCard(); });
                break;
            }
            case Kind::Resets:
                time->SetPort(resets.Port());
                o = Observe([&] { return time->DateTimeCard(); });
                break;
            case Kind::Floods: {
                floods.Push(Script().SendCount(count).Send(flood).Close());
                time->SetPort(floods.Port());
                o = Observe([&] { return time->DateTimeCard(); });
                break;
            }
            case Kind::Drips: {
                Script s;
                // 2 ms: the server truncates a pause to whole milliseconds of what is left.
                for (std::uint8_t b : Be(count)) s.Send({b}).Sleep(2ms);
                drips.Push(s.Send({0x01}).Sleep(2ms).Send({0x02}).Close());
                time->SetPort(drips.Port());
                o = Observe([&] { return time->DateTimeCard(); });
                break;
            }
            case Kind::kCount:
                break;
        }
        const auto took = Clock::now() - start;

        SCOPED_TRACE("query " + std::to_string(i) + " (" + Name(kind) + ")");
        ASSERT_LT(took, bound);
        ASSERT_FALSE(time->Connected());
        switch (kind) {
            case Kind::Good:
            case Kind::Floods:
            case Kind::Drips:
                ASSERT_EQ(o.what, "value");
                ASSERT_EQ(o.value, count);
                break;
            case Kind::Sync:
                ASSERT_EQ(o.what, "value");
                ASSERT_EQ(o.value, 1u);
                break;
            case Kind::ZeroSync:
                ASSERT_EQ(o.what, "value");
                ASSERT_EQ(o.value, 0u);  // false: the clock is left alone
                break;
            case Kind::Silent:
                ASSERT_EQ(o.what, "EIdReadTimeout");
                ASSERT_GE(took, std::chrono::milliseconds(kShortTimeout));
                break;
            case Kind::Refused:
                ASSERT_EQ(o.what, "EIdSocketError");
                ASSERT_EQ(o.lastError, 10061);
                break;
            case Kind::ClosesEarly:
                ASSERT_EQ(o.what, "EIdConnClosedGracefully");
                break;
            case Kind::Resets:
                ASSERT_EQ(o.what, "EIdSocketError");
                ASSERT_EQ(o.lastError, 10054);
                break;
            case Kind::kCount:
                break;
        }

        spent[static_cast<int>(kind)] += took;
        if (i + 1 == kSettleAfter) {
            // The servers run in this process: let them close their ends first.
            WaitServersIdle();
            fdsSettled = timeserver::OpenFdCount();
            rssSettled = ResidentKiB();
        }
    }

    WaitServersIdle();
    EXPECT_EQ(static_cast<int>(clock.set.size()), syncs);  // one clock call per accepted sync
    const long rssEnd = ResidentKiB();
    std::printf("queries %d:", kQueries);
    for (int k = 0; k < static_cast<int>(Kind::kCount); ++k) {
        std::printf(" %s %d (%lld ms)", Name(static_cast<Kind>(k)), perKind[k],
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(spent[k]).count()));
    }
    std::printf("\nopen descriptors after %d: %zu, at the end: %zu\n", kSettleAfter, fdsSettled,
                timeserver::OpenFdCount());
    std::printf("resident set after %d: %ld KiB, at the end: %ld KiB (margin %ld KiB)\n", kSettleAfter, rssSettled,
                rssEnd, kRssMarginKiB);
    EXPECT_EQ(timeserver::OpenFdCount(), fdsSettled);
#ifdef SARNOVIK_UNDER_ASAN
    // AddressSanitizer keeps freed memory in quarantine, so the resident set grows by
    // design there; its leak checker covers what this comparison would.
    std::printf("resident set not compared under AddressSanitizer\n");
#else
    EXPECT_LE(rssEnd, rssSettled + kRssMarginKiB);
#endif
}

}  // namespace
