#include "cli/HostQuery.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "clocksvc/LocalUtcOffset.h"
#include "platform/net/IdException.h"
#include "platform/rtl/Now.h"
#include "sntp/NtpTime.h"
#include "sntp/SntpErrors.h"
#include "timeclient/IdTime.h"
#include "timeclient/UdpTime.h"

namespace cli {
namespace {

// The count of a Time Protocol server over TCP or UDP, and the date-time DateTime makes of it.
template <typename Client>
QueryReport AskForCount(Client& client, const std::string& host, const Options& o) {
    client.SetHost(host);
    client.SetPort(o.port);
    client.SetTimeout(o.timeoutMs);
    client.SetBaseDate(o.baseDate);
    QueryReport r;
    r.host = host;
    r.port = o.port;
    // One exchange, so that the count is kept beside its date-time.
    r.count = client.DateTimeCard();
    r.roundTripDelayMs = client.RoundTripDelay();
    r.datetime = timeclient::CountToLocalDateTime(r.count, r.roundTripDelayMs, client.BaseDate());
    r.system = rtl::Now();
    return r;
}

SntpReport AskSntp(const std::string& host, const Options& o) {
    sntp::TSntpClient client;
    client.SetHost(host);
    client.SetPort(o.port);
    client.SetTimeout(o.timeoutMs);
    SntpReport r;
    r.host = host;
    r.port = o.port;
    r.result = client.Query();
    // Both clocks at the moment the answer came in, so that they differ by the offset.
    const double zone = clocksvc::LocalUtcOffset();
    r.networkTime = r.result.NetworkTimeUtc() + zone;
    r.system = sntp::UnixNsToDateTime(r.result.localReceiveUnixNs) + zone;
    return r;
}

}  // namespace

HostOutcome QueryHost(const std::string& host, const Options& o) {
    HostOutcome out;
    out.host = host;
    out.port = o.port;
    out.failure.host = host;
    out.failure.port = o.port;
    const auto start = std::chrono::steady_clock::now();
    try {
        switch (o.protocol) {
            case Protocol::TimeTcp: {
                timeclient::TIdTime client;
                client.SetConnectTimeout(o.connectTimeoutMs);
                out.answer = AskForCount(client, host, o);
                break;
            }
            case Protocol::TimeUdp: {
                timeclient::TUdpTime client;
                out.answer = AskForCount(client, host, o);
                break;
            }
            case Protocol::Sntp:
                out.ntp = AskSntp(host, o);
                break;
        }
    } catch (const sntp::ESntpKissOfDeath& e) {
        out.failure.className = e.ClassName();
        out.failure.message = e.Message();
        out.failure.kissCode = e.Code();
    } catch (const net::EIdSocketError& e) {
        out.failure.className = e.ClassName();
        out.failure.message = e.Message();
        out.failure.lastError = e.LastError();
    } catch (const rtl::Exception& e) {
        out.failure.className = e.ClassName();
        out.failure.message = e.Message();
    } catch (const std::exception& e) {
        out.failure.className = "Exception";
        out.failure.message = e.what();
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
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
