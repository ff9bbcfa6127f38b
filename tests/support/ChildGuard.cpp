/*
 * Forks a child to run a test body and narrows what that child may do to the system clock, through
 * capability sets and a seccomp filter. Capabilities and the filter belong to the calling thread
 * and are inherited by threads it starts later, so a body has to apply them before it creates any.
 * Neither the filter nor the no-new-privileges flag can be undone, which is why they belong in the
 * child. Each guard ends by testing its effect and reports the result as a bool.
 */
#include "tests/support/ChildGuard.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace clocktest {

// Flushing before the fork keeps buffered output from being printed by both processes. The parent
// returns -1 if fork or waitpid fails; a child killed by signal 9 gives 128 + 9 = 137.
int RunInChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int code = 125;
        try {
            code = body();
        } catch (...) {
            code = 124;
        }
        std::fflush(nullptr);
        // _exit skips atexit handlers and static destructors inherited from the parent, and keeps
        // the child from returning into the parent's test run; it flushes no stdio, hence the
        // flush above.
        _exit(code);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool HasSysTime(cap_flag_t set) {
    cap_t caps = cap_get_proc();
    if (caps == nullptr) return false;
    cap_flag_value_t value = CAP_CLEAR;
    const bool ok = cap_get_flag(caps, CAP_SYS_TIME, set, &value) == 0;
    cap_free(caps);
    return ok && value == CAP_SET;
}

bool DropSysTimeEverywhere() {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    // The bounding set needs CAP_SETPCAP; without it we were never privileged enough to
    // matter, and the permitted set below is what counts.
    if (cap_get_bound(CAP_SYS_TIME) == 1 && cap_drop_bound(CAP_SYS_TIME) != 0) {
        std::fprintf(stderr, "note: CAP_SYS_TIME stays in the bounding set (no CAP_SETPCAP)\n");
    }
    cap_t caps = cap_get_proc();
    if (caps == nullptr) return false;
    const cap_value_t sysTime = CAP_SYS_TIME;
    bool ok = cap_set_flag(caps, CAP_EFFECTIVE, 1, &sysTime, CAP_CLEAR) == 0 &&
              cap_set_flag(caps, CAP_PERMITTED, 1, &sysTime, CAP_CLEAR) == 0 &&
              cap_set_flag(caps, CAP_INHERITABLE, 1, &sysTime, CAP_CLEAR) == 0 && cap_set_proc(caps) == 0;
    cap_free(caps);
    // Read back: only what the kernel reports counts.
    return ok && !HasSysTime(CAP_PERMITTED) && !HasSysTime(CAP_EFFECTIVE) && !HasSysTime(CAP_INHERITABLE);
}

bool KeepSysTimePermittedOnly() {
    cap_t caps = cap_get_proc();
    if (caps == nullptr) return false;
    const cap_value_t sysTime = CAP_SYS_TIME;
    const bool ok = cap_set_flag(caps, CAP_EFFECTIVE, 1, &sysTime, CAP_CLEAR) == 0 && cap_set_proc(caps) == 0;
    cap_free(caps);
    return ok && HasSysTime(CAP_PERMITTED) && !HasSysTime(CAP_EFFECTIVE);
}

bool BlockClockSyscalls() {
#if defined(__x86_64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    std::vector<sock_filter> f;
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    // System call numbers differ between architectures, so a match skips the kill and goes on to
    // load the number.
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    std::vector<std::size_t> toDeny;
#if defined(__x86_64__)
    // x32 calls report the same architecture value as x86_64, so only the number range tells them
    // apart.
    toDeny.push_back(f.size());  // the x32 numbers
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 0));
#endif
    // Only the number is compared, so calls that would merely read through adjtimex are refused
    // too.
    for (long nr : {static_cast<long>(SYS_clock_settime), static_cast<long>(SYS_settimeofday),
                    static_cast<long>(SYS_adjtimex), static_cast<long>(SYS_clock_adjtime)}) {
        toDeny.push_back(f.size());
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 0));
    }
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const std::size_t deny = f.size();
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));
    // Jump offsets count from the next instruction. On x86_64 deny is 10, so the test at 4 gets 10
    // - 4 - 1 = 5 and the last, at 8, gets 1.
    for (std::size_t i : toDeny) f[i].jt = static_cast<std::uint8_t>(deny - i - 1);

    sock_fprog prog{};
    prog.len = static_cast<unsigned short>(f.size());
    prog.filter = f.data();
    // Without CAP_SYS_ADMIN the kernel accepts a filter only once this flag is set.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog, 0, 0) != 0) return false;

    // CLOCK_MONOTONIC can never be set: unfiltered the call fails with EINVAL, so EPERM
    // shows that the filter is in place without touching any clock.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    errno = 0;
    const long r = syscall(SYS_clock_settime, CLOCK_MONOTONIC, &ts);
    return r == -1 && errno == EPERM;
}

}  // namespace clocktest
