/*
 * Checks the wording of socket errors and the exception raised for a code. Each row is used twice,
 * once on the message function and once on the exception, so both must give the same text. A code
 * without a text of its own still gives a complete first line and still raises.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/base/net/IdException.h"
#include "core/base/net/SocketError.h"

namespace {

struct CodeText {
    std::int32_t code;
    const char* text;
};

// Prints the code alone, which is enough to identify a row because no code appears twice.
void PrintTo(const CodeText& c, std::ostream* os) { *os << c.code; }

class SocketErrorMessage : public ::testing::TestWithParam<CodeText> {};

TEST_P(SocketErrorMessage, IsTwoLinesWithCodeAndText) {
    const CodeText c = GetParam();
    // The CR LF belongs to the message whether or not a text follows, so code 5 gives "Socket
    // Error # 5" and the line break, with nothing after it.
    const std::string expected = "Socket Error # " + std::to_string(c.code) + "\r\n" + c.text;
    EXPECT_EQ(net::SocketErrorMessage(c.code), expected);
    try {
        net::RaiseSocketError(c.code);
        FAIL() << "nothing raised";
    } catch (const net::EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), c.code);
        EXPECT_EQ(e.Message(), expected);
        // Catching by the base class keeps the object's own type, so the class name can still tell
        // 10038 from the other codes.
        EXPECT_STREQ(e.ClassName(), c.code == 10038 ? "EIdNotASocket" : "EIdSocketError");
    }
}

INSTANTIATE_TEST_SUITE_P(
    WindowsSocketsCodes, SocketErrorMessage,
    ::testing::Values(CodeText{10013, "Access denied."}, CodeText{10024, "Too many open files."},
                      CodeText{10038, "Socket operation on non-socket."}, CodeText{10048, "Address already in use."},
                      CodeText{10049, "Cannot assign requested address."}, CodeText{10050, "Network is down."},
                      CodeText{10051, "Network is unreachable."}, CodeText{10053, "Software caused connection abort."},
                      CodeText{10054, "Connection reset by peer."}, CodeText{10055, "No buffer space available."},
                      CodeText{10056, "Socket is already connected."}, CodeText{10057, "Socket is not connected."},
                      CodeText{10060, "Connection timed out."}, CodeText{10061, "Connection refused."},
                      CodeText{10065, "No route to host."}, CodeText{11001, "Host not found."},
                      CodeText{11002, "Non-authoritative host not found."}, CodeText{11003, "Non-recoverable error."},
                      CodeText{11004, "Valid name, no data record of requested type."},
                      // No text: the message ends with the line feed.
                      CodeText{5, ""}, CodeText{12345, ""}, CodeText{-1, ""}));

TEST(SocketErrorClass, NotASocketIsASocketError) {
    // The same raise is caught as the exact class and as two of its bases, so handlers written for
    // either base also receive 10038.
    EXPECT_THROW(net::RaiseSocketError(10038), net::EIdNotASocket);
    EXPECT_THROW(net::RaiseSocketError(10038), net::EIdSocketError);
    EXPECT_THROW(net::RaiseSocketError(10038), rtl::Exception);
}

}  // namespace
