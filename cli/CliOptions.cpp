/*
 * Turns the command line's words into an Options value, or into one error message for the user.
 * ParseOptions first scans the raw words for the check, SNTP and NTS flags, then ParseWords runs
 * getopt_long over a copy of them, and the scanned flags are put on the result whether or not the
 * parse succeeded. ParseWords checks each value as it meets it, but settles protocol, port,
 * addresses and conflicts between options only after the last word, so the order of options does
 * not matter to those checks. Words the user wrote are quoted back through rtl::PrintableText in
 * the helpers that name options, values and hosts.
 */
#include "cli/CliOptions.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "cli/Format.h"
#include "core/base/rtl/PrintableText.h"

namespace cli {
namespace {

// Whole decimal numbers only, with an optional sign; no blanks, no trailing text.
bool ParseInteger(const std::string& text, long long min, long long max, long long& out) {
    // strtoll skips leading white space, so a leading blank has to be turned away before the call.
    if (text.empty() || text.front() == ' ') return false;
    // strtoll reports overflow through errno and leaves it alone on success, so an old value would
    // look like a failure.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The end pointer must reach the end of the string: "12x" stops at the x and "-" reads no
    // digit, so both fail. out is written only on success.
    if (errno != 0 || end != text.c_str() + text.size()) return false;
    if (value < min || value > max) return false;
    out = value;
    return true;
}

bool ParseNumber(const std::string& text, double& out) {
    if (text.empty() || text.front() == ' ') return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", which would pass through later range checks in odd ways;
    // isfinite stops them here. "1e999" overflows and is caught by errno.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

// Base dates whose every count (up to 2^32 seconds, about 49711 days, and a day of zone
// offset either way) stays within the years 1 to 9999.
constexpr double kFirstBaseDate = -693592.0;
// The end is exclusive. 9999-12-31 is day 2958465, so the first day out of range is 2958466; less
// 49711 days of count and one of zone offset, that gives 2908754. A fraction such as 2908753.5 is
// still accepted.
constexpr double kEndBaseDate = 2908754.0;

// The values start at 1000 to stay clear of the character codes below 256: OptionName takes a
// value under 256 for a short option's letter.
enum LongOnly : int {
    kTimeout = 1000,
    kConnectTimeout,
    kBaseDate,
    kJson,
    kCheck,
    kVersion,
    kMaxStep,
    kNts,
    kCaFile,
    kMetrics,
    kMetricsFile,
    kRequireAuth,
    kSamples,
    kStateFile,
};

// An option with a short form carries its letter as the value, so one case in ParseWords serves
// both spellings. The flag pointers are null, which makes getopt_long return the value instead of
// storing it. The row of zeros ends the table for getopt_long and for the loops in ParseWords that
// walk it by name. A new option that takes a value also needs a phrase in ValueName.
const option kLongOptions[] = {
    {"port", required_argument, nullptr, 'o'},
    {"timeout", required_argument, nullptr, kTimeout},
    {"connect-timeout", required_argument, nullptr, kConnectTimeout},
    {"base-date", required_argument, nullptr, kBaseDate},
    {"print", no_argument, nullptr, 'p'},
    {"sync", no_argument, nullptr, 's'},
    {"ntp", no_argument, nullptr, 'n'},
    {"udp", no_argument, nullptr, 'u'},
    {"json", no_argument, nullptr, kJson},
    {"check", no_argument, nullptr, kCheck},
    {"warning", required_argument, nullptr, 'w'},
    {"critical", required_argument, nullptr, 'c'},
    {"jobs", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"max-step", required_argument, nullptr, kMaxStep},
    {"nts", no_argument, nullptr, kNts},
    {"ca-file", required_argument, nullptr, kCaFile},
    {"long", no_argument, nullptr, 'l'},
    {"metrics", no_argument, nullptr, kMetrics},
    {"metrics-file", required_argument, nullptr, kMetricsFile},
    {"require-auth", no_argument, nullptr, kRequireAuth},
    {"samples", required_argument, nullptr, kSamples},
    {"state-file", required_argument, nullptr, kStateFile},
    {nullptr, 0, nullptr, 0},
};
// Leading ':' makes a missing value its own answer instead of a message from getopt.
constexpr char kShortOptions[] = ":o:psnuw:c:j:hH:l";

// The option as the user wrote it, for messages: "-o" or "--port", escaped.
std::string OptionName(int value, const std::string& written) {
    // The value after '=' is cut off: "--port=99" is named "--port". Without an '=' find returns
    // npos and the whole word is kept, shortened spellings included.
    if (written.rfind("--", 0) == 0) return rtl::PrintableText(written.substr(0, written.find('=')));
    if (value > 0 && value < 256) return rtl::PrintableText(std::string("-") + static_cast<char>(value));
    return rtl::PrintableText(written);
}

// A value the user gave, quoted and escaped as hosts are, for messages: a control character
// in it cannot break the line or forge another.
std::string Quoted(const std::string& value) { return "'" + rtl::PrintableText(value) + "'"; }

// What an option's value is, for "needs ..." messages.
const char* ValueName(int value) {
    // Called with optopt when a value was left out. The letters and the long-only codes share one
    // number range, so one switch covers both.
    switch (value) {
        case 'o':
            return "a port number";
        case kTimeout:
        case kConnectTimeout:
            return "milliseconds";
        case kBaseDate:
            return "a number of days";
        case 'w':
        case 'c':
            return "seconds";
        case 'j':
            return "a number of jobs";
        case kMaxStep:
            return "seconds";
        case kSamples:
            return "a number of requests";
        case kCaFile:
        case kMetricsFile:
        case kStateFile:
            return "a file";
        case 'H':
            return "a host";
        default:
            return "a value";
    }
}

std::string UnknownOption(int shortOption, const std::string& written) {
    // A short option is named by its letter alone, so the x in the cluster "-px" is reported as
    // "-x". A code outside the range of a character falls back to the word as written.
    if (shortOption > 0 && shortOption < 256) {
        return "unknown option: " + rtl::PrintableText(std::string("-") + static_cast<char>(shortOption));
    }
    return "unknown option: " + rtl::PrintableText(written);
}

// The forms a HOST may take, for the messages about one that names no server.
constexpr const char* kHostForms =
    "forms: host, host:port, IPv6, [IPv6], [IPv6]:port, ntp://host[:port], nts://host[:port]; "
    "ports 1 to 65535";

std::string FaultText(sources::AddressFault fault) {
    // NotIPv4 has no text here because CheckHost answers it earlier, with a message of its own. It
    // shares the general phrase with None, so the function returns a text for every fault.
    switch (fault) {
        case sources::AddressFault::UnknownScheme:
            return "ntp:// and nts:// are the only schemes";
        case sources::AddressFault::UnbalancedBracket:
            return "a bracket without its pair";
        case sources::AddressFault::NotIPv6InBrackets:
            return "brackets hold an IPv6 address, followed by nothing or :port";
        case sources::AddressFault::BadPort:
            return "the port is not a number from 1 to 65535";
        case sources::AddressFault::BadHost:
            return "no host, or blanks in it";
        case sources::AddressFault::NotIPv4:
        case sources::AddressFault::None:
            break;
    }
    return "names no server";
}

// An empty result means the host is usable. The order matters: an empty word gets the shortest
// message, and a malformed IPv4 address is told how to write one before the general list of forms
// is tried.
std::string CheckHost(const std::string& text, const sources::ServerAddress& address) {
    if (text.empty()) return "empty HOST";
    if (address.fault == sources::AddressFault::NotIPv4) {
        // Only the host part is quoted here, not the port or scheme around it, because the advice
        // is about the four numbers.
        return "'" + rtl::PrintableText(address.host) +
               "' is not an IPv4 address: write four decimal numbers 0 to 255 of up to three digits, "
               "separated by dots";
    }
    if (address.protocol == sources::ServerProtocol::Invalid) {
        return "bad HOST: '" + rtl::PrintableText(text) + "': " + FaultText(address.fault) + " (" + kHostForms + ")";
    }
    return {};
}

// Whether args ask for check mode (and SNTP) before any "--": read word by word, since a
// usage error may have stopped the parse anywhere.
void ScanForCheckMode(const std::vector<std::string>& args, ParseResult& r) {
    for (const std::string& a : args) {
        // The words after "--" are hosts, even if they look like options.
        if (a == "--") break;
        if (a == "--check") r.checkWanted = true;
        if (a == "--ntp") r.ntpWanted = true;
        if (a == "--nts") r.ntsWanted = true;
        if (a.size() > 1 && a[0] == '-' && a[1] != '-') {
            // A cluster of short options: -n anywhere before an option that takes a value.
            for (std::size_t i = 1; i < a.size(); ++i) {
                // In "-ln" the n counts. In "-o37n" the loop stops at the o, because the rest of
                // the word is that option's value. The letters in the next test must be those
                // followed by ':' in kShortOptions, or a value could be read as flags.
                if (a[i] == 'n') r.ntpWanted = true;
                if (a[i] == 'o' || a[i] == 'w' || a[i] == 'c' || a[i] == 'j' || a[i] == 'H') break;
            }
        }
    }
}

}  // namespace

bool NeedsNts(const Options& o) {
    for (const sources::ServerAddress& address : o.addresses) {
        if (address.protocol == sources::ServerProtocol::Nts) return true;
    }
    return false;
}

sources::ServerAddress AddressOf(const std::string& host, const Options& o) {
    sources::ServerAddress address = sources::ParseServerAddress(host, o.protocol);
    // Port 0 marks an address that brought no port of its own. "host:4000" keeps 4000 whatever -o
    // says. The options' protocol and port must be final by now, as ParseWords makes sure before
    // it calls this.
    if (address.port == 0) {
        // ntp:// without a port is SNTP's own port; a plain host takes the options' one.
        address.port = o.port;
    }
    return address;
}

std::string UsageText() {
    // The ports, timeouts and limits shown come from the constants the program uses, so those
    // figures follow a change there. The range of --base-date, the range of --jobs and the lists
    // of cause words are written out by hand and have to be kept in step with kFirstBaseDate,
    // kEndBaseDate, kMaxJobs and CauseWord. The sample spacing is divided as whole numbers, so a
    // spacing that is not a whole second would be shown rounded down.
    const std::string timeout = std::to_string(sources::kDefaultReadTimeoutMs);
    const std::string time = std::to_string(sources::DefaultPort(sources::ServerProtocol::TimeProtocol));
    const std::string ntp = std::to_string(sources::DefaultPort(sources::ServerProtocol::Sntp));
    const std::string nts = std::to_string(sources::DefaultPort(sources::ServerProtocol::Nts));
    return "Usage: sarnovik-cli [options] HOST...\n"
           "Asks each time server HOST for the time: the Time Protocol of RFC 868 over TCP (port " +
           time +
           ")\n"
           "by default, SNTP (port " +
           ntp + ") with -n, the Time Protocol over UDP (port " + time +
           ") with -u, NTS\n"
           "(key exchange on port " +
           nts +
           ") with --nts.\n"
           "HOST is one of: host, host:port, IPv6, [IPv6], [IPv6]:port, ntp://host[:port] (SNTP),\n"
           "nts://host[:port] (NTS). A port in HOST wins over -o; any other scheme:// is refused.\n"
           "\n"
           "  -n, --ntp               ask with SNTP (NTPv4 client mode): offset and delay to the microsecond\n"
           "      --nts               ask with NTS (RFC 8915): SNTP authenticated after a TLS key exchange;\n"
           "                          -o is the key exchange's port\n"
           "      --ca-file FILE      NTS: trust the authorities in this PEM file instead of the system's\n"
           "  -u, --udp               ask with the Time Protocol over UDP\n"
           "  -o, --port N            server port, 1 to 65535 (default " +
           time + "; " + ntp + " with -n, " + nts +
           " with --nts)\n"
           "      --timeout MS        read timeout in milliseconds (default " +
           timeout +
           "; 0 or -1 wait without\n"
           "                          limit; with -n, -u and --nts 0 or -1 mean " +
           timeout +
           ", since a datagram\n"
           "                          may be lost)\n"
           "      --connect-timeout MS  connect timeout in milliseconds (default " +
           std::to_string(sources::kDefaultConnectTimeoutMs) +
           "; 0 leaves it to the system;\n"
           "                          TCP only)\n"
           "      --base-date D       date-time of count 0, in days since 1899-12-30 (default 2 = 1900-01-01;\n"
           "                          -693592 to 2908753; the Time Protocol only)\n"
           "  -p, --print             print what the servers sent, one line per host (the default)\n"
           "  -l, --long              print one host's every field, a line each\n"
           "  -s, --sync              print what the servers sent and set the system clock from them: one\n"
           "                          server's time, or with several the offset a majority agree on:\n"
           "                          each answer an interval (SNTP, NTS: RFC 5905's root distance and\n"
           "                          5 ms; the Time Protocol: half a second and half the exchange), the\n"
           "                          servers whose intervals hold the region most of them share agree,\n"
           "                          the others are named as falsetickers; names of the same address and\n"
           "                          port count once; equal groups that disagree set nothing; where NTS\n"
           "                          servers are asked, their authenticated answers decide. Each server\n"
           "                          is asked once\n"
           "      --max-step SECONDS  with --sync: the largest step the clock may take (default " +
           std::to_string(clocksync::kDefaultMaxStepSeconds) +
           ";\n"
           "                          0: no bound, and none while the clock reads a time before this\n"
           "                          program was built); never a time before that day\n"
           "      --require-auth      with --sync: take authenticated (NTS) answers only; every other answer\n"
           "                          is left out, and without an authenticated one the clock is not set\n"
           "      --samples N         with --sync: ask each SNTP or NTS server N times, 1 to " +
           std::to_string(clocksync::kMaxSyncSamples) + ", " + std::to_string(clocksync::kSyncSampleSpacingMs / 1000) +
           " s apart,\n"
           "                          and keep the answer with the lowest delay (default 1)\n"
           "      --state-file FILE   with --sync: keep the clock's last set in FILE; later in the same\n"
           "                          boot a step of more than 1 s + 500 ppm of the time since is refused\n"
           "      --json              print one JSON object per host, one per line\n"
           "      --metrics           print every host's result in the OpenMetrics text format\n"
           "      --metrics-file FILE the same into FILE, replaced at once (node_exporter's textfile\n"
           "                          collector reads it)\n"
           "      --check             one monitoring status line per host (Monitoring Plugins style)\n"
           "  -H HOST                 a HOST, as monitoring systems give it\n"
           "  -w, --warning SECONDS   with --check: WARNING when the offset is larger (default " +
           Shortest(kDefaultWarningSeconds) +
           ")\n"
           "  -c, --critical SECONDS  with --check: CRITICAL when the offset is larger (default " +
           Shortest(kDefaultCriticalSeconds) +
           ";\n"
           "                          not below -w); fractions allowed\n"
           "  -j, --jobs N            hosts asked at once, 1 to 4096 (default " +
           std::to_string(kDefaultJobs) +
           ")\n"
           "  -h, --help              show this help\n"
           "      --version           show the version\n"
           "Short options cluster (-ps) and take attached values (-o37).\n"
           "\n"
           "Output: one line per host on standard output, \"HOST:PORT: ...\"; a host that gave no time\n"
           "is one line \"HOST:PORT: cause\" on standard error. --json gives each host's fields and, on\n"
           "failure, cause (one word: refused, no-answer, no-such-host, name-lookup-failed, unreachable,\n"
           "kiss-o-death, not-synchronised, no-time, bad-answer, not-authenticated, certificate,\n"
           "key-exchange, bad-address, no-address, no-zone, no-resources, other), message and\n"
           "last_error; --sync adds synced and, when the clock was not set, cause (no-right,\n"
           "automatic-sync, system-refused, service-no-answer, service-bad-answer, bound,\n"
           "drift-bound, before-build, no-majority, no-answer, not-authenticated, no-time) and reason.\n"
           "See sarnovik-cli(1).\n"
           "\n"
           "Exit codes: 0 success, 1 a query failed or the server sent no time, 2 usage error,\n"
           "3 the clock was not set. Several hosts: the worst of their codes. With --metrics: 0 when\n"
           "the metrics were written, 1 when the file could not be.\n"
           "With --check: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (also for a usage error).\n";
}

namespace {

ParseResult ParseWords(const std::vector<std::string>& args) {
    // getopt_long works on a C argument vector and may reorder it.
    std::vector<std::string> storage;
    // One place more than args, for the program name that getopt_long expects as word 0.
    storage.reserve(args.size() + 1);
    storage.push_back("sarnovik-cli");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers go into storage's own strings, so storage must not grow or shrink from here
    // until the hosts have been copied out at the end.
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    // Counts the program name but not the closing null pointer, as main's argc does.
    const int argc = static_cast<int>(storage.size());

    Options o;
    bool sync = false;
    bool check = false;
    std::string thresholdOption;
    // These "given" flags are needed because an option's value alone cannot tell a default from
    // the same number typed by the user.
    bool portGiven = false;
    bool baseDateGiven = false;
    bool ntp = false;
    bool udp = false;
    bool maxStepGiven = false;
    std::string syncOnly;  // the last option given that is for --sync only
    bool nts = false;
    bool json = false;
    bool metrics = false;
    bool longForm = false;
    std::vector<std::string> hostOptions;  // -H
    optind = 0;                            // start afresh: every call parses a new vector
    opterr = 0;                            // our messages, not getopt's
    // A failed parse has no options and a message; a successful one has options and an empty
    // message. The first failure ends the parse, so the user sees one error at a time.
    auto fail = [](std::string message) { return ParseResult{std::nullopt, std::move(message)}; };

    for (;;) {
        // Read before the call because getopt_long moves optind on. At the first call optind is
        // still 0, while word 0 is the program name, so the first word to look at is 1.
        const int previousIndex = optind == 0 ? 1 : optind;
        const int c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
        if (c == -1) break;
        // The word the option came from; for a cluster, its start.
        const std::string written = argv[std::min(previousIndex, argc - 1)];
        // optarg is null for an option without a value, and a std::string cannot be built from
        // null.
        const std::string value = optarg ? optarg : "";
        long long number = 0;
        switch (c) {
            case 'o':
                if (!ParseInteger(value, 1, 65535, number)) return fail("bad port: " + Quoted(value) + " (1 to 65535)");
                // The range check has already held the number to 1 to 65535, so the cast loses
                // nothing. The casts in the cases below rest on their own range checks in the same
                // way.
                o.port = static_cast<std::uint16_t>(number);
                portGiven = true;
                break;
            case kTimeout:
                // -1 is let through because it means no limit, as 0 does. The upper end is the
                // largest value the 32-bit field holds.
                if (!ParseInteger(value, -1, std::numeric_limits<std::int32_t>::max(), number)) {
                    return fail("bad timeout: " + Quoted(value) + " (whole milliseconds; 0 or -1 wait without limit)");
                }
                o.timeoutMs = static_cast<std::int32_t>(number);
                break;
            case kConnectTimeout:
                if (!ParseInteger(value, 0, std::numeric_limits<std::int32_t>::max(), number)) {
                    return fail("bad connect timeout: " + Quoted(value) +
                                " (whole milliseconds; 0 leaves the bound to the system)");
                }
                o.connectTimeoutMs = static_cast<std::int32_t>(number);
                break;
            case kBaseDate:
                // The lower bound is included and the upper is not. ParseNumber writes into o
                // directly, which does no harm on a bad value because the whole parse then fails.
                if (!ParseNumber(value, o.baseDate) || !(o.baseDate >= kFirstBaseDate && o.baseDate < kEndBaseDate)) {
                    return fail("bad base date: " + Quoted(value) + " (days, -693592 to 2908753)");
                }
                baseDateGiven = true;
                break;
            case 'p':
                break;  // printing is the default; beside -s it prints and sets, as rdate's -ps
            case 's':
                sync = true;
                break;
            case 'n':
                ntp = true;
                break;
            case 'u':
                udp = true;
                break;
            case kJson:
                json = true;
                break;
            case kMetrics:
                metrics = true;
                break;
            case kMetricsFile:
                // getopt_long accepts an empty value, as in "--metrics-file=", so the test is made
                // here. Naming a file also switches metrics on, and --metrics need not be given
                // beside it.
                if (value.empty()) return fail("--metrics-file needs a file");
                o.metricsFile = value;
                metrics = true;
                break;
            case 'l':
                longForm = true;
                break;
            case 'H':
                hostOptions.push_back(value);
                break;
            case kCheck:
                check = true;
                break;
            case 'w':
            case 'c': {
                // Both thresholds share this code and differ only in the field they fill. They are
                // compared with each other after the loop, when both are known.
                double seconds = 0;
                const char* what = c == 'w' ? "warning" : "critical";
                if (!ParseNumber(value, seconds) || seconds < 0) {
                    return fail(std::string("bad ") + what + " threshold: " + Quoted(value) + " (seconds, 0 or more)");
                }
                (c == 'w' ? o.warningSeconds : o.criticalSeconds) = seconds;
                // Kept as a word for the later message that the option needs --check; an empty
                // string means that neither threshold was given.
                thresholdOption = OptionName(c, written);
                break;
            }
            case 'j':
                if (!ParseInteger(value, 1, kMaxJobs, number)) {
                    return fail("bad job count: " + Quoted(value) + " (1 to " + std::to_string(kMaxJobs) + ")");
                }
                o.jobs = static_cast<unsigned>(number);
                break;
            case 'h':
                // Help does not end the loop, so a bad option after it is still reported: "-h -o
                // x" is a usage error. The return after the loop comes before the host checks, so
                // "-h" alone needs no HOST.
                o.help = true;
                break;
            case kVersion:
                o.version = true;
                break;
            case kNts:
                nts = true;
                break;
            case kRequireAuth:
                o.requireAuth = true;
                break;
            case kCaFile:
                if (value.empty()) return fail("--ca-file needs a file");
                o.caFile = value;
                break;
            case kSamples:
                // The upper limit is the same constant that UsageText shows, so the help and the
                // check agree.
                if (!ParseInteger(value, 1, clocksync::kMaxSyncSamples, number)) {
                    return fail("bad sample count: '" + value + "' (1 to " +
                                std::to_string(clocksync::kMaxSyncSamples) + " requests to each server)");
                }
                o.samples = static_cast<int>(number);
                syncOnly = OptionName(c, written);
                break;
            case kStateFile:
                if (value.empty()) return fail("--state-file needs a file");
                o.stateFile = value;
                // Overwrites an earlier name. With "--samples 3 --state-file f" and no -s, the
                // message names --state-file.
                syncOnly = OptionName(c, written);
                break;
            case kMaxStep:
                // The limit is 9223372036 seconds, the most that can be multiplied by
                // 1,000,000,000 and still fit in a signed 64-bit number, so the step can be
                // counted in nanoseconds without overflow.
                if (!ParseInteger(value, 0, std::numeric_limits<std::int64_t>::max() / 1'000'000'000, number)) {
                    return fail("bad step bound: " + Quoted(value) + " (whole seconds, 0 or more; 0 means no bound)");
                }
                o.maxStepSeconds = number;
                // Needed beside the value, because 0 is a valid bound and the default is a number
                // too.
                maxStepGiven = true;
                break;
            case ':': {
                const std::string word = argv[optind - 1];
                std::string name = OptionName(optopt, word);
                // A long option may have been shortened, so the table supplies its full name:
                // "--tim" without a value gives "--timeout needs milliseconds". A short option's
                // name does not begin with "--" and passes through the loop unchanged.
                for (const option* l = kLongOptions; l->name; ++l) {
                    if (l->val != optopt || name.rfind("--", 0) != 0) continue;
                    name = std::string("--") + l->name;
                    // BSD's getopt_long (MinGW) answers a value given to a flag so too.
                    if (l->has_arg == no_argument) return fail(name + " takes no value");
                }
                return fail(name + " needs " + ValueName(optopt));
            }
            default: {  // '?': unknown, ambiguous, or a value given to a flag
                const std::string word = argv[optind - 1];
                if (word.rfind("--", 0) != 0) return fail(UnknownOption(optopt, written));
                const auto eq = word.find('=');
                // Cuts out the name between "--" and '='. In "--json=1" the '=' is at 6, so four
                // characters from position 2 give "json". Without an '=' npos is passed on and the
                // rest of the word is taken.
                const std::string name = rtl::PrintableText(word.substr(2, eq == std::string::npos ? eq : eq - 2));
                if (eq != std::string::npos) {
                    for (const option* l = kLongOptions; l->name; ++l) {
                        // The comparison is by prefix, because getopt_long accepts shortened
                        // names: "--js=1" gives "--json takes no value".
                        if (l->has_arg == no_argument && std::string(l->name).rfind(name, 0) == 0) {
                            return fail("--" + std::string(l->name) + " takes no value");
                        }
                    }
                }
                std::string matches;
                // Gathers each long option that begins with the name. "--s" finds three and is
                // answered with "ambiguous option: --s (--sync, --samples, --state-file)".
                for (const option* l = kLongOptions; l->name; ++l) {
                    if (std::string(l->name).rfind(name, 0) != 0) continue;
                    matches += std::string(matches.empty() ? "" : ", ") + "--" + l->name;
                }
                // A comma appears only between two names, so finding one means at least two
                // options matched.
                if (matches.find(',') != std::string::npos) {
                    return fail("ambiguous option: --" + name + " (" + matches + ")");
                }
                return fail("unknown option: --" + name);
            }
        }
    }
    // Returned before the checks on hosts and conflicts, so the mode, protocol and addresses in o
    // are not settled in this case.
    if (o.help || o.version) return {o, {}};

    // -H first: check mode's usual way of naming its host, beside HOST arguments.
    o.hosts = hostOptions;
    // What getopt_long leaves from optind on are the HOST arguments; they follow the -H hosts in
    // the order given.
    for (int i = optind; i < argc; ++i) o.hosts.push_back(argv[i]);
    if (o.hosts.empty()) return fail("no HOST given");
    if (ntp && udp) return fail("-n (SNTP) and -u (the Time Protocol over UDP) do not go together");
    if (nts && (ntp || udp)) return fail("--nts does not go with -n or -u");
    // The two checks above leave at most one of the three flags set, so the order of this chain
    // decides nothing.
    o.protocol = nts   ? sources::ServerProtocol::Nts
                 : ntp ? sources::ServerProtocol::Sntp
                 : udp ? sources::ServerProtocol::TimeProtocolUdp
                       : sources::ServerProtocol::TimeProtocol;
    // The default port depends on the protocol, which is known only after the last option. With
    // "-o 4000 -n" the 4000 stays. This has to come before the loop below, since AddressOf hands
    // o.port to hosts without a port.
    if (!portGiven) o.port = sources::DefaultPort(o.protocol);
    // One address is added for each host, in the same order, so the two lists can be read by the
    // same index. The first bad host ends the parse.
    for (const auto& host : o.hosts) {
        o.addresses.push_back(AddressOf(host, o));
        if (std::string error = CheckHost(host, o.addresses.back()); !error.empty()) return fail(error);
        // --nts asks for authenticated answers: a host that names another protocol would be
        // asked without, and its answers still called NTS.
        if (nts && o.addresses.back().protocol != sources::ServerProtocol::Nts) {
            return fail("--nts asks with NTS, but " + Quoted(host) +
                        " names SNTP (ntp://): write nts://HOST, or leave the scheme out");
        }
    }
    // SNTP carries its own era; a base date would be silently ignored.
    if (ntp && baseDateGiven) return fail("--base-date is for the Time Protocol, not for -n");
    if (nts && baseDateGiven) return fail("--base-date is for the Time Protocol, not for --nts");
    if (!o.caFile.empty() && !NeedsNts(o)) return fail("--ca-file is for NTS (--nts or nts://HOST) only");
    if (sync && check) return fail("--sync and --check do not go together");
    if (check && json) return fail("--check prints a status line; --json does not go with it");
    if (check && (metrics || longForm)) {
        return fail(std::string("--check prints a status line; ") + (metrics ? "--metrics" : "-l") +
                    " does not go with it");
    }
    if (!check && !thresholdOption.empty()) return fail(thresholdOption + " is for --check only");
    // Equal thresholds are allowed. The test uses the defaults too, so raising -w above the
    // default critical value without giving -c is an error.
    if (o.warningSeconds > o.criticalSeconds) {
        return fail("the warning threshold (" + Shortest(o.warningSeconds) + " s) is above the critical one (" +
                    Shortest(o.criticalSeconds) + " s)");
    }
    if (json && metrics) return fail("--json and --metrics do not go together");
    if (sync && metrics) return fail("--metrics is for print mode; --sync does not go with it");
    if (longForm && (json || metrics))
        return fail(std::string("-l does not go with ") + (json ? "--json" : "--metrics"));
    // The count takes in the -H hosts as well, so "-l -H a b" is refused.
    if (longForm && o.hosts.size() > 1) return fail("-l shows one host; give one HOST");
    // The checks above let at most one of the three flags through, and none with --check, which
    // therefore ends up with Output::Lines.
    o.output = json ? Output::Json : metrics ? Output::Metrics : longForm ? Output::Long : Output::Lines;
    if (!sync && maxStepGiven) return fail("--max-step is for --sync only");
    if (!sync && o.requireAuth) return fail("--require-auth is for --sync only");
    if (!sync && !syncOnly.empty()) return fail(syncOnly + " is for --sync only");
    // --sync and --check together were turned away above. With neither, printing is the mode.
    o.mode = sync ? Mode::Sync : check ? Mode::Check : Mode::Print;
    return {o, {}};
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult scanned;
    // The scan uses the raw words and not ParseWords' result, because a failed parse returns no
    // options. Without it a usage error under --check could not be reported as a status line for
    // the right service.
    ScanForCheckMode(args, scanned);
    ParseResult result = ParseWords(args);
    // Copied over on success and on failure alike, since ParseWords leaves these three flags
    // unset.
    result.checkWanted = scanned.checkWanted;
    result.ntpWanted = scanned.ntpWanted;
    result.ntsWanted = scanned.ntsWanted;
    return result;
}

}  // namespace cli
