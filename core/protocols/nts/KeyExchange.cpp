#include "core/protocols/nts/KeyExchange.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "core/protocols/nts/KeRecords.h"
#include "core/protocols/nts/NoDelay.h"
#include "core/protocols/nts/NtsErrors.h"
#include "core/protocols/nts/OpenSslErrors.h"
#include "core/protocols/nts/TrustFile.h"
#include "core/protocols/nts/TrustStore.h"
#include "core/base/net/HostAddress.h"
#include "core/base/net/IdException.h"
#include "core/base/net/SocketApi.h"
#include "core/base/net/SocketError.h"
#include "core/base/net/TcpStream.h"
#include "core/base/net/WsaCodes.h"

namespace nts {
namespace {

constexpr unsigned char kAlpn[] = {7, 'n', 't', 's', 'k', 'e', '/', '1'};
constexpr char kExporterLabel[] = "EXPORTER-network-time-security";

struct ContextFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
};

[[noreturn]] void Refuse(const std::string& why) { throw ENtsKeyExchange("NTS key exchange: " + why); }

// "host:port", an IPv6 address in brackets.
std::string EndpointOf(const std::string& host, std::uint16_t port) {
    const bool bare6 = host.find(':') != std::string::npos && host.front() != '[';
    return (bare6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// "10 s", or "750 ms" for a bound that is no whole number of seconds.
std::string DurationText(std::int32_t ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The whole exchange's bound, from the connect on (KeSettings::deadlineMs).
class SessionDeadline {
public:
    using Clock = std::chrono::steady_clock;
    SessionDeadline(std::int32_t ms, std::string endpoint)
        : ms_(ms), end_(Clock::now() + std::chrono::milliseconds(ms)), endpoint_(std::move(endpoint)) {}

    // Milliseconds left, rounded up so that a wait of that long ends past the deadline; 0
    // once it has passed.
    std::int32_t LeftMs() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return left > 0 ? static_cast<std::int32_t>(left) : 0;
    }
    bool Passed() const { return Clock::now() >= end_; }
    // A step's own bound cut to what is left; a step without a bound (0 or below) gets all of it.
    std::int32_t Bound(std::int32_t stepMs) const { return stepMs > 0 ? std::min(stepMs, LeftMs()) : LeftMs(); }
    [[noreturn]] void Raise() const {
        throw ENtsKeyExchange("The NTS key exchange with " + endpoint_ + " did not finish within " + DurationText(ms_) +
                              ".");
    }

private:
    std::int32_t ms_;
    Clock::time_point end_;
    std::string endpoint_;
};

// OpenSSL reads and writes the socket through this BIO rather than its own socket BIO, so
// that a write to a connection the server has dropped raises no SIGPIPE, and the socket
// layer's own code of a failure is kept for the exception.
struct SocketLink {
    net::TcpStream* stream = nullptr;
    std::int32_t lastError = 0;
};

int LinkRead(BIO* bio, char* data, int size) {
    auto* link = static_cast<SocketLink*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    std::size_t received = 0;
    const std::int32_t code =
        link->stream->Receive(reinterpret_cast<std::byte*>(data), static_cast<std::size_t>(size), received);
    if (net::WouldBlock(code)) {
        BIO_set_retry_read(bio);
        return -1;
    }
    if (code != 0) {
        link->lastError = code;
        return -1;
    }
    return static_cast<int>(received);  // 0: the server closed its side
}

int LinkWrite(BIO* bio, const char* data, int size) {
    auto* link = static_cast<SocketLink*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    std::size_t sent = 0;
    const std::int32_t code = net::sock::Send(link->stream->Handle(), reinterpret_cast<const std::byte*>(data),
                                              static_cast<std::size_t>(size), sent);
    if (net::WouldBlock(code)) {
        BIO_set_retry_write(bio);
        return -1;
    }
    if (code != 0) {
        link->lastError = code;
        return -1;
    }
    return static_cast<int>(sent);
}

long LinkControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int LinkCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

struct MethodFree {
    void operator()(BIO_METHOD* m) const { BIO_meth_free(m); }
};

BIO_METHOD* LinkMethod() {
    static const std::unique_ptr<BIO_METHOD, MethodFree> method([] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "NTS-KE socket");
        if (m != nullptr) {
            BIO_meth_set_read(m, LinkRead);
            BIO_meth_set_write(m, LinkWrite);
            BIO_meth_set_ctrl(m, LinkControl);
            BIO_meth_set_create(m, LinkCreate);
        }
        return m;
    }());
    return method.get();
}

// The address inside the host text when it is an IP address ("192.0.2.1", "::1",
// "[::1]"), else an empty text: the host is a name.
std::string LiteralAddress(const std::string& host) {
    if (net::ParseDottedIPv4(host)) return host;
    std::string bare = host;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    net::sock::IpAddress address;
    if (net::sock::ParseNumericIPv6(bare, address)) return bare;
    return {};
}

[[noreturn]] void RaiseCertificate(long result, const std::string& host) {
    using Reason = ENtsCertificate::Reason;
    switch (result) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
            throw ENtsCertificate(Reason::UnknownIssuer, "The certificate of " + host +
                                                             " is not issued by an authority this computer trusts.");
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            throw ENtsCertificate(Reason::NameMismatch,
                                  "The certificate of " + host + " is made out to another name, not " + host + ".");
        case X509_V_ERR_CERT_NOT_YET_VALID:
            throw ENtsCertificate(Reason::NotYetValid,
                                  "The certificate of " + host +
                                      " is not valid yet by this computer's clock; a clock that is badly wrong "
                                      "shows this way.");
        case X509_V_ERR_CERT_HAS_EXPIRED:
            throw ENtsCertificate(Reason::Expired, "The certificate of " + host +
                                                       " has expired by this computer's clock; a clock that is "
                                                       "badly wrong shows this way.");
        default:
            throw ENtsCertificate(Reason::Other, "The certificate of " + host +
                                                     " is refused: " + X509_verify_cert_error_string(result) + ".");
    }
}

// Whether a failed check of the certificate says more of this process than of the
// certificate. OpenSSL reports a failed allocation during the check as OUT_OF_MEM, as an
// internal failure without a reason (UNSPECIFIED), or, when a key of a known kind could not
// be decoded, as a key too weak: that one is told apart by looking at the key again.
bool CheckFailedForWantOfMemory(SSL* ssl, long verified) {
    if (verified == X509_V_ERR_OUT_OF_MEM || verified == X509_V_ERR_UNSPECIFIED) return true;
    // The chain as the server sent it: its certificate is kept as the peer's only once it passed.
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
    X509* peer = chain != nullptr && sk_X509_num(chain) > 0 ? sk_X509_value(chain, 0) : nullptr;
    if (verified != X509_V_ERR_EE_KEY_TOO_SMALL || peer == nullptr) return false;
    constexpr int kBitsAtLevel[] = {0, 80, 112, 128, 192, 256};
    const int level = std::clamp(SSL_get_security_level(ssl), 0, 5);
    EVP_PKEY* key = X509_get0_pubkey(peer);
    ASN1_OBJECT* algorithm = nullptr;
    X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(peer));
    const bool knownKind = algorithm != nullptr && EVP_PKEY_asn1_find(nullptr, OBJ_obj2nid(algorithm)) != nullptr;
    ERR_clear_error();
    if (key == nullptr) return knownKind;
    return EVP_PKEY_get_security_bits(key) >= kBitsAtLevel[level];
}

// Drives one TLS call on the non-blocking socket: each time OpenSSL wants to read or
// write, waits up to the read bound or what is left of the deadline, whichever is less.
// Returns the call's positive result; raises for anything else, with what the step was.
template <typename Call>
int Drive(SSL* ssl, const SocketLink& link, std::int32_t timeoutMs, const SessionDeadline& deadline, const char* step,
          const std::string& host, Call call) {
    for (;;) {
        // Checked before each call too: a server that trickles its bytes never lets a wait run out.
        if (deadline.Passed()) deadline.Raise();
        ERR_clear_error();
        const int r = call();
        if (r > 0) return r;
        const int error = SSL_get_error(ssl, r);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            const std::int32_t waitMs = deadline.Bound(timeoutMs);
            bool ready = false;
            const std::int32_t code = error == SSL_ERROR_WANT_READ ? link.stream->WaitReadable(waitMs, ready)
                                                                   : link.stream->WaitWritable(waitMs, ready);
            if (code != 0) net::RaiseSocketError(code);
            if (!ready) {
                if (waitMs != timeoutMs || deadline.Passed()) deadline.Raise();
                Refuse(std::string("no answer from ") + host + " within " + std::to_string(timeoutMs) + " ms (" + step +
                       ")");
            }
            continue;
        }
        if (error == SSL_ERROR_ZERO_RETURN) return 0;  // the peer closed its side cleanly
        const long verified = SSL_get_verify_result(ssl);
        if (CheckFailedForWantOfMemory(ssl, verified)) throw std::bad_alloc();
        const bool queued = ERR_peek_error() != 0;
        // Taken before anything is said of the server: an allocation that failed on the way
        // is no fault of its (TakeOpenSslError raises std::bad_alloc then).
        const std::string text = TakeOpenSslError("unknown TLS failure");
        // A reset, or a write after the server shut its side, is the server closing the
        // connection as much as a clean end is; which of them comes first is a race.
        const bool closed = link.lastError == net::wsa::WSAECONNRESET || link.lastError == net::wsa::WSAESHUTDOWN ||
                            link.lastError == net::wsa::WSAECONNABORTED;
        if (error == SSL_ERROR_SYSCALL && link.lastError != 0 && !closed) net::RaiseSocketError(link.lastError);
        if (error == SSL_ERROR_SYSCALL && (!queued || closed)) {
            Refuse(std::string("the server ") + host + " closed the connection (" + step + ")");
        }
        if (MemoryIsShort()) throw std::bad_alloc();
        if (error == SSL_ERROR_SSL && verified != X509_V_OK) RaiseCertificate(verified, host);
        Refuse(std::string(step) + " with " + host + " failed: " + text);
    }
}

Bytes ExportKey(SSL* ssl, std::uint8_t direction) {
    // Context: the next protocol (NTPv4, 0), the AEAD algorithm (15), the direction.
    const unsigned char context[] = {0, 0, static_cast<unsigned char>(kAeadAesSivCmac256 >> 8),
                                     static_cast<unsigned char>(kAeadAesSivCmac256), direction};
    Bytes key(kAeadKeySize);
    if (SSL_export_keying_material(ssl, key.data(), key.size(), kExporterLabel, std::strlen(kExporterLabel), context,
                                   sizeof context, 1) != 1) {
        Refuse("the keys cannot be exported from the TLS session: " + TakeOpenSslError("unknown failure"));
    }
    return key;
}

// A TLS object that OpenSSL could not make. Once OpenSSL has started, these are made of
// memory alone, and a failure is a want of it, whatever OpenSSL queued ("library has no
// ciphers" when the list of ciphers could not be built).
[[noreturn]] void RaiseNotMade() {
    ERR_clear_error();
    throw std::bad_alloc();
}

}  // namespace

bool StartTls() { return OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1; }

KeOutcome RunKeyExchange(const KeSettings& settings) {
    if (settings.host.empty()) throw net::EIdHostRequired("");
    if (settings.port == 0) throw net::EIdPortRequired("");
    const std::string& host = settings.host;
    const std::int32_t timeoutMs = settings.timeoutMs;

    // The context first: a CA file that cannot be had fails the query before any connection.
    ERR_clear_error();
    if (!StartTls()) Refuse("OpenSSL could not start: " + TakeOpenSslError("unknown failure"));
    std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context) RaiseNotMade();
    SSL_CTX_set_min_proto_version(context.get(), TLS1_3_VERSION);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_alpn_protos(context.get(), kAlpn, sizeof kAlpn) != 0) RaiseNotMade();
    if (settings.caFile.empty()) {
        UseSystemTrustStore(context.get());
    } else {
        UseTrustFile(context.get(), settings.caFile);
    }

    const SessionDeadline deadline(settings.deadlineMs > 0 ? settings.deadlineMs : kKeyExchangeDeadlineMs,
                                   EndpointOf(host, settings.port));
    net::TcpStream stream;
    try {
        stream.Connect(host, settings.port, deadline.Bound(settings.connectTimeoutMs));
    } catch (const net::EIdSocketError& e) {
        // The connect ran out of time because the whole exchange's did.
        if (e.LastError() == net::wsa::WSAETIMEDOUT && deadline.Passed()) deadline.Raise();
        throw;
    }
    // OpenSSL reads and writes without blocking; the waits are ours, each bounded.
    if (const std::int32_t code = stream.SetBlocking(false)) net::RaiseSocketError(code);
    DisableNagle(stream.Handle());

    std::unique_ptr<SSL, SslFree> ssl(SSL_new(context.get()));
    if (!ssl) RaiseNotMade();
    SocketLink link{&stream, 0};
    BIO* bio = LinkMethod() != nullptr ? BIO_new(LinkMethod()) : nullptr;
    if (bio == nullptr) RaiseNotMade();
    BIO_set_data(bio, &link);
    SSL_set_bio(ssl.get(), bio, bio);  // the session owns it now
    const std::string address = LiteralAddress(host);
    if (!address.empty()) {
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), address.c_str()) != 1) {
            Refuse("the address " + address + " cannot be checked");
        }
    } else {
        SSL_set_hostflags(ssl.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(ssl.get(), host.c_str()) != 1 || SSL_set_tlsext_host_name(ssl.get(), host.c_str()) != 1) {
            Refuse("the name " + host + " cannot be checked");
        }
    }

    if (Drive(ssl.get(), link, timeoutMs, deadline, "TLS handshake", host, [&] { return SSL_connect(ssl.get()); }) <=
        0) {
        Refuse("the server " + host + " closed the connection during the TLS handshake");
    }
    const unsigned char* chosen = nullptr;
    unsigned int chosenLength = 0;
    SSL_get0_alpn_selected(ssl.get(), &chosen, &chosenLength);
    if (chosenLength != sizeof kAlpn - 1 || std::memcmp(chosen, kAlpn + 1, chosenLength) != 0) {
        Refuse("the server " + host + " did not agree to the NTS key exchange protocol (ALPN ntske/1)");
    }

    const Bytes request = EncodeKeRequest();
    std::size_t written = 0;
    while (written < request.size()) {
        const int n = Drive(ssl.get(), link, timeoutMs, deadline, "sending the request", host, [&] {
            return SSL_write(ssl.get(), request.data() + written, static_cast<int>(request.size() - written));
        });
        if (n <= 0) Refuse("the server " + host + " closed the connection before our request was sent");
        written += static_cast<std::size_t>(n);
    }

    Bytes reply;
    std::uint8_t buffer[4096];
    std::optional<std::size_t> length;
    while (!(length = KeReplyLength(reply))) {
        const int n = Drive(ssl.get(), link, timeoutMs, deadline, "reading the reply", host,
                            [&] { return SSL_read(ssl.get(), buffer, sizeof buffer); });
        if (n <= 0) Refuse("the server " + host + " closed the connection before the end of its reply");
        reply.insert(reply.end(), buffer, buffer + n);
    }
    const KeReply records = ParseKeReply(ByteView(reply).first(*length));

    KeOutcome outcome;
    outcome.c2sKey = ExportKey(ssl.get(), 0);
    outcome.s2cKey = ExportKey(ssl.get(), 1);
    outcome.cookies = records.cookies;
    outcome.ntpHost = records.server.value_or(host);
    outcome.ntpPort = records.port.value_or(sntp::kNtpPort);

    // A clean close: our close_notify, without waiting for the server's.
    ERR_clear_error();
    SSL_shutdown(ssl.get());
    ERR_clear_error();
    stream.Close();
    return outcome;
}

}  // namespace nts
