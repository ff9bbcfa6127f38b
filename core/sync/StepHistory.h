#pragma once
// The clock's last set by this program, kept in a state file from one run to the next, and
// the limit it puts on a step later in the same boot. A server that is wrong by a fixed
// amount, or lies, would otherwise move the clock by up to the step bound on every run, day
// after day; but a clock this program set earlier in the same boot can only have drifted
// since, by no more than a clock's crystal drifts. Free of Qt; the boot's id and clock come
// from the system (step_history_linux.cpp, step_history_windows.cpp).

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/rtl/Seam.h"
#include "core/sync/ClockSync.h"

namespace clocksync {

// What a clock set earlier in this boot may have drifted by since: 1 s (the set's own error
// and the measurement's) plus 500 ppm of the boot's time elapsed (the largest frequency error
// NTP allows a working clock). Elapsed time below 0 counts as 0.
constexpr std::int64_t kDriftBaseNs = 1'000'000'000;
constexpr std::int64_t kDriftPpm = 500;
std::int64_t DriftAllowanceNs(std::int64_t elapsedNs);

// The boot this program runs in.
struct Boot {
    std::string id;            // another for each boot; "none" where the system names none
    std::int64_t clockNs = 0;  // time since the boot, suspend included, in ns
    std::string problem;       // why the id could not be read, where the system has one
};

// Where the boot is read: the system, unless a test installs another.
class BootSource {
public:
    virtual ~BootSource() = default;
    virtual Boot Current() = 0;
};
rtl::Seam<BootSource>& BootSeam();
inline Boot CurrentBoot() { return BootSeam().Get().Current(); }

class ScopedBootSource : public rtl::ScopedOverride<BootSource> {
public:
    explicit ScopedBootSource(BootSource& source) : ScopedOverride(BootSeam(), source) {}
};

// One set of the clock, as the state file keeps it.
struct LastSet {
    std::int64_t setUnixNs = 0;    // the time the clock was set to, UTC ns since 1970
    std::int64_t bootClockNs = 0;  // Boot::clockNs at that moment
    std::string bootId;            // Boot::id
};

// The file's text: a first line naming the format, then "set_unix_ns N", "boot_clock_ns N"
// and "boot_id ID", a line each, in that order.
std::string LastSetText(const LastSet& last);
// The text read back; nothing for any other text.
std::optional<LastSet> ParseLastSet(const std::string& text);

// What the state file at path holds. Nothing, without a warning, where there is no file;
// nothing with a warning on one that cannot be read or does not hold such a text (it counts
// as no file). Never raises.
struct StepHistory {
    std::optional<LastSet> last;
    std::string warning;
};
StepHistory ReadStepHistory(const std::string& path);

// Replaces the state file at once: the text goes into a new file of a name of its own in
// the same folder (created, never opened through a link; mode 0644 on POSIX), is flushed,
// and is renamed over path. Empty on success, else why not. Never raises.
std::string WriteStepHistory(const std::string& path, const LastSet& last);

// The limit that a set earlier in this boot puts on a step now; none without one, for
// another boot, and where the system names no boot ("none").
std::optional<DriftLimit> DriftLimitOf(const LastSet& last, const Boot& now);

// For a front end, around its sync: the drift limit the state file at path gives in this
// boot, and a warning to show when the file or the boot could not be used.
struct LoadedStepHistory {
    std::optional<DriftLimit> limit;
    std::string warning;
};
LoadedStepHistory LoadStepHistory(const std::string& path);
// After the sync: a set clock is written to the state file (the time asked for, on the
// boot's clock now); any other outcome leaves the file as it was. Empty, else why the file
// could not be written.
std::string RecordStepHistory(const std::string& path, const SyncResult& result);

}  // namespace clocksync
