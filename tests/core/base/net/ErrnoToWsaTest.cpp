// The POSIX back end's numbers mapped onto Windows Sockets codes (POSIX builds only:
// Windows Sockets reports those codes itself).
#include <gtest/gtest.h>

#include <errno.h>
#include <netdb.h>

#include <cstring>
#include <ostream>
#include <string>

#include "core/base/net/ErrnoToWsa.h"
#include "core/base/net/SocketError.h"

namespace {

struct Mapping {
    int from;
    std::int32_t to;
};

void PrintTo(const Mapping& m, std::ostream* os) { *os << m.from << "->" << m.to; }

class ErrnoMapping : public ::testing::TestWithParam<Mapping> {};

TEST_P(ErrnoMapping, GivesTheWindowsSocketsCode) { EXPECT_EQ(net::WsaCodeFromErrno(GetParam().from), GetParam().to); }

INSTANTIATE_TEST_SUITE_P(Posix, ErrnoMapping,
                         ::testing::Values(Mapping{ECONNREFUSED, 10061}, Mapping{ECONNRESET, 10054},
                                           Mapping{ENETUNREACH, 10051}, Mapping{EHOSTUNREACH, 10065},
                                           Mapping{ETIMEDOUT, 10060}, Mapping{EACCES, 10013}, Mapping{EMFILE, 10024},
                                           Mapping{ENFILE, 10024}, Mapping{ENOTSOCK, 10038}, Mapping{EADDRINUSE, 10048},
                                           Mapping{EADDRNOTAVAIL, 10049}, Mapping{ENETDOWN, 10050},
                                           Mapping{ECONNABORTED, 10053}, Mapping{ENOBUFS, 10055},
                                           Mapping{EISCONN, 10056}, Mapping{ENOTCONN, 10057}, Mapping{EAGAIN, 10035},
                                           Mapping{EINTR, 10004},
                                           // Without a counterpart the number passes through.
                                           Mapping{EIO, EIO}));

class ResolverMapping : public ::testing::TestWithParam<Mapping> {};

TEST_P(ResolverMapping, GivesTheWindowsSocketsCode) {
    EXPECT_EQ(net::WsaCodeFromResolverError(GetParam().from, 0), GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(Getaddrinfo, ResolverMapping,
                         ::testing::Values(Mapping{EAI_NONAME, 11001}, Mapping{EAI_NODATA, 11001},
                                           Mapping{EAI_ADDRFAMILY, 11001}, Mapping{EAI_AGAIN, 11002},
                                           Mapping{EAI_FAIL, 11003}, Mapping{EAI_MEMORY, 10055},
                                           Mapping{EAI_FAMILY, 10047}));

TEST(ResolverMapping, SystemErrorUsesErrno) {
    EXPECT_EQ(net::WsaCodeFromResolverError(EAI_SYSTEM, ECONNREFUSED), 10061);
}

// A code read back in the system's own words: what strerror and gai_strerror say for the
// errno or resolver code it came from, as rdate and sntp print them.
TEST(SystemErrorText, IsWhatTheSystemSaysForTheCodesOrigin) {
    const struct {
        std::int32_t code;
        std::string text;
    } rows[] = {
        {10061, std::strerror(ECONNREFUSED)},
        {10060, std::strerror(ETIMEDOUT)},
        {10065, std::strerror(EHOSTUNREACH)},
        {10013, std::strerror(EACCES)},  // the first errno of the code, not EPERM
        {10024, std::strerror(EMFILE)},
        {11001, gai_strerror(EAI_NONAME)},
        {11002, gai_strerror(EAI_AGAIN)},
        {11003, gai_strerror(EAI_FAIL)},
        {EIO, std::strerror(EIO)},  // passed through unmapped
        {12345, ""},
        {-1, ""},
    };
    for (const auto& r : rows) EXPECT_EQ(net::SystemErrorText(r.code), r.text) << r.code;
    EXPECT_EQ(net::SystemErrorText(11002), "Temporary failure in name resolution");
    EXPECT_EQ(net::SystemErrorText(10061), "Connection refused");
}

}  // namespace
