// TNtsClient against scripted servers on loopback: a TLS NTS-KE server of the tests' own
// for the records and certificates that chronyd never sends, and a scripted NTP server
// whose answers carry NTS fields made with the keys of the key exchange (or spoilt ones).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/protocols/nts/Aead.h"
#include "core/protocols/nts/KeRecords.h"
#include "core/protocols/nts/KeyExchange.h"
#include "core/protocols/nts/NtsClient.h"
#include "core/protocols/nts/NtsErrors.h"
#include "core/protocols/nts/NtsPacket.h"
#include "core/base/net/IdException.h"
#include "core/protocols/sntp/SntpClient.h"
#include "core/protocols/sntp/SntpErrors.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/NtsTestServers.h"
#include "tests/support/ScriptedNtsAnswer.h"
#include "tests/support/ScriptedNtsKeServer.h"
#include "tests/support/ScriptedTimeServer.h"
#include "tests/support/ScriptedUdpServer.h"

using ntstest::FieldsOf;
using ntstest::KeBytes;
using ntstest::KeNumber;
using ntstest::KeRecord;
using ntstest::KeScript;
using ntstest::NtsFields;
using ntstest::ScriptedNtsKeServer;
using ntstest::Spoil;
using timeserver::ScriptedUdpServer;
using timeserver::UdpReply;
using timeserver::UdpScript;

namespace {

// Offsets and delays are in nanoseconds, while the timeouts given to the client are in
// milliseconds.
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kOffset = 1'250 * kMs;
// Short, because a test whose server stays silent waits this long.
constexpr std::int32_t kTimeoutMs = 400;

// Concatenates in the order given, which is the order of the records on the wire.
KeBytes Join(std::initializer_list<KeBytes> parts) {
    KeBytes out;
    for (const KeBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The certificates and servers, or why they could not be had.
class NtsScripted : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may use ke without
    // checking it. The NTP server is a member and already bound, which is why its port can go into
    // the key-exchange reply.
    void SetUp() override {
        try {
            // The same certificate is presented by the server and given to the client as its CA
            // file, so the chain check passes by default and other faults can be tested alone.
            ca = ntstest::CertificatePem("server");
            ke = std::make_unique<ScriptedNtsKeServer>(
                ca, ntstest::CertificateKey("server"),
                KeScript{true, ntstest::SoundKeReply(8, "127.0.0.1", ntp.Port())});
        } catch (const std::exception& e) {
            FAIL() << "the NTS test servers could not be set up: " << e.what();
        }
        // The list of kisses is cleared through the class, not through a client, so a new client
        // alone would not reset it. A RATE kiss left by one test could otherwise disturb the next,
        // which uses the same loopback address.
        sntp::TSntpClient::ForgetKissesOfDeath();
        client.SetHost("127.0.0.1");
        client.SetPort(ke->Port());
        client.SetCaFile(ca);
        client.SetTimeout(kTimeoutMs);
    }

    // A plain NTP answer, finished with NTS fields made from the key exchange's keys. The fields
    // depend on the request, so they are added by the finish step when the answer goes out. SetUp
    // must have created ke first.
    UdpReply Answer(Spoil spoil, std::int64_t offsetNs = kOffset) const {
        UdpReply r = timeserver::NtpAnswer(offsetNs);
        r.finish = NtsFields(*ke, spoil);
        return r;
    }

    // The cookie and the number of placeholders of the last request.
    std::pair<KeBytes, std::size_t> LastCookie() const {
        // Stays empty when the request holds no cookie field, so a comparison with a test cookie
        // then fails.
        KeBytes cookie;
        std::size_t placeholders = 0;
        for (const auto& [type, body] : FieldsOf(ntp.LastRequest())) {
            if (type == nts::ef::kCookie) cookie = body;
            if (type == nts::ef::kCookiePlaceholder) ++placeholders;
        }
        return {cookie, placeholders};
    }

    // Declared first, so it is bound before SetUp asks for its port and is destroyed after the
    // client and the key-exchange server.
    ScriptedUdpServer ntp{UdpScript{}};
    std::string ca;
    std::unique_ptr<ScriptedNtsKeServer> ke;
    nts::TNtsClient client;
};

TEST_F(NtsScripted, AuthenticAnswerGivesTheTimeAndACookie) {
    ntp.SetStanding({Answer(Spoil::None)});
    const nts::NtsResult r = client.Query();
    EXPECT_TRUE(r.keyExchanged);
    // The bound is 20 ms, wide next to a loopback delay, and still far below the 1.25 s offset
    // being looked for.
    EXPECT_NEAR(static_cast<double>(r.sample.offsetNs), static_cast<double>(kOffset), 20.0 * kMs);
    EXPECT_EQ(r.sample.stratum, 2);
    EXPECT_EQ(r.ntpHost, "127.0.0.1");
    EXPECT_EQ(r.ntpPort, ntp.Port());
    EXPECT_EQ(r.sample.server, "127.0.0.1:" + std::to_string(ntp.Port()));
    // The records that arrived over TLS must be the encoder's bytes exactly, with nothing added or
    // lost on the way.
    EXPECT_EQ(ke->LastRequest(), nts::EncodeKeRequest());
    // Eight held: the first goes out with no placeholder, and one comes back.
    EXPECT_EQ(LastCookie(), std::make_pair(ntstest::TestCookie(1), std::size_t{0}));
    EXPECT_EQ(client.CookiesHeld(), 8u);

    const nts::NtsResult again = client.Query();
    EXPECT_FALSE(again.keyExchanged);
    EXPECT_EQ(LastCookie().first, ntstest::TestCookie(2));  // never the same cookie twice
    // The second query used the keys and cookies of the first exchange, with no further handshake.
    EXPECT_EQ(ke->Handshakes(), 1u);
}

TEST_F(NtsScripted, PlaceholdersMakeUpEightCookies) {
    // A pushed reply is used ahead of the one given to the constructor, which serves the later
    // exchanges.
    ke->Push(KeScript{true, ntstest::SoundKeReply(3, "127.0.0.1", ntp.Port())});
    ntp.SetStanding({Answer(Spoil::None)});
    client.Query();
    // Three held, one sent with five placeholders: six come back to the two left.
    EXPECT_EQ(LastCookie(), std::make_pair(ntstest::TestCookie(1), std::size_t{5}));
    EXPECT_EQ(client.CookiesHeld(), 8u);
    client.Query();
    // Cookies go out oldest first: the second of the original three is sent before the six new
    // ones. With eight held, no placeholder is needed.
    EXPECT_EQ(LastCookie(), std::make_pair(ntstest::TestCookie(2), std::size_t{0}));
}

// The key exchange runs with one host and names another for the time. The fixture's own NTP server
// must see no request, which proves that the client followed the name instead of falling back to
// its configured host.
TEST_F(NtsScripted, ServerNamedByTheKeyExchangeIsAsked) {
    ScriptedUdpServer ntp6(UdpScript{}, "::1");
    ntp6.SetStanding({Answer(Spoil::None)});
    ke->Push(KeScript{true, ntstest::SoundKeReply(8, "::1", ntp6.Port())});
    client.SetHost("localhost");
    const nts::NtsResult r = client.Query();
    EXPECT_EQ(r.ntpHost, "::1");
    // The address is bare in ntpHost, but bracketed here, where a port follows it.
    EXPECT_EQ(r.sample.server, "[::1]:" + std::to_string(ntp6.Port()));
    EXPECT_EQ(ntp.Requests(), 0u);
}

// The pushed NAK answers the first request and the standing answer the second. Within a single
// Query the client drops its cookies, runs a second handshake and asks again.
TEST_F(NtsScripted, NtsnLeadsToAFreshKeyExchange) {
    UdpReply nak = timeserver::KissOfDeath("NTSN");
    // The NAK must still echo the request's identifier, or it would be passed over as forged.
    nak.finish = NtsFields(*ke, Spoil::Ntsn);
    ntp.Push({nak});
    ntp.SetStanding({Answer(Spoil::None)});
    const nts::NtsResult r = client.Query();
    EXPECT_TRUE(r.keyExchanged);
    EXPECT_NEAR(static_cast<double>(r.sample.offsetNs), static_cast<double>(kOffset), 20.0 * kMs);
    EXPECT_EQ(ke->Handshakes(), 2u);
    EXPECT_EQ(ntp.Requests(), 2u);
    // The refused supply is gone: the second request carries the fresh exchange's first.
    EXPECT_EQ(LastCookie(), std::make_pair(ntstest::TestCookie(1), std::size_t{0}));
    EXPECT_EQ(client.CookiesHeld(), 8u);
}

// The NAK is now the standing answer, so the fresh cookies are refused too. The counts of two show
// that the retry happens once and cannot go round for ever with a server that refuses everything.
TEST_F(NtsScripted, NtsnAfterAFreshKeyExchangeFails) {
    UdpReply nak = timeserver::KissOfDeath("NTSN");
    nak.finish = NtsFields(*ke, Spoil::Ntsn);
    ntp.SetStanding({nak});
    try {
        client.Query();
        FAIL() << "no exception";
    } catch (const nts::ENtsBadAnswer& e) {
        EXPECT_NE(e.Message().find("NTSN"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(ke->Handshakes(), 2u);
    EXPECT_EQ(ntp.Requests(), 2u);
}

// A cookie counts as spent once it is sent, whether or not an answer comes. Sending it again would
// let an observer link the two requests.
TEST_F(NtsScripted, SilenceSpendsTheCookie) {
    ke->Push(KeScript{true, ntstest::SoundKeReply(1, "127.0.0.1", ntp.Port())});
    ntp.SetStanding({});
    EXPECT_THROW(client.Query(), net::EIdReadTimeout);
    EXPECT_EQ(client.CookiesHeld(), 0u);
    // No cookie left: the next query runs the key exchange again.
    ntp.SetStanding({Answer(Spoil::None)});
    // The pushed one-cookie reply is used up, so this exchange gets the constructor's eight
    // cookies.
    EXPECT_TRUE(client.Query().keyExchanged);
    EXPECT_EQ(ke->Handshakes(), 2u);
}

// A key exchange that offers more cookies, and longer ones, than a client keeps: the client
// holds eight at most, each of at most 256 bytes, and no request grows with the offer.
TEST_F(NtsScripted, KeepsEightCookiesOfAtMost256BytesWhateverTheOffer) {
    KeBytes offer = Join({KeRecord(true, 1, KeNumber(0)), KeRecord(true, 4, KeNumber(15))});
    // The long cookies come first on purpose: a client that cut the list to eight before checking
    // lengths would be left with none.
    for (int i = 0; i < 20; ++i) {
        const KeBytes long1k = KeRecord(false, 5, KeBytes(1024, 0xEE));
        offer.insert(offer.end(), long1k.begin(), long1k.end());
    }
    for (std::size_t n = 1; n <= 20; ++n) {
        const KeBytes cookie = KeRecord(false, 5, ntstest::TestCookie(n));
        offer.insert(offer.end(), cookie.begin(), cookie.end());
    }
    const KeBytes rest = Join({KeRecord(true, 6, {'1', '2', '7', '.', '0', '.', '0', '.', '1'}),
                               KeRecord(true, 7, KeNumber(ntp.Port())), KeRecord(true, 0, {})});
    offer.insert(offer.end(), rest.begin(), rest.end());
    ke->Push(KeScript{true, offer});
    ntp.SetStanding({Answer(Spoil::None)});
    client.Query();
    // The first of the kept cookies went out without placeholders: seven left, one came back.
    EXPECT_EQ(LastCookie(), std::make_pair(ntstest::TestCookie(1), std::size_t{0}));
    EXPECT_EQ(client.CookiesHeld(), 8u);
    // The largest request the bounds allow: header, identifier, a cookie and seven
    // placeholders of 256 bytes, the authenticator.
    constexpr std::size_t kLargestRequest = 48 + 36 + 8 * (4 + 256) + 40;
    // The sum is 48 + 36 + 2080 + 40 = 2204 bytes. A single 1024-byte cookie with seven
    // placeholders of its size would come to more than 8000.
    EXPECT_LE(ntp.LastRequest().size(), kLargestRequest);
}

// Every other record is sound, so the length filter alone makes this fail: it leaves no cookie,
// and without one no NTP request may go out.
TEST_F(NtsScripted, AKeyExchangeOfOnlyLongCookiesIsRefused) {
    ke->Push(KeScript{true, Join({KeRecord(true, 1, KeNumber(0)), KeRecord(true, 4, KeNumber(15)),
                                  KeRecord(false, 5, KeBytes(1024, 0xEE)), KeRecord(true, 0, {})})});
    try {
        client.Query();
        FAIL() << "no exception";
    } catch (const nts::ENtsKeyExchange& e) {
        EXPECT_NE(e.Message().find("no cookie of at most 256 bytes"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(ntp.Requests(), 0u);
}

// The whole key exchange is bounded, not only each wait: a server that sends a byte now and
// then, within every wait's bound, is given up on at the deadline.
TEST(NtsKeyExchangeDeadline, BoundsTheWholeExchangeOfATricklingServer) {
    std::string why;
    const std::unique_ptr<ntstest::ScriptedNtsKeServer> ke =
        ntstest::StartKeServer(KeScript{true, ntstest::SoundKeReply(), false, /*trickleMs=*/40}, why);
    // StartKeServer reports a failure through why and an empty pointer, so this has to be checked
    // before ke is used.
    ASSERT_TRUE(ke) << "the NTS test servers could not be set up: " << why;
    nts::KeSettings settings;
    settings.host = "127.0.0.1";
    settings.port = ke->Port();
    settings.caFile = ntstest::CertificatePem("server");
    // A pause of 40 ms is well within the 1000 ms allowed for each wait, so that bound does not
    // end the exchange. By 1500 ms fewer than 40 bytes have come, too few for the eight-cookie
    // reply, and the deadline ends it.
    settings.timeoutMs = 1000;
    settings.deadlineMs = 1500;
    const auto start = std::chrono::steady_clock::now();
    try {
        nts::RunKeyExchange(settings);
        FAIL() << "no exception";
    } catch (const nts::ENtsKeyExchange& e) {
        // The catch would also take a derived class; the name shows that it is the plain
        // key-exchange error.
        EXPECT_STREQ(e.ClassName(), "ENtsKeyExchange");
        EXPECT_EQ(e.Message(), "The NTS key exchange with 127.0.0.1:" + std::to_string(ke->Port()) +
                                   " did not finish within 1500 ms.");
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the client did not give up early. The upper one is loose, to
    // allow for a slow machine, but still catches a deadline that is not applied.
    EXPECT_GE(spent, std::chrono::milliseconds(1500));
    EXPECT_LT(spent, std::chrono::milliseconds(1500 + 5000)) << "far past the deadline";
}

// The deadline is 10 s, or the bound of each wait where that is longer.
TEST(NtsKeyExchangeDeadline, IsTenSecondsOrTheReadBound) {
    // The larger of the two values: 300 gives way to 10,000, and 30,000 stands, so the whole
    // exchange is not cut off before a single permitted wait is over.
    EXPECT_EQ(nts::KeyExchangeDeadlineMs(300), 10'000);
    EXPECT_EQ(nts::KeyExchangeDeadlineMs(10'000), 10'000);
    EXPECT_EQ(nts::KeyExchangeDeadlineMs(30'000), 30'000);
}

// A CA file may hold an intermediate authority alone: it is trusted as the anchor, as
// chronyd trusts its ntstrustedcerts; the root above it does as well, another does not.
struct ChainCase {
    // Names the test; trusted is the name under which CertificatePem finds the authority for the
    // client's CA file.
    const char* name;
    const char* trusted;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class NtsChainTrust : public ::testing::TestWithParam<ChainCase> {};

// The server presents the same chain in each case and only the client's CA file changes. An
// accepted anchor has to carry the query through to the time, not just through the handshake; a
// foreign one must fail with the reason UnknownIssuer.
TEST_P(NtsChainTrust, TrustsTheAuthorityOfTheFileWhereverInTheChain) {
    const ChainCase& c = GetParam();
    ScriptedUdpServer ntp{UdpScript{}};
    std::unique_ptr<ScriptedNtsKeServer> ke;
    std::string trusted;
    try {
        trusted = ntstest::CertificatePem(c.trusted);
        // chained.pem: the server's certificate and the intermediate authority after it.
        ke = std::make_unique<ScriptedNtsKeServer>(ntstest::CertificatePem("chained"),
                                                   ntstest::CertificateKey("chained"),
                                                   KeScript{true, ntstest::SoundKeReply(8, "127.0.0.1", ntp.Port())});
    } catch (const std::exception& e) {
        FAIL() << "the NTS test servers could not be set up: " << e.what();
    }
    UdpReply answer = timeserver::NtpAnswer(kOffset);
    // Needs the keys of this test's own ke, so it comes after the server is created.
    answer.finish = NtsFields(*ke, Spoil::None);
    ntp.SetStanding({answer});
    sntp::TSntpClient::ForgetKissesOfDeath();
    nts::TNtsClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(ke->Port());
    client.SetCaFile(trusted);
    client.SetTimeout(kTimeoutMs);
    if (c.accepted) {
        EXPECT_NEAR(static_cast<double>(client.Query().sample.offsetNs), static_cast<double>(kOffset), 20.0 * kMs);
        return;
    }
    try {
        client.Query();
        FAIL() << "no exception";
    } catch (const nts::ENtsCertificate& e) {
        EXPECT_EQ(e.Why(), nts::ENtsCertificate::Reason::UnknownIssuer) << e.Message();
    }
}

INSTANTIATE_TEST_SUITE_P(Anchors, NtsChainTrust,
                         ::testing::Values(ChainCase{"IntermediateAlone", "intermediate-ca", true},
                                           ChainCase{"Root", "root-ca", true},
                                           ChainCase{"AnotherAuthority", "server", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the query should end in: a sample, ENtsBadAnswer, or the SNTP client's kiss-o'-death
// exception.
enum class Outcome { Time, BadAnswer, KissOfDeath };

// All the datagrams of a case answer one request, in a fixed order: the plain answer, then the NTS
// answers, then the kiss.
struct AnswerCase {
    const char* name;
    std::vector<Spoil> answers;  // in order, for the one request; Ntsn is not among them
    bool plainNtp = false;       // an answer without any NTS field first
    bool rateKiss = false;       // an authentic RATE kiss-o'-death
    Outcome outcome = Outcome::BadAnswer;
    // Part of the message for a bad answer, the exact kiss code for a kiss, and not looked at when
    // the time is expected.
    std::string text;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one of NtsScripted.
class NtsScriptedAnswer : public NtsScripted, public ::testing::WithParamInterface<AnswerCase> {};

// Shows that an unauthentic datagram does not end the wait. In ForgedThenAuthentic a plain, a
// tampered and a wrongly identified answer come first, and the fourth gives the time; with nothing
// authentic behind them, the refusal's reason ends up in the exception.
TEST_P(NtsScriptedAnswer, IsTakenOrRefused) {
    const AnswerCase& c = GetParam();
    UdpScript script;
    if (c.plainNtp) script.push_back(timeserver::NtpAnswer(kOffset));
    for (Spoil s : c.answers) script.push_back(Answer(s));
    if (c.rateKiss) {
        UdpReply kiss = timeserver::KissOfDeath("RATE");
        // The kiss has sound NTS fields, so it counts as coming from the server. One without them
        // would be just another forged answer.
        kiss.finish = NtsFields(*ke, Spoil::None);
        script.push_back(kiss);
    }
    ntp.Push(script);
    switch (c.outcome) {
        case Outcome::Time:
            EXPECT_NEAR(static_cast<double>(client.Query().sample.offsetNs), static_cast<double>(kOffset), 20.0 * kMs);
            break;
        case Outcome::BadAnswer:
            try {
                client.Query();
                FAIL() << "no exception";
            } catch (const nts::ENtsBadAnswer& e) {
                EXPECT_NE(e.Message().find(c.text), std::string::npos) << e.Message();
            }
            break;
        case Outcome::KissOfDeath:
            try {
                client.Query();
                FAIL() << "no exception";
            } catch (const sntp::ESntpKissOfDeath& e) {
                EXPECT_EQ(e.Code(), c.text);
            }
            break;
    }
    // Refused answers must not trigger another request, which would spend a cookie for each forged
    // datagram.
    EXPECT_EQ(ntp.Requests(), 1u);
}

// NoNewCookie is refused by the client, although VerifyNtsReply accepts an authentic reply without
// cookies: the demand for a fresh cookie is made a level higher.
INSTANTIATE_TEST_SUITE_P(
    Answers, NtsScriptedAnswer,
    ::testing::Values(
        AnswerCase{"PlainNtpAnswer", {}, true, false, Outcome::BadAnswer, "does not echo our unique identifier"},
        AnswerCase{"TamperedAuthenticator", {Spoil::Tampered}, false, false, Outcome::BadAnswer, "does not verify"},
        AnswerCase{"WrongUniqueIdentifier",
                   {Spoil::WrongId},
                   false,
                   false,
                   Outcome::BadAnswer,
                   "does not echo our unique identifier"},
        AnswerCase{"NoUniqueIdentifier",
                   {Spoil::NoEcho},
                   false,
                   false,
                   Outcome::BadAnswer,
                   "does not echo our unique identifier"},
        AnswerCase{
            "NoAuthenticator", {Spoil::NoAuthenticator}, false, false, Outcome::BadAnswer, "no NTS authenticator"},
        AnswerCase{"NoNewCookie", {Spoil::NoCookies}, false, false, Outcome::BadAnswer, "no new NTS cookie"},
        // Forged answers are passed over: the authentic one after them counts.
        AnswerCase{
            "ForgedThenAuthentic", {Spoil::Tampered, Spoil::WrongId, Spoil::None}, true, false, Outcome::Time, ""},
        AnswerCase{"AuthenticRateKiss", {}, false, true, Outcome::KissOfDeath, "RATE"}),
    [](const auto& info) { return std::string(info.param.name); });

// Key exchanges that fail: the certificate, the protocol, the records.
struct KeCase {
    // The names in serverCert and trusted select test certificates. Where both are the same, the
    // chain check has its anchor and only the named fault is left.
    const char* name;
    std::string serverCert;  // the server's certificate and key
    std::string trusted;     // the authority the client trusts
    KeScript script;
    bool certificate = false;  // ENtsCertificate with reason
    nts::ENtsCertificate::Reason reason = nts::ENtsCertificate::Reason::Other;
    // The code from an error or warning record; -1 stands for a failure that has none.
    int code = -1;
    std::string text;
};

void PrintTo(const KeCase& c, std::ostream* os) { *os << c.name; }

class NtsKeyExchangeRefused : public ::testing::TestWithParam<KeCase> {};

// The leading true makes the server agree on ALPN; the NoAlpn case passes false there.
KeScript Reply(KeBytes bytes) { return KeScript{true, std::move(bytes)}; }

// The four records of a minimal sound reply. A case leaves one out or puts one in, so that its
// fault is the only one.
const KeBytes kNext = KeRecord(true, 1, KeNumber(0));
const KeBytes kAead = KeRecord(true, 4, KeNumber(15));
const KeBytes kCookie = KeRecord(false, 5, ntstest::TestCookie(1));
const KeBytes kEnd = KeRecord(true, 0, {});

// There is no NTP server here: each case has to fail during the key exchange. The two handlers
// check that a certificate fault and any other fault raise the type the case expects.
TEST_P(NtsKeyExchangeRefused, Raises) {
    const KeCase& c = GetParam();
    std::unique_ptr<ScriptedNtsKeServer> ke;
    std::string trusted;
    try {
        trusted = ntstest::CertificatePem(c.trusted);
        ke = std::make_unique<ScriptedNtsKeServer>(ntstest::CertificatePem(c.serverCert),
                                                   ntstest::CertificateKey(c.serverCert), c.script);
    } catch (const std::exception& e) {
        FAIL() << "the NTS test servers could not be set up: " << e.what();
    }
    nts::TNtsClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(ke->Port());
    client.SetCaFile(trusted);
    client.SetTimeout(kTimeoutMs);
    try {
        client.Query();
        FAIL() << "no exception";
    } catch (const nts::ENtsCertificate& e) {
        // Fatal, because the reason and text that follow mean nothing when the case expected the
        // other kind of error.
        ASSERT_TRUE(c.certificate) << e.Message();
        EXPECT_EQ(e.Why(), c.reason) << e.Message();
        EXPECT_NE(e.Message().find(c.text), std::string::npos) << e.Message();
        // The message has to stay on one line, whatever details of the certificate it includes.
        EXPECT_EQ(e.Message().find('\n'), std::string::npos);
    } catch (const nts::ENtsKeyExchange& e) {
        ASSERT_FALSE(c.certificate) << e.Message();
        EXPECT_STREQ(e.ClassName(), "ENtsKeyExchange");
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_NE(e.Message().find(c.text), std::string::npos) << e.Message();
    }
    // A failed exchange leaves nothing behind. In WarningRecord and UnknownCritical a good cookie
    // arrives before the faulty record, and it must not be kept.
    EXPECT_EQ(client.CookiesHeld(), 0u);
}

using Reason = nts::ENtsCertificate::Reason;

// The certificate cases use an empty script, as the client gives up before any record matters.
// NoAlpn sends a sound reply, so only the missing protocol can be the cause. WarningRecord and
// UnknownCritical are complete apart from the extra record, and ClosedBeforeTheEnd lacks only the
// end record.
INSTANTIATE_TEST_SUITE_P(
    Refusals, NtsKeyExchangeRefused,
    ::testing::Values(
        KeCase{"AnotherAuthority",
               "other-ca",
               "server",
               {},
               true,
               Reason::UnknownIssuer,
               -1,
               "not issued by an authority"},
        KeCase{"NameMismatch", "wrong-name", "wrong-name", {}, true, Reason::NameMismatch, -1, "another name"},
        KeCase{"Expired", "expired", "expired", {}, true, Reason::Expired, -1, "badly wrong"},
        KeCase{"NotYetValid", "future", "future", {}, true, Reason::NotYetValid, -1, "by this computer's clock"},
        KeCase{"NoAlpn", "server", "server", KeScript{false, ntstest::SoundKeReply()}, false, Reason::Other, -1,
               "ALPN ntske/1"},
        KeCase{"ErrorRecord", "server", "server", Reply(Join({KeRecord(true, 2, KeNumber(1)), kEnd})), false,
               Reason::Other, 1, "bad request"},
        KeCase{"WarningRecord", "server", "server",
               Reply(Join({kNext, kAead, kCookie, KeRecord(true, 3, KeNumber(4)), kEnd})), false, Reason::Other, 4,
               "warning"},
        KeCase{"UnknownCritical", "server", "server",
               Reply(Join({kNext, kAead, kCookie, KeRecord(true, 99, {1, 2}), kEnd})), false, Reason::Other, -1,
               "unknown type 99"},
        KeCase{"NoAead", "server", "server", Reply(Join({kNext, kCookie, kEnd})), false, Reason::Other, -1,
               "no AEAD algorithm"},
        KeCase{"NoCookies", "server", "server", Reply(Join({kNext, kAead, kEnd})), false, Reason::Other, -1,
               "no cookie"},
        KeCase{"ClosedBeforeTheEnd", "server", "server", Reply(Join({kNext, kAead, kCookie})), false, Reason::Other, -1,
               "closed the connection before the end"}),
    [](const auto& info) { return std::string(info.param.name); });

// A port where nothing speaks TLS: the handshake fails within the bounds.
struct NoTlsCase {
    const char* name;
    timeserver::Script script;
    std::string text;
};

void PrintTo(const NoTlsCase& c, std::ostream* os) { *os << c.name; }

class NtsWithoutTls : public ::testing::TestWithParam<NoTlsCase> {};

// No CA file is set, because the handshake breaks off before a certificate is seen. The 300 ms
// timeout also appears in the text expected for Silence, so the two have to change together.
TEST_P(NtsWithoutTls, FailsTheKeyExchange) {
    timeserver::ScriptedTimeServer plain(GetParam().script);
    nts::TNtsClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(plain.Port());
    client.SetTimeout(300);
    try {
        client.Query();
        FAIL() << "no exception";
    } catch (const nts::ENtsKeyExchange& e) {
        EXPECT_STREQ(e.ClassName(), "ENtsKeyExchange");
        EXPECT_NE(e.Message().find(GetParam().text), std::string::npos) << e.Message();
    }
}

// Garbage stays silent after its 64 bytes, so the failure comes from the bytes themselves and not
// from a closed connection, which has its own case.
INSTANTIATE_TEST_SUITE_P(
    Plain, NtsWithoutTls,
    ::testing::Values(NoTlsCase{"Garbage", timeserver::Script().Send(std::vector<std::uint8_t>(64, 'x')).StaySilent(),
                                "TLS handshake"},
                      NoTlsCase{"Silence", timeserver::Script().StaySilent(), "no answer from 127.0.0.1 within 300 ms"},
                      NoTlsCase{"Close", timeserver::Script().Close(), "closed the connection"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NtsConnect, ClosedPortIsASocketError) {
    // Has to live for the whole test, as the sockets below depend on it.
    timeserver::lo::SocketsUp up;
    std::uint16_t port = 0;
    // BoundLoopback writes the port it was given into the variable and returns the socket, which
    // is closed at once. Taking a port from the system avoids a fixed number that might be in use.
    timeserver::lo::Close(timeserver::lo::BoundLoopback(port));  // bound once, now free and closed
    nts::TNtsClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(port);
    try {
        client.Query();
        FAIL() << "no exception";
    } catch (const net::EIdSocketError& e) {
        // 10061 is the Winsock number for a refused connection, and it is expected on every
        // platform the test runs on.
        EXPECT_EQ(e.LastError(), 10061) << e.Message();
    }
}

// The host is checked before the port: a new client fails for want of a host, and once it has one,
// port 0 counts as no port.
TEST(NtsConnect, HostAndPortAreRequired) {
    nts::TNtsClient client;
    EXPECT_THROW(client.Query(), net::EIdHostRequired);
    client.SetHost("127.0.0.1");
    client.SetPort(0);
    EXPECT_THROW(client.Query(), net::EIdPortRequired);
}

}  // namespace
