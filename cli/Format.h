#pragma once
// The small text helpers every report of sarnovik-cli uses.

#include <charconv>
#include <cstdio>
#include <string>

namespace cli {

// snprintf into a string; for the short fields of a report (up to 255 bytes).
std::string Printf(const char* format, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// The shortest text that reads back as the same number: "2", "0.5", "60".
inline std::string Shortest(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// The text on one line: "\r\n", "\n" and "\r" each become one blank.
inline std::string OneLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
    }
    return out;
}

}  // namespace cli
