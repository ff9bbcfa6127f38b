#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/base/rtl/PrintableText.h"

namespace {

struct TextCase {
    std::string in;
    std::string out;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.out; }

class Printable : public ::testing::TestWithParam<TextCase> {};

TEST_P(Printable, EscapesWhatATerminalOrALogWouldTakeForControl) {
    EXPECT_EQ(rtl::PrintableText(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Texts, Printable,
                         ::testing::Values(TextCase{"time.example.org", "time.example.org"}, TextCase{"", ""},
                                           TextCase{"网络时间 ntp://[::1]:123", "网络时间 ntp://[::1]:123"},
                                           // An escape sequence that would clear the screen or recolour a log.
                                           TextCase{"a\x1b[2Jb", "a\\x1B[2Jb"},
                                           // A newline would forge a second status line.
                                           TextCase{"h\nTIME OK - forged", "h\\x0ATIME OK - forged"},
                                           TextCase{"\r\t\x7f", "\\x0D\\x09\\x7F"},
                                           TextCase{"back\\slash", "back\\\\slash"},
                                           // C1 controls (CSI as U+009B) and bytes that are not UTF-8.
                                           TextCase{"x\xc2\x9b"
                                                    "2Jy",
                                                    "x\\xC2\\x9B2Jy"},
                                           TextCase{"\xff\xfe", "\\xFF\\xFE"},
                                           TextCase{"\xc0\xaf", "\\xC0\\xAF"},           // an overlong '/'
                                           TextCase{"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
                                           TextCase{"\xe6\x97", "\\xE6\\x97"},           // cut short
                                           TextCase{"\xc2\xa0nbsp", "\xc2\xa0nbsp"}));

}  // namespace
