/*
 * Checks the path from a system error to the exception a caller sees. Errno values and getaddrinfo
 * results are first translated to Windows Sockets codes, and such a code then selects the message
 * text and the exception class. The two halves are tested separately, each from a table of pairs,
 * with a few single tests for the class hierarchy and for resolver failures that defer to errno.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <netdb.h>

#include <ostream>
#include <string>

#include "platform/net/ErrnoToWsa.h"
#include "platform/net/IdException.h"
#include "platform/net/SocketError.h"

namespace {

struct CodeText {
    std::int32_t code;
    const char* text;
};

void PrintTo(const CodeText& c, std::ostream* os) { *os << c.code; }

class SocketErrorMessage : public ::testing::TestWithParam<CodeText> {};

// Code 10061 must give "Socket Error # 10061", a carriage return and line feed, then "Connection
// refused." The raised exception has to carry the same message and the bare code.
TEST_P(SocketErrorMessage, IsTwoLinesWithCodeAndText) {
    const CodeText c = GetParam();
    const std::string expected = "Socket Error # " + std::to_string(c.code) + "\r\n" + c.text;
    EXPECT_EQ(net::SocketErrorMessage(c.code), expected);
    try {
        net::RaiseSocketError(c.code);
        FAIL() << "nothing raised";
    } catch (const net::EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), c.code);
        EXPECT_EQ(e.Message(), expected);
        // The exception is caught by reference to the base class, so ClassName must still report
        // the derived class, which is used for 10038 alone.
        EXPECT_STREQ(e.ClassName(), c.code == 10038 ? "EIdNotASocket" : "EIdSocketError");
    }
}

// There is no name generator here, so the tests are numbered and PrintTo supplies the code that
// tells them apart. The last three codes show that unknown and negative numbers still get the
// first line.
INSTANTIATE_TEST_SUITE_P(
    WindowsSocketsCodes, SocketErrorMessage,
    ::testing::Values(CodeText{10013, "Access denied."}, CodeText{10024, "Too many open files."},
                      CodeText{10038, "Socket operation on non-socket."},
                      CodeText{10048, "Address already in use."},
                      CodeText{10049, "Cannot assign requested address."},
                      CodeText{10050, "Network is down."},
                      CodeText{10051, "Network is unreachable."},
                      CodeText{10053, "Software caused connection abort."},
                      CodeText{10054, "Connection reset by peer."},
                      CodeText{10055, "No buffer space available."},
                      CodeText{10056, "Socket is already connected."},
                      CodeText{10057, "Socket is not connected."},
                      CodeText{10060, "Connection timed out."},
                      CodeText{10061, "Connection refused."}, CodeText{10065, "No route to host."},
                      CodeText{11001, "Host not found."},
                      CodeText{11002, "Non-authoritative host not found."},
                      CodeText{11003, "Non-recoverable error."},
                      CodeText{11004, "Valid name, no data record of requested type."},
                      // No text: the message ends with the line feed.
                      CodeText{5, ""}, CodeText{12345, ""}, CodeText{-1, ""}));

// EXPECT_THROW also accepts derived types, so the three lines together prove that handlers at each
// of these levels catch the error.
TEST(SocketErrorClass, NotASocketIsASocketError) {
    EXPECT_THROW(net::RaiseSocketError(10038), net::EIdNotASocket);
    EXPECT_THROW(net::RaiseSocketError(10038), net::EIdSocketError);
    EXPECT_THROW(net::RaiseSocketError(10038), rtl::Exception);
}

// The source number is an errno value in one suite and a getaddrinfo result in the other; the two
// ranges are unrelated and must not be mixed.
struct Mapping {
    int from;
    std::int32_t to;
};

void PrintTo(const Mapping& m, std::ostream* os) { *os << m.from << "->" << m.to; }

class ErrnoMapping : public ::testing::TestWithParam<Mapping> {};

TEST_P(ErrnoMapping, GivesTheWindowsSocketsCode) {
    EXPECT_EQ(net::WsaCodeFromErrno(GetParam().from), GetParam().to);
}

// The mapping can't be reversed: EMFILE and ENFILE, the process and system limits on open files,
// both become 10024. EIO stands on both sides so that the case does not depend on its number on
// the platform.
INSTANTIATE_TEST_SUITE_P(
    Posix, ErrnoMapping,
    ::testing::Values(Mapping{ECONNREFUSED, 10061}, Mapping{ECONNRESET, 10054},
                      Mapping{ENETUNREACH, 10051}, Mapping{EHOSTUNREACH, 10065},
                      Mapping{ETIMEDOUT, 10060}, Mapping{EACCES, 10013}, Mapping{EMFILE, 10024},
                      Mapping{ENFILE, 10024}, Mapping{ENOTSOCK, 10038}, Mapping{EADDRINUSE, 10048},
                      Mapping{EADDRNOTAVAIL, 10049}, Mapping{ENETDOWN, 10050},
                      Mapping{ECONNABORTED, 10053}, Mapping{ENOBUFS, 10055},
                      Mapping{EISCONN, 10056}, Mapping{ENOTCONN, 10057},
                      Mapping{EAGAIN, 10035}, Mapping{EINTR, 10004},
                      // Without a counterpart the number passes through.
                      Mapping{EIO, EIO}));

class ResolverMapping : public ::testing::TestWithParam<Mapping> {};

TEST_P(ResolverMapping, GivesTheWindowsSocketsCode) {
    // The second argument is the saved errno; it is 0 here, so the code has to come from the
    // resolver result alone.
    EXPECT_EQ(net::WsaCodeFromResolverError(GetParam().from, 0), GetParam().to);
}

// EAI_NODATA goes to 11001, host not found, and not to 11004, although the text for 11004 speaks
// of a missing data record.
INSTANTIATE_TEST_SUITE_P(Getaddrinfo, ResolverMapping,
                         ::testing::Values(Mapping{EAI_NONAME, 11001}, Mapping{EAI_NODATA, 11001},
                                           Mapping{EAI_ADDRFAMILY, 11001}, Mapping{EAI_AGAIN, 11002},
                                           Mapping{EAI_FAIL, 11003}, Mapping{EAI_MEMORY, 10055},
                                           Mapping{EAI_FAMILY, 10047}));

// EAI_SYSTEM only says that the reason is in errno, so the result must match the errno table,
// where ECONNREFUSED is 10061.
TEST(ResolverMapping, SystemErrorUsesErrno) {
    EXPECT_EQ(net::WsaCodeFromResolverError(EAI_SYSTEM, ECONNREFUSED), 10061);
}

}  // namespace
