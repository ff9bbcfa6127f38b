#include "core/sync/MeasureForSync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "core/measure/FailureCause.h"

namespace clocksync {
namespace {

using Clock = std::chrono::steady_clock;

bool AsksInBursts(sources::ServerProtocol protocol) {
    return protocol == sources::ServerProtocol::Sntp || protocol == sources::ServerProtocol::Nts;
}

// One server's burst as it goes.
struct Burst {
    std::optional<sources::Measurement> best;  // the answer with the lowest delay so far
    sources::Measurement last;                 // the last failure
    Clock::time_point start;
    Clock::time_point end;  // of the last request
    bool done = false;
};

void Take(Burst& burst, sources::Measurement m) {
    if (m.ntp) {
        if (!burst.best || m.ntp->result.delayNs < burst.best->ntp->result.delayNs) burst.best = std::move(m);
        return;
    }
    // The server asks to be left alone: no more requests (the client refuses them anyway).
    // A certificate or key exchange that failed fails again: each try would be a new key
    // exchange, up to its whole bound.
    const sources::FailureCause cause = sources::CauseOf(m);
    if (!m.failure.kissCode.empty() || cause == sources::FailureCause::Certificate ||
        cause == sources::FailureCause::KeyExchange)
        burst.done = true;
    burst.last = std::move(m);
}

// A measurement that could not be made at all (no memory for a time source), named as far
// as memory allows: a failure to name it leaves the cause alone. Never raises.
sources::Measurement Unmade(const sources::ServerAddress& address, const std::exception* e) noexcept {
    sources::Measurement m;
    m.port = address.port;
    m.protocol = address.protocol;
    m.failure.port = address.port;
    m.failure.cause = sources::FailureCause::NoResources;
    try {
        m.host = address.host;
        m.failure.host = address.host;
        m.failure.className = "Exception";
        m.failure.message = e != nullptr ? e->what() : "an unknown failure";
    } catch (...) {
        // No memory for the words: the cause says it.
    }
    return m;
}

// The addresses once each: an address given twice names one server, which is asked once and
// whose measurement stands for both. index[i] is where addresses[i] went.
std::vector<sources::ServerAddress> Distinct(const std::vector<sources::ServerAddress>& addresses,
                                             std::vector<std::size_t>& index) {
    std::vector<sources::ServerAddress> distinct;
    index.clear();
    for (const sources::ServerAddress& a : addresses) {
        const auto same = std::find_if(distinct.begin(), distinct.end(), [&](const sources::ServerAddress& d) {
            return d.protocol == a.protocol && d.host == a.host && d.port == a.port;
        });
        index.push_back(static_cast<std::size_t>(same - distinct.begin()));
        if (same == distinct.end()) distinct.push_back(a);
    }
    return distinct;
}

std::vector<sources::Measurement> Spread(const std::vector<sources::Measurement>& measured,
                                         const std::vector<std::size_t>& index) {
    std::vector<sources::Measurement> measurements;
    measurements.reserve(index.size());
    for (const std::size_t i : index) measurements.push_back(measured[i]);
    return measurements;
}

std::vector<sources::Measurement> MeasureEach(sources::TimeSource& source,
                                              const std::vector<sources::ServerAddress>& addresses, int samples) {
    samples = std::clamp(samples, 1, kMaxSyncSamples);
    const auto spacing = std::chrono::milliseconds(kSyncSampleSpacingMs);
    std::vector<Burst> bursts(addresses.size());
    for (int round = 0; round < samples; ++round) {
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            Burst& burst = bursts[i];
            if (burst.done) continue;
            if (round == 0) {
                burst.start = Clock::now();
            } else {
                std::this_thread::sleep_until(burst.end + spacing);
            }
            Take(burst, source.Measure(addresses[i]));
            burst.end = Clock::now();
            if (!AsksInBursts(addresses[i].protocol)) burst.done = true;
        }
    }
    std::vector<sources::Measurement> measurements;
    measurements.reserve(bursts.size());
    for (Burst& burst : bursts) {
        measurements.push_back(burst.best ? std::move(*burst.best) : std::move(burst.last));
        measurements.back().seconds = std::chrono::duration<double>(burst.end - burst.start).count();
    }
    return measurements;
}

std::vector<sources::Measurement> MeasureEachOnItsOwn(const sources::Settings& settings,
                                                      const std::vector<sources::ServerAddress>& addresses, int samples,
                                                      unsigned jobs) {
    std::vector<sources::Measurement> measurements(addresses.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < addresses.size(); i = next++) {
            try {
                const std::unique_ptr<sources::TimeSource> own = sources::MakeTimeSource(settings);
                measurements[i] = std::move(MeasureEach(*own, {addresses[i]}, samples).front());
            } catch (const std::exception& e) {
                measurements[i] = Unmade(addresses[i], &e);
            } catch (...) {
                measurements[i] = Unmade(addresses[i], nullptr);
            }
        }
    };
    const std::size_t workers = std::min<std::size_t>(std::max(jobs, 1u), addresses.size());
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t w = 1; w < workers; ++w) {
        try {
            pool.emplace_back(work);
        } catch (...) {
            break;  // the system starts no more threads (or has no memory for one): those running share the addresses
        }
    }
    work();
    for (std::thread& t : pool) t.join();
    return measurements;
}

}  // namespace

std::vector<sources::Measurement> MeasureForSync(sources::TimeSource& source,
                                                 const std::vector<sources::ServerAddress>& addresses, int samples) {
    std::vector<std::size_t> index;
    const std::vector<sources::ServerAddress> distinct = Distinct(addresses, index);
    return Spread(MeasureEach(source, distinct, samples), index);
}

std::vector<sources::Measurement> MeasureForSync(const sources::Settings& settings,
                                                 const std::vector<sources::ServerAddress>& addresses, int samples,
                                                 unsigned jobs) {
    std::vector<std::size_t> index;
    const std::vector<sources::ServerAddress> distinct = Distinct(addresses, index);
    return Spread(MeasureEachOnItsOwn(settings, distinct, samples, jobs), index);
}

}  // namespace clocksync
