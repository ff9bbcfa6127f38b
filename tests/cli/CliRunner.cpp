/*
 * Runs a program in a forked child that has given up the right to set the system time, and
 * collects its output and exit code. The child sets up its pipes, isolation, user and limits and
 * then becomes the program; the parent reads both pipes until they close and reaps it. A setup
 * step that fails ends the child with kChildSkipped, which the parent turns into a test failure.
 */
#include "tests/cli/CliRunner.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tests/support/ChildGuard.h"
#include "tests/support/NetworkIsolation.h"

namespace clitest {

namespace {

// nobody/nogroup on Debian: a user without any right.
constexpr uid_t kNobody = 65534;

}  // namespace

CliRun RunProgram(const std::string& path, const std::vector<std::string>& args, bool isolated, bool asNobody,
                  const std::vector<ChildLimit>& limits) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (isolated && !nettest::IsolateThisProcess()) _exit(clocktest::kChildSkipped);
        if (!clocktest::DropSysTimeEverywhere()) _exit(clocktest::kChildSkipped);
        clocktest::BlockClockSyscalls();  // a second net where seccomp is there
        // The groups go before the user: after setuid the process may no longer change them.
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(clocktest::kChildSkipped);
        }
        for (const ChildLimit& l : limits) {
            // Soft and hard limit are equal, so an unprivileged program can't raise its own.
            const rlimit limit{l.value, l.value};
            if (setrlimit(l.resource, &limit) != 0) _exit(clocktest::kChildSkipped);
        }
        setenv("TZ", "UTC", 1);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only if execv failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(126);
    }
    // While the parent held a write end, read would never report the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    CliRun run;
    // Both pipes are watched together; draining one first could block a child that has filled the
    // other.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    bool hung = false;
    while (open > 0) {
        const int ready = poll(fds, 2, 120000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            // Bound: a child silent for two minutes is stopped, and the test sees what it had said.
            hung = true;
            kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds) {
        if (f.fd >= 0) close(f.fd);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A signal gives 128 plus its number, as in a shell: SIGKILL reads as 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (hung) {
        ADD_FAILURE() << path << " said nothing for 120 s and was stopped; it had written:\n" << run.out << run.err;
    }
    if (run.exitCode == clocktest::kChildSkipped)
        ADD_FAILURE() << "could not drop the right to set the time or isolate";
    return run;
}

CliRun RunCli(const std::vector<std::string>& args, bool isolated, bool asNobody,
              const std::vector<ChildLimit>& limits) {
    return RunProgram(SARNOVIK_CLI_PATH, args, isolated, asNobody, limits);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A final newline adds no empty line, but inner ones count: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

}  // namespace clitest
