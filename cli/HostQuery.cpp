#include "cli/HostQuery.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sources/TimeSource.h"

namespace cli {

HostOutcome QueryHost(const std::string& host, const Options& o) {
    sources::ServerAddress address;
    address.host = host;
    switch (o.protocol) {
        case Protocol::TimeTcp:
            address.protocol = sources::ServerProtocol::TimeProtocol;
            break;
        case Protocol::TimeUdp:
            address.protocol = sources::ServerProtocol::TimeProtocolUdp;
            break;
        case Protocol::Sntp:
            address.protocol = sources::ServerProtocol::Sntp;
            break;
    }
    sources::Settings settings;
    settings.port = o.port;
    settings.readTimeoutMs = o.timeoutMs;
    settings.connectTimeoutMs = o.connectTimeoutMs;
    settings.baseDate = o.baseDate;
    return sources::MeasureOnce(address, settings);
}

void QueryAll(const std::vector<std::string>& hosts, unsigned jobs,
              const std::function<HostOutcome(const std::string&)>& query,
              const std::function<void(std::size_t, const HostOutcome&)>& deliver) {
    const std::size_t workers = std::min<std::size_t>(std::max(jobs, 1u), hosts.size());
    if (workers <= 1) {
        for (std::size_t i = 0; i < hosts.size(); ++i) deliver(i, query(hosts[i]));
        return;
    }
    std::vector<std::optional<HostOutcome>> done(hosts.size());
    std::mutex mutex;
    std::condition_variable arrived;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < hosts.size(); i = next++) {
                HostOutcome outcome = query(hosts[i]);
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    done[i] = std::move(outcome);
                }
                arrived.notify_one();
            }
        });
    }
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait(lock, [&] { return done[i].has_value(); });
        const HostOutcome outcome = std::move(*done[i]);
        done[i].reset();
        lock.unlock();
        deliver(i, outcome);
    }
    for (auto& t : pool) t.join();
}

}  // namespace cli
