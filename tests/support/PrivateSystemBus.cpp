#include "tests/support/PrivateSystemBus.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace bustest {
namespace {

// Aborts instead of throwing, so no caller can catch the failure and carry on with the variable
// naming another bus.
[[noreturn]] void Refuse(const std::string& why) {
    std::fprintf(stderr, "PrivateSystemBus: %s; refusing to run against any other bus\n", why.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

PrivateSystemBus::PrivateSystemBus() {
    // hadPrevious_ tells a variable that was set but empty from one that was not set, so the
    // destructor can restore either state.
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    char pattern[] = "/tmp/sarnovik-bus-XXXXXX";
    if (mkdtemp(pattern) == nullptr) Refuse("no temporary directory");
    dir_ = pattern;
    // Other users of the test (a child that runs as nobody) reach the socket too.
    chmod(dir_.c_str(), 0755);
    const std::string config = dir_ + "/bus.conf";
    {
        // The inner scope closes the stream, which puts the whole configuration in the file before
        // the daemon is started to read it.
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>system</type>\n"
               "  <listen>unix:path="
            << dir_
            << "/system_bus_socket</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow user=\"*\"/>\n"
               "    <allow own=\"*\"/>\n"
               "    <allow send_destination=\"*\"/>\n"
               "    <allow receive_sender=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }
    int fds[2];
    if (pipe(fds) != 0) Refuse("no pipe");
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ < 0) Refuse("no fork");
    if (pid_ == 0) {
        close(fds[0]);
        const std::string configArg = "--config-file=" + config;
        // The write end of the pipe stays open across exec, and the daemon is told its number:
        // descriptor 5 gives --print-address=5.
        const std::string printArg = "--print-address=" + std::to_string(fds[1]);
        execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), "--nofork", "--nopidfile", printArg.c_str(),
               static_cast<char*>(nullptr));
        // Reached when exec fails. The exit closes the child's write end, so the parent reads an
        // empty line and refuses.
        _exit(127);
    }
    // If the parent kept its copy of the write end, the read loop below would hang, not see end of
    // file, when the daemon dies without printing a line.
    close(fds[1]);
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    // Only the beginning is compared, because the daemon appends a guid to the address it prints.
    const std::string expected = "unix:path=" + dir_ + "/system_bus_socket";
    if (line.rfind(expected, 0) != 0) Refuse("dbus-daemon did not start (is package dbus-daemon installed?)");
    // Must be set before UseBus, whose check refuses an empty address_.
    address_ = line;
    UseBus();
}

PrivateSystemBus::~PrivateSystemBus() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Reaps the daemon before its directory is removed; a wait interrupted by a signal is
        // repeated.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (hadPrevious_) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", previous_.c_str(), 1);
    } else {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    // The overload with an error code reports a failed removal there, where the other one would
    // throw out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void PrivateSystemBus::UseBus() const {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    RequireOwnBus();
}

void PrivateSystemBus::UseNoBus() const {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", NoBusAddress().c_str(), 1);
    RequireOwnBus();
}

void PrivateSystemBus::RequireOwnBus() const {
    const char* now = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (now == nullptr) Refuse("DBUS_SYSTEM_BUS_ADDRESS is not set");
    if (address_.empty() || (now != address_ && now != NoBusAddress())) {
        Refuse(std::string("DBUS_SYSTEM_BUS_ADDRESS is ") + now + ", not this test's own bus");
    }
}

// ---- the stand-in time service ------------------------------------------------------

namespace {

int SetTimeHandler(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    return static_cast<FakeTimedated*>(userdata)->OnSetTime(m, error);
}

// Sees every message before the object table does. The table makes sd-bus hold a reply to
// the signature it declares, so the answer with a body is sent from here.
int SetTimeFilter(sd_bus_message* m, void* userdata, sd_bus_error*) {
    // Returning 0 passes the message on to the object table; a positive result ends its handling
    // here.
    if (!sd_bus_message_is_method_call(m, "org.freedesktop.timedate1", "SetTime")) return 0;
    return static_cast<FakeTimedated*>(userdata)->OnSetTimeWithABody(m);
}

int NtpGetter(sd_bus* bus, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
              sd_bus_error* error) {
    // A property getter is not handed the request itself, so the caller's flag is read from the
    // message that the bus is processing now.
    sd_bus_message* call = sd_bus_get_current_message(bus);
    const bool interactive = call != nullptr && sd_bus_message_get_allow_interactive_authorization(call) > 0;
    return static_cast<FakeTimedated*>(userdata)->OnGetNtp(reply, error, interactive);
}

// SetTime takes a 64-bit integer and two booleans and declares an empty reply. Offset 0 on NTP
// hands the getter the FakeTimedated pointer unchanged.
const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("SetTime", "xbb", "", SetTimeHandler, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("NTP", "b", NtpGetter, 0, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

FakeTimedated::FakeTimedated(const std::string& address) {
    // Started in the body, not in the initialiser list: thread_ is declared before the atomics and
    // the mutex, and Run must not touch them before they are constructed.
    thread_ = std::thread([this, address] { Run(address); });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends on success, on a failed setup or after 10 s, and reports none of these, so callers need
    // to check Ready().
    while (!ready_ && !done_ && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

FakeTimedated::~FakeTimedated() {
    // The loop in Run sees this after its current wait of at most 20 ms, or later if a handler is
    // sleeping in a delayed NTP read.
    stop_ = true;
    thread_.join();
}

// Also ends the modes set by AnswerWithABody and NeverAnswer, which leave answer_ untouched.
void FakeTimedated::Answer(const std::string& errorName) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = Reply::Named;
    answer_ = errorName;
}

void FakeTimedated::AnswerWithABody() {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = Reply::WithBody;
}

void FakeTimedated::NeverAnswer() {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = Reply::None;
}

std::vector<SetTimeCall> FakeTimedated::Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void FakeTimedated::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

void FakeTimedated::SetNtp(NtpProperty ntp) {
    std::lock_guard<std::mutex> lock(mutex_);
    ntp_ = ntp;
}

void FakeTimedated::DelayNtpReads(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    ntpDelay_ = delay;
}

int FakeTimedated::OnGetNtp(void* replyOut, void* errorOut, bool allowsInteraction) {
    auto* reply = static_cast<sd_bus_message*>(replyOut);
    auto* error = static_cast<sd_bus_error*>(errorOut);
    // Counted before the delay, so a test can see that a read has begun while its answer is still
    // held back.
    ++ntpReads_;
    if (allowsInteraction) ntpReadInteractive_ = true;
    NtpProperty ntp;
    std::chrono::milliseconds delay;
    {
        // Copies the settings and lets go of the lock before sleeping, so the test's thread can
        // still call the setters and Calls() during the stall.
        std::lock_guard<std::mutex> lock(mutex_);
        ntp = ntp_;
        delay = ntpDelay_;
    }
    // Stalls this stand-in's one thread, as a service that hangs would.
    std::this_thread::sleep_for(delay);
    if (ntp == NtpProperty::Missing) {
        return sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_PROPERTY, "the stand-in offers no NTP property");
    }
    return sd_bus_message_append(reply, "b", ntp == NtpProperty::On ? 1 : 0);
}

int FakeTimedated::OnSetTime(void* message, void* errorOut) {
    auto* m = static_cast<sd_bus_message*>(message);
    auto* error = static_cast<sd_bus_error*>(errorOut);
    std::int64_t usec = 0;
    // sd-bus stores a "b" value as an int, so a bool variable here would be overrun.
    int relative = 0;
    int interactive = 0;
    const int r = sd_bus_message_read(m, "xbb", &usec, &relative, &interactive);
    if (r < 0) return r;
    std::string answer;
    Reply reply = Reply::Named;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before any answer goes out, so a client that has its reply will find the call
        // in Calls().
        calls_.push_back(
            {usec, relative != 0, interactive != 0, sd_bus_message_get_allow_interactive_authorization(m) > 0});
        answer = answer_;
        reply = reply_;
    }
    if (reply == Reply::None) return 1;  // handled, and never answered
    if (answer.empty()) return sd_bus_reply_method_return(m, nullptr);
    // Fills the error and returns a negative code, which sd-bus turns into the error reply.
    return sd_bus_error_set(error, answer.c_str(), "refused by the stand-in time service");
}

int FakeTimedated::OnSetTimeWithABody(void* message) {
    auto* m = static_cast<sd_bus_message*>(message);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (reply_ != Reply::WithBody) return 0;  // the object table answers
        std::int64_t usec = 0;
        int relative = 0;
        int interactive = 0;
        if (sd_bus_message_read(m, "xbb", &usec, &relative, &interactive) < 0) return 0;
        // Recorded here as well, because the result 1 below keeps the message from reaching
        // OnSetTime.
        calls_.push_back(
            {usec, relative != 0, interactive != 0, sd_bus_message_get_allow_interactive_authorization(m) > 0});
    }
    sd_bus_message* out = nullptr;
    // Each step runs only if the one before it succeeded. The result is 1 even after a failure, so
    // the object table does not answer in its place.
    int r = sd_bus_message_new_method_return(m, &out);
    if (r >= 0) r = sd_bus_message_append(out, "s", "done, more or less");
    if (r >= 0) r = sd_bus_send(sd_bus_message_get_bus(m), out, nullptr);
    sd_bus_message_unref(out);
    return 1;  // handled here
}

void FakeTimedated::Run(std::string address) {
    // Its own connection to the given address: never the system's bus.
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    sd_bus_slot* filter = nullptr;
    // The filter and the object are in place before the name is requested, so no call sent to that
    // name can arrive while nothing handles it. The first failure skips the rest and leaves ready_
    // false.
    bool ok = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
              sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
              sd_bus_add_filter(bus, &filter, SetTimeFilter, this) >= 0 &&
              sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/timedate1", "org.freedesktop.timedate1", kVtable,
                                       this) >= 0 &&
              sd_bus_request_name(bus, "org.freedesktop.timedate1", 0) >= 0;
    if (ok) ready_ = true;
    while (ok && !stop_) {
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) break;
        // A positive result means something was processed and more may be queued, so the queue is
        // drained before waiting.
        if (r > 0) continue;
        // The limit is in microseconds: 20'000 is 20 ms, which bounds how long an idle loop takes
        // to notice stop_.
        sd_bus_wait(bus, 20'000);
    }
    sd_bus_slot_unref(slot);
    sd_bus_slot_unref(filter);
    // Flushes replies still queued for sending before the connection is closed.
    if (bus != nullptr) sd_bus_flush_close_unref(bus);
    // Lets the constructor stop waiting at once when the setup failed, instead of using up its 10
    // s.
    done_ = true;
}

}  // namespace bustest
