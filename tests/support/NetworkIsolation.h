#pragma once
// Runs test code where a name look-up cannot leave the machine.

#include <functional>

namespace nettest {

// Exit code of a child that could not isolate itself and did nothing.
constexpr int kIsolationUnavailable = 77;

// Runs body in a forked child with a network namespace of its own (loopback only, up) and
// host names looked up in /etc/hosts alone, so that a failed look-up sends no packet.
// Returns body's result, kIsolationUnavailable when the isolation could not be made, or
// 128 + signal when the child was killed. Needs CAP_SYS_ADMIN (root in CI).
int RunWithoutNetwork(const std::function<int()>& body);

}  // namespace nettest
