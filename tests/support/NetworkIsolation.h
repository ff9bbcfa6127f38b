#pragma once
// Runs test code where a name look-up cannot leave the machine.

#include <functional>
#include <string>

namespace nettest {

// Exit code of a child that could not isolate itself and did nothing.
constexpr int kIsolationUnavailable = 77;

// Runs body in a forked child with a network namespace of its own (loopback only, up) and
// host names looked up in /etc/hosts alone, so that a failed look-up sends no packet.
// Returns body's result, kIsolationUnavailable when the isolation could not be made, or
// 128 + signal when the child was killed. Needs CAP_SYS_ADMIN (root in CI).
int RunWithoutNetwork(const std::function<int()>& body);
// The same with a hosts file of the child's own: the usual loopback names and then the
// given lines ("::1 dual.sarnovik.test"), so that a test can give a name the addresses it
// needs.
int RunWithoutNetwork(const std::function<int()>& body, const std::string& hostsLines);

// The same isolation for the calling process itself, for programs such as fuzz targets
// that must never reach a network: a network namespace with loopback alone (up), a mount
// namespace with host names looked up in /etc/hosts alone. Call it while the process has
// one thread and before any name look-up. False when any part failed; the process must
// not go on then. Needs CAP_SYS_ADMIN.
bool IsolateThisProcess();

}  // namespace nettest
