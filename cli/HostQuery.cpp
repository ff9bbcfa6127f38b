#include "cli/HostQuery.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <memory>
#include <system_error>
#include <thread>

#include "cli/ProcessLimits.h"
#include "core/measure/FailureCause.h"
#include "core/measure/TimeSource.h"

namespace cli {

namespace {

// Descriptors one query may hold at once: its socket, and what the resolver opens (its
// configuration files and its own socket).
constexpr std::size_t kDescriptorsPerQuery = 4;
// Kept free for the program's own use.
constexpr std::size_t kDescriptorsKept = 16;
// How often at most a query that found no free descriptor or memory is asked again.
constexpr int kResourceRounds = 200;

// No descriptor, socket or memory was free for the query: asked again once another query
// has ended and freed its share.
bool OutOfResources(const HostOutcome& o) { return sources::CauseOf(o) == sources::FailureCause::NoResources; }

// A host's failure for want of memory, in texts short enough to take none of their own.
HostOutcome OutOfMemory() noexcept {
    HostOutcome failed;
    failed.failure.cause = sources::FailureCause::NoResources;
    failed.failure.className = "Exception";
    failed.failure.message = "Out of memory.";
    return failed;
}

// A host's failure that is not for want of memory, in as few words.
HostOutcome QueryFailed() noexcept {
    HostOutcome failed = OutOfMemory();
    failed.failure.cause = sources::FailureCause::Other;
    failed.failure.message = "The query failed.";
    return failed;
}

// The query of host i, which never raises: an exception that escapes it (none should; memory
// may run out before the query has made its own outcome) is that host's failure. Each way
// out makes its outcome in the caller's place, so that no copy of one takes room on the
// stack of each of many threads.
HostOutcome AskGuarded(const std::function<HostOutcome(std::size_t)>& query, std::size_t i) noexcept {
    try {
        return query(i);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    } catch (...) {
        return QueryFailed();
    }
}

// The failure of a query that there was no memory to start, named as far as memory allows.
HostOutcome OutOfMemoryAt(const sources::ServerAddress& address, const Options& o) noexcept {
    HostOutcome failed = OutOfMemory();
    failed.protocol = address.protocol;
    failed.port = address.port != 0 ? address.port : o.port != 0 ? o.port : sources::DefaultPort(address.protocol);
    failed.failure.port = failed.port;
    try {
        failed.host = address.host;
        failed.failure.host = address.host;
    } catch (const std::bad_alloc&) {
    }
    return failed;
}

}  // namespace

sources::Settings SettingsOf(const Options& o) {
    sources::Settings settings;
    settings.port = o.port;
    settings.readTimeoutMs = o.timeoutMs;
    settings.connectTimeoutMs = o.connectTimeoutMs;
    settings.baseDate = o.baseDate;
    settings.ntsCaFile = o.caFile;
    return settings;
}

HostOutcome QueryHost(const sources::ServerAddress& address, const Options& o) {
    try {
        return sources::MeasureOnce(address, SettingsOf(o));
    } catch (const std::bad_alloc&) {
        return OutOfMemoryAt(address, o);  // no memory for the settings
    }
}

void QueryAll(std::size_t count, unsigned jobs, const std::function<HostOutcome(std::size_t)>& query,
              const std::function<void(std::size_t, const HostOutcome&)>& deliver) {
    std::size_t workers = std::min<std::size_t>(std::max(jobs, 1u), count);
    if (workers > 1) {
        const std::size_t left = DescriptorsLeft();
        const std::size_t room = left > kDescriptorsKept ? (left - kDescriptorsKept) / kDescriptorsPerQuery : 0;
        workers = std::max<std::size_t>(1, std::min(workers, room));
    }

    // The outcomes asked but not yet delivered: few at a time, however many hosts there are.
    // An outcome that there is no memory to keep is marked lost, and its host asked again
    // when its turn to be delivered comes.
    std::vector<std::unique_ptr<HostOutcome>> outcomes(count);
    std::vector<char> lost(count, 0);
    std::mutex mutex;
    std::condition_variable arrived;  // a query ended, or a host's outcome is in
    std::atomic<std::size_t> next{0};
    std::size_t asking = 0;   // queries being asked just now (under mutex)
    std::size_t credits = 0;  // queries that ended having had what they needed, not yet answered by a retry
    // Host i's query, with the lock held on entry and on return.
    const auto askOnce = [&](std::unique_lock<std::mutex>& lock, std::size_t i) {
        ++asking;
        lock.unlock();
        HostOutcome outcome = AskGuarded(query, i);
        lock.lock();
        --asking;
        if (!OutOfResources(outcome)) ++credits;
        arrived.notify_all();
        return outcome;
    };
    bool alone = false;  // a query asked again while no other is being asked (under mutex)
    // One host's query. A query that found no free descriptor or memory is asked again once
    // another query that had what it needed has ended, and so given back its share: one retry
    // for each such end, so that the queries waiting do not all rush at what one gave back.
    // When no other query is being asked and none has ended so, nothing is held that could be
    // given back: the query is asked once more, alone (too many at once may have been all that
    // was wrong), and then its failure stands.
    auto ask = [&](std::size_t i) {
        std::unique_lock<std::mutex> lock(mutex);
        HostOutcome outcome = askOnce(lock, i);
        for (int round = 0; OutOfResources(outcome) && round < kResourceRounds; ++round) {
            arrived.wait(lock, [&] { return credits > 0 || (asking == 0 && !alone); });
            if (credits > 0) {
                --credits;
                outcome = askOnce(lock, i);
                continue;
            }
            alone = true;
            outcome = askOnce(lock, i);
            alone = false;
            arrived.notify_all();
            break;
        }
        try {
            outcomes[i] = std::make_unique<HostOutcome>(std::move(outcome));
        } catch (const std::bad_alloc&) {
            lost[i] = 1;
        }
        arrived.notify_all();
    };
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) ask(i);
    };

    std::vector<std::thread> pool;
    try {
        if (workers > 1) pool.reserve(workers);
        for (std::size_t w = 0; w < workers && workers > 1; ++w) pool.emplace_back(work);
    } catch (...) {
        // The system starts no more threads, or there is no memory for them: the ones running
        // share the hosts (with none, this thread asks them all).
    }
    std::exception_ptr undelivered;
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        const auto ready = [&] { return outcomes[i] != nullptr || lost[i] != 0; };
        if (pool.empty() && !ready()) {
            // No thread of its own: this one asks, in order.
            lock.unlock();
            const std::size_t mine = next++;
            if (mine < count) ask(mine);
            lock.lock();
        }
        arrived.wait(lock, ready);
        const std::unique_ptr<HostOutcome> kept = std::move(outcomes[i]);
        lock.unlock();
        const HostOutcome outcome = kept ? std::move(*kept) : AskGuarded(query, i);
        try {
            deliver(i, outcome);
        } catch (...) {
            // Nothing more is delivered; the queries running end, and the caller hears why.
            undelivered = std::current_exception();
            next = count;
            break;
        }
    }
    for (auto& t : pool) t.join();
    if (undelivered) std::rethrow_exception(undelivered);
}

}  // namespace cli
