/*
 * Keeps a small text record of the clock's last successful set and turns it into a bound on how
 * large a later step may be. After a sync, RecordStepHistory stores the set time, the boot clock's
 * reading and the boot's id. Before a later one, LoadStepHistory reads the record back, compares
 * it with the current boot and yields a limit that grows with the time elapsed. The boot clock is
 * comparable only within one boot, so a record from another boot gives no limit. A record that
 * cannot be read or parsed becomes a warning and counts as no record.
 */
#include "core/sync/StepHistory.h"

#include <charconv>
#include <vector>

#include "core/base/rtl/Clocks.h"
#include "core/base/rtl/PrintableText.h"
#include "core/sync/StepHistorySystem.h"

namespace clocksync {
namespace {

// Compared whole when parsing, so changing it makes existing state files count as none, with a
// warning.
constexpr const char* kFormatLine = "sarnovik-last-set 1";
// A state file is a few lines; anything longer is not one.
constexpr std::size_t kLargestStateFile = 4096;
constexpr std::size_t kLongestBootId = 64;

class SystemBootSource : public BootSource {
public:
    Boot Current() override { return system::ReadBoot(); }
};

BootSource& SystemBoot() {
    static SystemBootSource source;
    return source;
}

rtl::Seam<BootSource> g_bootSeam(SystemBoot);

// A final newline adds no empty line, so the text LastSetText writes splits into exactly four; a
// further blank line would make five, which ParseLastSet refuses.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// "name VALUE": the value, when the line has exactly that name and one blank.
std::optional<std::string> ValueOf(const std::string& line, const std::string& name) {
    if (line.size() <= name.size() + 1 || line.compare(0, name.size(), name) != 0 || line[name.size()] != ' ') {
        return std::nullopt;
    }
    return line.substr(name.size() + 1);
}

// Decimal digits only, no sign, within the range.
std::optional<std::int64_t> Count(const std::optional<std::string>& text) {
    // A missing value passes straight through as missing, so ParseLastSet can chain this with
    // ValueOf.
    if (!text || text->empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    // from_chars accepts a minus sign, so "-0" would otherwise pass as 0; the end check refuses
    // "12x", and a number too large for 64 bits sets the error.
    if (error != std::errc() || stop != end || (*text)[0] == '-') return std::nullopt;
    return value;
}

// The word "none" passes too: a record written without a usable boot id still parses, and
// DriftLimitOf then gives no limit for it.
bool IsBootId(const std::string& id) {
    if (id.empty() || id.size() > kLongestBootId) return false;
    for (const char c : id) {
        const bool fits = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!fits) return false;
    }
    return true;
}

std::string Named(const std::string& path) { return "the state file " + rtl::PrintableText(path); }

}  // namespace

// An hour, 3,600,000,000,000 ns, allows 1,800,000,000 ns (1.8 s) on top of the base. Dividing by
// 2000, rather than multiplying by the rate first, cannot overflow on a long elapsed time; a
// negative one counts as 0 and leaves just the base.
std::int64_t DriftAllowanceNs(std::int64_t elapsedNs) {
    if (elapsedNs < 0) elapsedNs = 0;
    // 500 ppm is one part in 2000.
    return kDriftBaseNs + elapsedNs / (1'000'000 / kDriftPpm);
}

rtl::Seam<BootSource>& BootSeam() { return g_bootSeam; }

// ParseLastSet expects these names in this order, so the two must change together.
std::string LastSetText(const LastSet& last) {
    return std::string(kFormatLine) + "\nset_unix_ns " + std::to_string(last.setUnixNs) + "\nboot_clock_ns " +
           std::to_string(last.bootClockNs) + "\nboot_id " + last.bootId + "\n";
}

std::optional<LastSet> ParseLastSet(const std::string& text) {
    const std::vector<std::string> lines = LinesOf(text);
    if (lines.size() != 4 || lines[0] != kFormatLine) return std::nullopt;
    const std::optional<std::int64_t> set = Count(ValueOf(lines[1], "set_unix_ns"));
    const std::optional<std::int64_t> boot = Count(ValueOf(lines[2], "boot_clock_ns"));
    const std::optional<std::string> id = ValueOf(lines[3], "boot_id");
    if (!set || !boot || !id || !IsBootId(*id)) return std::nullopt;
    return LastSet{*set, *boot, *id};
}

StepHistory ReadStepHistory(const std::string& path) {
    StepHistory history;
    try {
        std::string text;
        std::string why;
        switch (system::ReadStateFile(path, kLargestStateFile, text, why)) {
            case system::FileRead::NotThere:
                return history;  // the first run
            case system::FileRead::Failed:
                history.warning = Named(path) + " " + why;
                break;
            case system::FileRead::Read:
                if (text.size() > kLargestStateFile || !(history.last = ParseLastSet(text))) {
                    history.warning = Named(path) + " does not hold the clock's last set";
                }
                break;
        }
    } catch (const std::exception& e) {
        // A warning and a record never come back together.
        history.last.reset();
        history.warning = Named(path) + " cannot be read (" + e.what() + ")";
    }
    if (!history.warning.empty()) history.warning += "; it counts as none";
    return history;
}

std::string WriteStepHistory(const std::string& path, const LastSet& last) {
    try {
        return system::ReplaceStateFile(path, LastSetText(last));
    } catch (const std::exception& e) {
        return "cannot write " + rtl::PrintableText(path) + " (" + e.what() + ")";
    }
}

std::optional<DriftLimit> DriftLimitOf(const LastSet& last, const Boot& now) {
    // Two boots that both lack an id would compare equal, so "none" matches nothing, not even
    // itself.
    if (now.id == "none" || last.bootId != now.id) return std::nullopt;
    DriftLimit limit;
    limit.sinceSetNs = now.clockNs - last.bootClockNs;
    limit.maxStepNs = DriftAllowanceNs(limit.sinceSetNs);
    return limit;
}

LoadedStepHistory LoadStepHistory(const std::string& path) {
    const StepHistory history = ReadStepHistory(path);
    LoadedStepHistory loaded;
    loaded.warning = history.warning;
    if (!history.last) return loaded;
    const Boot boot = CurrentBoot();
    if (!boot.problem.empty()) {
        // Tested before the ids are compared, as an id that comes with a problem proves nothing
        // about which boot this is.
        loaded.warning =
            "this boot cannot be told from another (" + boot.problem + "): " + Named(path) + " is not used";
    } else if (history.last->bootId == boot.id && history.last->bootClockNs > boot.clockNs) {
        // Without this case the elapsed time would be negative and the limit would shrink to the
        // bare base. Equal readings are accepted as no time elapsed.
        loaded.warning = Named(path) + " says the clock was set later in this boot than now; it counts as none";
    } else {
        // A record from another boot leaves the limit empty without a warning, since a restart is
        // ordinary.
        loaded.limit = DriftLimitOf(*history.last, boot);
    }
    return loaded;
}

std::string RecordStepHistory(const std::string& path, const SyncResult& result) {
    if (result.outcome != Outcome::Set) return {};
    const Boot boot = CurrentBoot();
    LastSet last;
    // The record is written even without a usable boot id, replacing the earlier one, which
    // describes a set that is no longer the last.
    last.bootId = boot.problem.empty() ? boot.id : "none";
    last.bootClockNs = boot.clockNs;
    // Where the clock stands now had the change taken (the residual is how far it reads from that).
    last.setUnixNs = rtl::CurrentClockSource().RealTimeNs() - result.residualNs;
    return WriteStepHistory(path, last);
}

}  // namespace clocksync
