#pragma once
// Command-line options of sarnovik-cli.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct Options {
    std::string host;            // passed to the client exactly as given
    std::uint16_t port = 37;
    std::int32_t timeoutMs = 2500;  // 0 waits without limit
    double baseDate = 2.0;       // TDateTime of count 0
    bool sync = false;           // set the system clock from the server
    bool json = false;
    bool help = false;
    bool version = false;
};

struct ParseResult {
    std::optional<Options> options;  // set on success
    std::string error;               // a usage error otherwise
};

ParseResult ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace cli
