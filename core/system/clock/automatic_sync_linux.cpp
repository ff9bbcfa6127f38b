// Whether systemd-timedated keeps the clock in step: its NTP property, read over the system
// bus (whatever DBUS_SYSTEM_BUS_ADDRESS names) without interaction. The call is made
// asynchronously and the bus driven here up to one deadline, so that a bus or service that
// accepts the connection and then says nothing holds us no longer than the bound.
#include <chrono>
#include <cstdint>

#include "core/system/clock/QueryAutomaticSync.h"
#include "core/system/clock/SdBusLinux.h"

namespace clocksvc {
namespace {

struct PropertyAnswer {
    const SdBus* sd = nullptr;
    bool done = false;
    AutomaticSync state = AutomaticSync::Unknown;
};

// The reply to Properties.Get: a variant holding a boolean, or an error (no such service,
// no such property, the call's own timeout), which leaves the state unknown.
int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* answer = static_cast<PropertyAnswer*>(userdata);
    answer->done = true;
    int on = 0;
    if (answer->sd->enterContainer(reply, SD_BUS_TYPE_VARIANT, "b") > 0 &&
        answer->sd->readBasic(reply, SD_BUS_TYPE_BOOLEAN, &on) > 0) {
        answer->state = on ? AutomaticSync::On : AutomaticSync::Off;
    }
    return 0;
}

}  // namespace

AutomaticSync QueryAutomaticSync() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAutomaticSyncQueryTimeoutMs);
    const SdBus* sd = LoadSdBus();
    if (sd == nullptr) return AutomaticSync::Unknown;
    sd_bus* bus = nullptr;
    if (sd->openSystem(&bus) < 0) return AutomaticSync::Unknown;  // no system bus

    PropertyAnswer answer;
    answer.sd = sd;
    sd_bus_message* call = nullptr;
    int r = sd->newMethodCall(bus, &call, kTimedateService, kTimedatePath, "org.freedesktop.DBus.Properties", "Get");
    if (r >= 0) r = sd->appendBasic(call, SD_BUS_TYPE_STRING, kTimedateService);
    if (r >= 0) r = sd->appendBasic(call, SD_BUS_TYPE_STRING, "NTP");
    if (r >= 0) {
        const std::uint64_t callTimeoutUsec = static_cast<std::uint64_t>(kAutomaticSyncQueryTimeoutMs) * 1000;
        r = sd->callAsync(bus, nullptr, call, OnReply, &answer, callTimeoutUsec);
    }
    while (r >= 0 && !answer.done) {
        r = sd->process(bus, nullptr);
        if (r != 0) continue;  // more to do at once, or a failure that ends the loop
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        r = sd->wait(bus, static_cast<std::uint64_t>(left));
    }
    sd->messageUnref(call);
    // Closed without flushing: a peer that reads nothing must not hold us here either.
    sd->close(bus);
    sd->unref(bus);
    return answer.state;
}

}  // namespace clocksvc
