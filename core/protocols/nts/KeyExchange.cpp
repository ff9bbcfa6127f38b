#include "core/protocols/nts/KeyExchange.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>

#include "core/protocols/nts/KeRecords.h"
#include "core/protocols/nts/NoDelay.h"
#include "core/protocols/nts/NtsErrors.h"
#include "core/protocols/nts/TrustStore.h"
#include "core/base/net/HostAddress.h"
#include "core/base/net/IdException.h"
#include "core/base/net/SocketApi.h"
#include "core/base/net/SocketError.h"
#include "core/base/net/TcpStream.h"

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

// The text of OpenSSL's oldest queued error, or what failed when none is queued.
std::string OpenSslError(const char* fallback) {
    const unsigned long e = ERR_peek_error();
    if (e == 0) return fallback;
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    return text;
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

// Drives one TLS call on the non-blocking socket: each time OpenSSL wants to read or
// write, waits up to the read bound. Returns the call's positive result; raises for
// anything else, with what the step was.
template <typename Call>
int Drive(SSL* ssl, const SocketLink& link, std::int32_t timeoutMs, const char* step, const std::string& host,
          Call call) {
    for (;;) {
        ERR_clear_error();
        const int r = call();
        if (r > 0) return r;
        const int error = SSL_get_error(ssl, r);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            bool ready = false;
            const std::int32_t code = error == SSL_ERROR_WANT_READ ? link.stream->WaitReadable(timeoutMs, ready)
                                                                   : link.stream->WaitWritable(timeoutMs, ready);
            if (code != 0) net::RaiseSocketError(code);
            if (!ready) {
                Refuse(std::string("no answer from ") + host + " within " + std::to_string(timeoutMs) + " ms (" + step +
                       ")");
            }
            continue;
        }
        if (error == SSL_ERROR_ZERO_RETURN) return 0;  // the peer closed its side cleanly
        if (error == SSL_ERROR_SSL && SSL_get_verify_result(ssl) != X509_V_OK) {
            RaiseCertificate(SSL_get_verify_result(ssl), host);
        }
        if (error == SSL_ERROR_SYSCALL && link.lastError != 0) net::RaiseSocketError(link.lastError);
        if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
            Refuse(std::string("the server ") + host + " closed the connection (" + step + ")");
        }
        Refuse(std::string(step) + " with " + host + " failed: " + OpenSslError("unknown TLS failure"));
    }
}

Bytes ExportKey(SSL* ssl, std::uint8_t direction) {
    // Context: the next protocol (NTPv4, 0), the AEAD algorithm (15), the direction.
    const unsigned char context[] = {0, 0, static_cast<unsigned char>(kAeadAesSivCmac256 >> 8),
                                     static_cast<unsigned char>(kAeadAesSivCmac256), direction};
    Bytes key(kAeadKeySize);
    if (SSL_export_keying_material(ssl, key.data(), key.size(), kExporterLabel, std::strlen(kExporterLabel), context,
                                   sizeof context, 1) != 1) {
        Refuse("the keys cannot be exported from the TLS session: " + OpenSslError("unknown failure"));
    }
    return key;
}

}  // namespace

KeOutcome RunKeyExchange(const KeSettings& settings) {
    if (settings.host.empty()) throw net::EIdHostRequired("");
    if (settings.port == 0) throw net::EIdPortRequired("");
    net::TcpStream stream;
    stream.Connect(settings.host, settings.port, settings.connectTimeoutMs);
    // OpenSSL reads and writes without blocking; the waits are ours, each bounded.
    if (const std::int32_t code = stream.SetBlocking(false)) net::RaiseSocketError(code);
    DisableNagle(stream.Handle());
    const std::string& host = settings.host;
    const std::int32_t timeoutMs = settings.timeoutMs;

    std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context) Refuse("no TLS context: " + OpenSslError("unknown failure"));
    SSL_CTX_set_min_proto_version(context.get(), TLS1_3_VERSION);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_alpn_protos(context.get(), kAlpn, sizeof kAlpn) != 0) Refuse("ALPN cannot be set");
    if (settings.caFile.empty()) {
        UseSystemTrustStore(context.get());
    } else if (SSL_CTX_load_verify_locations(context.get(), settings.caFile.c_str(), nullptr) != 1) {
        Refuse("the certificate authorities in " + settings.caFile + " cannot be read");
    }

    std::unique_ptr<SSL, SslFree> ssl(SSL_new(context.get()));
    if (!ssl) Refuse("no TLS session: " + OpenSslError("unknown failure"));
    SocketLink link{&stream, 0};
    BIO* bio = LinkMethod() != nullptr ? BIO_new(LinkMethod()) : nullptr;
    if (bio == nullptr) Refuse("the socket cannot carry TLS: " + OpenSslError("no BIO"));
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

    if (Drive(ssl.get(), link, timeoutMs, "TLS handshake", host, [&] { return SSL_connect(ssl.get()); }) <= 0) {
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
        const int n = Drive(ssl.get(), link, timeoutMs, "sending the request", host, [&] {
            return SSL_write(ssl.get(), request.data() + written, static_cast<int>(request.size() - written));
        });
        if (n <= 0) Refuse("the server " + host + " closed the connection before our request was sent");
        written += static_cast<std::size_t>(n);
    }

    Bytes reply;
    std::uint8_t buffer[4096];
    std::optional<std::size_t> length;
    while (!(length = KeReplyLength(reply))) {
        const int n = Drive(ssl.get(), link, timeoutMs, "reading the reply", host,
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
