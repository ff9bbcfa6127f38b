#include "cli/CliOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace cli {
namespace {

// Whole decimal numbers only, with an optional sign; no blanks, no trailing text.
bool ParseInteger(const std::string& text, long long min, long long max, long long& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || text.front() == ' ') return false;
    if (value < min || value > max) return false;
    out = value;
    return true;
}

bool ParseNumber(const std::string& text, double& out) {
    if (text.empty() || text.front() == ' ') return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

}  // namespace

std::string UsageText() {
    return "Usage: sarnovik-cli [options] HOST\n"
           "Asks the RFC 868 time server HOST for the time (TCP, port 37).\n"
           "\n"
           "  -o, --port N        server port (default 37)\n"
           "      --timeout MS    read timeout in milliseconds (default 2500; 0 waits without limit)\n"
           "      --base-date D   date-time of count 0, in days since 1899-12-30 (default 2 = 1900-01-01)\n"
           "  -p, --print         print the server's time (the default)\n"
           "  -s, --sync          set the system clock from the server\n"
           "      --json          print one JSON object\n"
           "  -h, --help          show this help\n"
           "      --version       show the version\n"
           "\n"
           "Exit codes: 0 success, 1 the query failed, 2 usage error, 3 the clock was not set.\n";
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
    Options o;
    std::vector<std::string> positional;
    bool optionsEnded = false;

    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" carries its value inline.
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        auto takeValue = [&](std::string& value) -> bool {
            if (inlineValue) {
                value = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        auto flag = [&](bool& target) -> bool {
            if (inlineValue) return false;
            target = true;
            return true;
        };

        std::string value;
        if (arg == "-o" || arg == "--port") {
            long long port = 0;
            if (!takeValue(value)) return {std::nullopt, arg + " needs a port number"};
            if (!ParseInteger(value, 0, 65535, port)) return {std::nullopt, "bad port: '" + value + "' (0 to 65535)"};
            o.port = static_cast<std::uint16_t>(port);
        } else if (arg == "--timeout") {
            long long ms = 0;
            if (!takeValue(value)) return {std::nullopt, "--timeout needs milliseconds"};
            if (!ParseInteger(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                              ms)) {
                return {std::nullopt, "bad timeout: '" + value + "' (whole milliseconds)"};
            }
            o.timeoutMs = static_cast<std::int32_t>(ms);
        } else if (arg == "--base-date") {
            if (!takeValue(value)) return {std::nullopt, "--base-date needs a number of days"};
            if (!ParseNumber(value, o.baseDate)) return {std::nullopt, "bad base date: '" + value + "'"};
        } else if (arg == "-p" || arg == "--print") {
            bool ignored = false;
            if (!flag(ignored)) return {std::nullopt, arg + " takes no value"};
        } else if (arg == "-s" || arg == "--sync") {
            if (!flag(o.sync)) return {std::nullopt, arg + " takes no value"};
        } else if (arg == "--json") {
            if (!flag(o.json)) return {std::nullopt, arg + " takes no value"};
        } else if (arg == "-h" || arg == "--help") {
            if (!flag(o.help)) return {std::nullopt, arg + " takes no value"};
        } else if (arg == "--version") {
            if (!flag(o.version)) return {std::nullopt, arg + " takes no value"};
        } else {
            return {std::nullopt, "unknown option: " + arg};
        }
    }

    if (o.help || o.version) return {o, {}};
    if (positional.empty()) return {std::nullopt, "no HOST given"};
    if (positional.size() > 1) return {std::nullopt, "one HOST only, got '" + positional[1] + "' too"};
    o.host = positional.front();
    return {o, {}};
}

}  // namespace cli
