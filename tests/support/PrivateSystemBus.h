#pragma once
// A dbus-daemon of the test's own, acting as the system bus (DBUS_SYSTEM_BUS_ADDRESS), and
// a stand-in for the system's time service on it. Nothing here ever reaches the machine's
// real system bus: the fixture refuses to go on unless the variable names its own bus.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bustest {

class PrivateSystemBus {
public:
    // Starts the daemon in a fresh temporary directory and points DBUS_SYSTEM_BUS_ADDRESS
    // at it. Aborts the program if it cannot, so that no test runs against another bus.
    PrivateSystemBus();
    // Stops the daemon (the one process it started) and puts the variable back.
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    const std::string& Address() const { return address_; }
    // An address in the same directory where no bus listens.
    std::string NoBusAddress() const { return "unix:path=" + dir_ + "/no_bus_here"; }
    // Points DBUS_SYSTEM_BUS_ADDRESS at this bus, or at the address with no bus.
    void UseBus() const;
    void UseNoBus() const;
    // Aborts the program unless DBUS_SYSTEM_BUS_ADDRESS is one of the two addresses above.
    void RequireOwnBus() const;

private:
    std::string dir_;
    std::string address_;
    std::string previous_;
    bool hadPrevious_ = false;
    pid_t pid_ = -1;
};

// One SetTime call as the stand-in received it.
struct SetTimeCall {
    std::int64_t usec = 0;
    bool relative = false;
    bool interactive = false;
    bool allowInteractiveAuthorization = false;  // the message's own flag
};

// timedated's NTP property (automatic time synchronisation), as the stand-in offers it.
enum class NtpProperty {
    Missing,  // no such property: a Get is answered with UnknownProperty
    Off,
    On,
};

// org.freedesktop.timedate1 on the given bus: records every SetTime call and answers with
// success or the chosen error name; offers the NTP property as told (missing until then).
class FakeTimedated {
public:
    explicit FakeTimedated(const std::string& address);
    ~FakeTimedated();
    FakeTimedated(const FakeTimedated&) = delete;
    FakeTimedated& operator=(const FakeTimedated&) = delete;

    // True once the name is owned on the bus.
    bool Ready() const { return ready_; }
    // The error name of the next answers; empty for success.
    void Answer(const std::string& errorName);
    // Answers that no time service gives: a method return that carries a string, or none
    // at all (the caller waits out its bound).
    void AnswerWithABody();
    void NeverAnswer();
    std::vector<SetTimeCall> Calls();
    void ClearCalls();

    void SetNtp(NtpProperty ntp);
    // Each read of the property waits this long before its answer (a stalled service).
    void DelayNtpReads(std::chrono::milliseconds delay);
    // Reads of the property so far, and whether any allowed interactive authorisation.
    int NtpReads() const { return ntpReads_; }
    bool NtpReadAllowedInteraction() const { return ntpReadInteractive_; }

    // For the method and property handlers and the bus filter.
    int OnSetTime(void* message, void* error);
    int OnSetTimeWithABody(void* message);
    int OnGetNtp(void* reply, void* error, bool allowsInteraction);

private:
    void Run(std::string address);

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    enum class Reply { Named, WithBody, None };
    Reply reply_ = Reply::Named;
    std::string answer_;
    std::vector<SetTimeCall> calls_;
    NtpProperty ntp_ = NtpProperty::Missing;
    std::chrono::milliseconds ntpDelay_{0};
    std::atomic<int> ntpReads_{0};
    std::atomic<bool> ntpReadInteractive_{false};
};

}  // namespace bustest
