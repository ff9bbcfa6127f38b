#pragma once
// Text from outside (a host name typed or configured, a server's message) made safe to print
// to a terminal, a log or a monitoring system's status line: control characters and bytes
// that are not UTF-8 cannot start an escape sequence, break a line or forge one.

#include <string>
#include <string_view>

namespace rtl {

// Every control character (C0, DEL, C1) and every byte that is not part of valid UTF-8 as
// \xNN, and a backslash as \\ so that the escapes stay unambiguous; valid UTF-8 otherwise
// as it is ("时间" stays "时间").
std::string PrintableText(std::string_view text);

}  // namespace rtl
