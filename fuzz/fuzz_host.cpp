// Fuzzes the Host text: any bytes, long, blank, dotted, IPv6-looking, numbers out of
// range. A Host that is not a dotted address goes to the system resolver, so this
// process first cuts itself off from every network: its own network namespace with
// loopback alone, and host names from /etc/hosts alone. Without that it refuses to run.
//
// Checked on every input: the query ends with the server's count (the Host named this
// machine), EIdHostRequired (empty), EIdNotAnIPv4Address (numbers that are not a dotted
// address), or EIdSocketError with a well-formed message; the
// client is closed afterwards and no descriptor is left open.

#include <net/if.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/base/net/HostAddress.h"
#include "core/base/net/IdException.h"
#include "tests/support/NetworkIsolation.h"
#include "tests/support/OpenFds.h"
#include "tests/support/ScriptedTimeServer.h"
#include "core/protocols/rfc868/IdTime.h"

namespace {

constexpr std::uint32_t kCount = 3574368000u;

[[noreturn]] void Refuse(const char* why) {
    std::fprintf(stderr, "fuzz_host: %s; not running, since a name look-up could leave the machine\n", why);
    std::abort();
}

[[noreturn]] void Wrong(const std::string& what) {
    std::fprintf(stderr, "fuzz_host: %s\n", what.c_str());
    std::abort();
}

// The isolation took: loopback is the only interface, names come from files alone, and
// no name service daemon could answer in our place.
void CheckIsolation() {
    if (struct if_nameindex* names = if_nameindex()) {
        for (struct if_nameindex* n = names; n->if_index != 0; ++n) {
            if (std::strcmp(n->if_name, "lo") != 0) Refuse("an interface other than loopback is present");
        }
        if_freenameindex(names);
    } else {
        Refuse("cannot list the interfaces");
    }
    std::ifstream conf("/etc/nsswitch.conf");
    std::string line;
    bool filesOnly = false;
    while (std::getline(conf, line)) {
        if (line.rfind("hosts:", 0) == 0) filesOnly = line == "hosts: files";
    }
    if (!filesOnly) Refuse("host names are not looked up in /etc/hosts alone");
    struct stat st {};
    if (::stat("/var/run/nscd/socket", &st) == 0 || ::stat("/run/nscd/socket", &st) == 0) {
        Refuse("nscd could resolve names outside this namespace");
    }
}

timeserver::ScriptedTimeServer* g_server = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!nettest::IsolateThisProcess()) Refuse("could not make a network and mount namespace (needs root)");
    CheckIsolation();
    // Listens on 127.0.0.1 inside the new namespace.
    g_server = new timeserver::ScriptedTimeServer(timeserver::CountThenClose(kCount));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_server == nullptr) Refuse("LLVMFuzzerInitialize did not run");
    // Counted per input: libFuzzer itself opens files between inputs.
    const std::size_t fdsBefore = timeserver::OpenFdCount();
    const std::string host(reinterpret_cast<const char*>(data), size);

    timeclient::TIdTime time;
    time.SetHost(host);
    time.SetPort(g_server->Port());
    time.SetTimeout(2000);
    if (time.Host() != host) Wrong("Host was not kept as set");

    try {
        const std::uint32_t count = time.DateTimeCard();
        if (count != kCount) Wrong("a value that is not the server's count");
    } catch (const net::EIdNotAnIPv4Address&) {
        // A socket error (11001) with a message of its own: caught before its base.
        if (!net::LooksLikeNumericAddress(host) || net::ParseDottedIPv4(host)) {
            Wrong("EIdNotAnIPv4Address for a Host that is a name or a dotted address");
        }
    } catch (const net::EIdSocketError& e) {
        const std::string head = "Socket Error # " + std::to_string(e.LastError()) + "\r\n";
        if (e.Message().rfind(head, 0) != 0) Wrong("socket error message: " + e.Message());
        if (e.LastError() == 0) Wrong("socket error without a code");
    } catch (const net::EIdHostRequired&) {
        if (!host.empty()) Wrong("EIdHostRequired for a Host that is not empty");
    } catch (const rtl::Exception& e) {
        Wrong(std::string("unexpected ") + e.ClassName() + ": " + e.Message());
    }
    if (time.Connected()) Wrong("still connected after the query");
    if (!g_server->WaitFinished(g_server->Accepted())) Wrong("the server did not finish");
    if (const std::size_t after = timeserver::OpenFdCount(); after != fdsBefore) {
        Wrong("descriptors " + std::to_string(fdsBefore) + " before, " + std::to_string(after) + " after");
    }
    return 0;
}
