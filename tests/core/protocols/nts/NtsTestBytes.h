/*
 * Turns string literals into byte vectors for test data, either by decoding hex digits or by
 * taking the characters as they stand.
 */
#pragma once
// Small byte helpers for the NTS tests.

#include <cstdint>
#include <string>
#include <vector>

namespace ntstest {

inline std::vector<std::uint8_t> Hex(const std::string& text) {
    std::vector<std::uint8_t> out;
    // First digit of a pair, or -1 while none is waiting: "D5 0c" gives 0xD5, then 0x0C.
    int high = -1;
    for (char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) continue;  // spaces between groups
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline std::vector<std::uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace ntstest
