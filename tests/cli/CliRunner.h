#pragma once
// sarnovik-cli run as a child process, the way a user or a script runs it. Every child
// first drops the right to set the time (and has its clock calls refused), so no run can
// change the clock.

#include <sys/resource.h>

#include <string>
#include <vector>

namespace clitest {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A limit the child sets on itself (setrlimit) just before it runs the program.
struct ChildLimit {
    int resource;
    rlim_t value;  // soft and hard
};

// isolated: the child gets a network of its own first (loopback only, names from
// /etc/hosts alone), for host texts that go to the resolver. asNobody: the child runs as
// a user without any right. The child's TZ is UTC.
CliRun RunProgram(const std::string& path, const std::vector<std::string>& args, bool isolated = false,
                  bool asNobody = false, const std::vector<ChildLimit>& limits = {});
// The sarnovik-cli of this build.
CliRun RunCli(const std::vector<std::string>& args, bool isolated = false, bool asNobody = false,
              const std::vector<ChildLimit>& limits = {});

std::string FirstLine(const std::string& text);
std::vector<std::string> Lines(const std::string& text);

}  // namespace clitest
