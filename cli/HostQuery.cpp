#include "cli/HostQuery.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <map>
#include <mutex>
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

bool OutOfDescriptors(const HostOutcome& o) { return sources::CauseOf(o) == sources::FailureCause::NoResources; }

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
    return sources::MeasureOnce(address, SettingsOf(o));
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
    std::map<std::size_t, HostOutcome> done;
    std::mutex mutex;
    std::condition_variable arrived;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    // One host's query; a query that found no free descriptor waits until another query
    // has ended (its descriptors freed) and asks again.
    auto ask = [&](std::size_t i) {
        HostOutcome outcome = query(i);
        for (int round = 0; OutOfDescriptors(outcome) && round < 200; ++round) {
            std::unique_lock<std::mutex> lock(mutex);
            const std::size_t seen = finished.load();
            arrived.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished.load() != seen; });
            lock.unlock();
            outcome = query(i);
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done.emplace(i, std::move(outcome));
            ++finished;
        }
        arrived.notify_all();
    };
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) ask(i);
    };

    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers && workers > 1; ++w) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the system starts no more threads: the ones running share the hosts
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        if (pool.empty() && done.count(i) == 0) {
            // No thread of its own: this one asks, in order.
            lock.unlock();
            const std::size_t mine = next++;
            if (mine < count) ask(mine);
            lock.lock();
        }
        arrived.wait(lock, [&] { return done.count(i) != 0; });
        const auto found = done.find(i);
        const HostOutcome outcome = std::move(found->second);
        done.erase(found);
        lock.unlock();
        deliver(i, outcome);
    }
    for (auto& t : pool) t.join();
}

}  // namespace cli
