/*
 * Runs an NTS-KE server on a thread of its own, one connection at a time. Serve waits for a client
 * or the wake signal and hands each connection to Handle, which plays the next script: TLS
 * handshake over a BIO made of the loopback socket calls, request, stored keys, reply. The
 * counters, keys and request pass to the test's thread under mutex_. The record builders let a
 * test compose the reply's bytes.
 */
#include "tests/support/ScriptedNtsKeServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "tests/support/NtsTestServers.h"

namespace ntstest {
namespace lo = timeserver::lo;
namespace {

constexpr int kWaitSliceMs = 100;
constexpr unsigned char kAlpn[] = {'n', 't', 's', 'k', 'e', '/', '1'};
constexpr char kExporterLabel[] = "EXPORTER-network-time-security";

// OpenSSL talks to the connection through the fixture's own socket calls, which never raise
// SIGPIPE when the client has gone.
struct Link {
    lo::Socket connection;
    int trickleMs;
    lo::Socket wake;  // readable once the server stops
};

// A closed peer gives 0 and an error -1. With the retry flags cleared, OpenSSL takes either as
// final and does not ask again.
int LinkRead(BIO* bio, char* data, int size) {
    const auto* link = static_cast<const Link*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const long n = lo::Receive(link->connection, reinterpret_cast<std::uint8_t*>(data), static_cast<std::size_t>(size));
    return n < 0 ? -1 : static_cast<int>(n);
}

int LinkWrite(BIO* bio, const char* data, int size) {
    const auto* link = static_cast<const Link*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (link->trickleMs <= 0) {
        lo::SendAll(link->connection, std::vector<std::uint8_t>(data, data + size));
        return size;
    }
    // The wait is also the pause between bytes: 0 means that the time ran out undisturbed, so the
    // next byte goes. With trickleMs 20, 100 bytes take about 2 s.
    for (int i = 0; i < size; ++i) {
        lo::SendAll(link->connection, {static_cast<std::uint8_t>(data[i])});
        // The client closed (or spoke), or the server stops: no more bytes.
        if (lo::WaitReadable(link->connection, link->wake, link->trickleMs) != 0) return -1;
    }
    return size;
}

// OpenSSL flushes during the handshake and gives up if that fails, so flush must report success
// although nothing is buffered here.
long LinkControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

// A BIO not marked as initialised refuses reads and writes. Its Link is attached later, in Handle.
int LinkCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

struct MethodFree {
    void operator()(BIO_METHOD* m) const { BIO_meth_free(m); }
};

BIO_METHOD* LinkMethod() {
    static const std::unique_ptr<BIO_METHOD, MethodFree> method([] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "test NTS-KE socket");
        BIO_meth_set_read(m, LinkRead);
        BIO_meth_set_write(m, LinkWrite);
        BIO_meth_set_ctrl(m, LinkControl);
        BIO_meth_set_create(m, LinkCreate);
        return m;
    }());
    return method.get();
}

int SelectAlpn(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
               unsigned int inLength, void* agree) {
    // NOACK lets the handshake go on with no protocol agreed, whereas the fatal alert below ends
    // it when the client's list lacks ours.
    if (*static_cast<bool*>(agree) == false) return SSL_TLSEXT_ERR_NOACK;
    for (unsigned int at = 0; at < inLength;) {
        const unsigned int length = in[at];
        // Each entry is a length byte and then the name: ntske/1 is a 7 and seven characters, so
        // at moves on by 8.
        if (at + 1 + length > inLength) break;
        if (length == sizeof kAlpn && std::memcmp(in + at + 1, kAlpn, length) == 0) {
            *out = in + at + 1;
            *outLength = static_cast<unsigned char>(length);
            return SSL_TLSEXT_ERR_OK;
        }
        at += 1 + length;
    }
    return SSL_TLSEXT_ERR_ALERT_FATAL;
}

// Whether the bytes hold complete records up to an End of Message.
bool HasEndOfMessage(const KeBytes& bytes) {
    std::size_t at = 0;
    while (bytes.size() - at >= 4) {
        // The mask drops the critical bit, so the bytes 80 00 00 00 read as type 0 with an empty
        // body, the End of Message.
        const unsigned type = ((bytes[at] << 8) | bytes[at + 1]) & 0x7FFF;
        const std::size_t length = (bytes[at + 2] << 8) | bytes[at + 3];
        // A record still arriving means that more must be read. This check also keeps at within
        // the size, so the subtractions cannot wrap.
        if (bytes.size() - at - 4 < length) return false;
        at += 4 + length;
        if (type == 0) return true;
    }
    return false;
}

KeBytes Export(SSL* ssl, std::uint8_t direction) {
    // The context names protocol 0 and AEAD 15, then the direction: 0 for client to server, 1 for
    // server to client. It is fixed, so the keys suit a reply that names the same two, as
    // SoundKeReply's does.
    const unsigned char context[] = {0, 0, 0, 15, direction};
    KeBytes key(32);
    SSL_export_keying_material(ssl, key.data(), key.size(), kExporterLabel, std::strlen(kExporterLabel), context,
                               sizeof context, 1);
    return key;
}

}  // namespace

KeBytes KeRecord(bool critical, std::uint16_t type, const KeBytes& body) {
    // Numbers go high byte first: KeRecord(true, 4, KeNumber(15)) gives 80 04 00 02 00 0F. The
    // length has 16 bits, so a body may hold at most 65535 bytes.
    const std::uint16_t word = static_cast<std::uint16_t>((critical ? 0x8000 : 0) | type);
    KeBytes out = {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word),
                   static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

KeBytes KeNumber(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

KeBytes TestCookie(std::size_t n) {
    KeBytes cookie(64, 0);
    const std::string text = "cookie-" + std::to_string(n);
    std::memcpy(cookie.data(), text.data(), text.size());
    return cookie;
}

KeBytes SoundKeReply(std::size_t cookies, const std::string& ntpServer, std::uint16_t ntpPort) {
    // With the defaults the reply is 560 bytes: two records of 6, eight cookies of 68 and an end
    // of 4.
    KeBytes out = KeRecord(true, 1, KeNumber(0));
    const KeBytes aead = KeRecord(true, 4, KeNumber(15));
    out.insert(out.end(), aead.begin(), aead.end());
    for (std::size_t i = 1; i <= cookies; ++i) {
        const KeBytes record = KeRecord(false, 5, TestCookie(i));
        out.insert(out.end(), record.begin(), record.end());
    }
    if (!ntpServer.empty()) {
        const KeBytes record = KeRecord(true, 6, KeBytes(ntpServer.begin(), ntpServer.end()));
        out.insert(out.end(), record.begin(), record.end());
    }
    if (ntpPort != 0) {
        const KeBytes record = KeRecord(true, 7, KeNumber(ntpPort));
        out.insert(out.end(), record.begin(), record.end());
    }
    const KeBytes end = KeRecord(true, 0, {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

ScriptedNtsKeServer::ScriptedNtsKeServer(const std::string& certificatePem, const std::string& keyPem,
                                         KeScript standing)
    : scripts_(std::move(standing)) {
    context_ = SSL_CTX_new(TLS_server_method());
    if (context_ == nullptr) throw std::runtime_error("no TLS server context");
    SSL_CTX_set_min_proto_version(context_, TLS1_3_VERSION);
    if (SSL_CTX_use_certificate_chain_file(context_, certificatePem.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, keyPem.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context_);
        throw std::runtime_error("the test server cannot load " + certificatePem + " and " + keyPem);
    }
    listener_ = lo::BoundLoopback(port_);
    // The destructor does not run when a constructor throws, so the socket and the context are
    // released here.
    try {
        lo::Listen(listener_);
    } catch (...) {
        lo::Close(listener_);
        SSL_CTX_free(context_);
        throw;
    }
    thread_ = std::thread([this] { Serve(); });
}

ScriptedNtsKeServer::~ScriptedNtsKeServer() {
    // The flag and the signal bring Serve back, even from a trickled write. The join must come
    // before the listener and the context go, as the thread uses both.
    stopping_ = true;
    wake_.Signal();
    thread_.join();
    lo::Close(listener_);
    SSL_CTX_free(context_);
}

void ScriptedNtsKeServer::Push(KeScript once) { scripts_.Push(std::move(once)); }

std::size_t ScriptedNtsKeServer::Accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

std::size_t ScriptedNtsKeServer::Handshakes() const {
    std::lock_guard lock(mutex_);
    return handshakes_;
}

// Both keys come from the same session, because Handle replaces them under one lock. They are
// empty before the first handshake.
KeSessionKeys ScriptedNtsKeServer::LastKeys() const {
    std::lock_guard lock(mutex_);
    return lastKeys_;
}

KeBytes ScriptedNtsKeServer::LastRequest() const {
    std::lock_guard lock(mutex_);
    return lastRequest_;
}

void ScriptedNtsKeServer::Serve() {
    for (;;) {
        const int ready = lo::WaitReadable(listener_, wake_.ReadEnd(), kWaitSliceMs);
        // Bit 2 is the wake end and wins over a waiting client: 3 ends the thread without
        // accepting.
        if (ready < 0 || (ready & 2) || stopping_) return;
        if ((ready & 1) == 0) continue;
        const lo::Socket connection = lo::Accept(listener_);
        if (connection == lo::kNoSocket) continue;
        {
            // The lock ends before Handle, which takes the same non-recursive mutex. A connection
            // counts here even if its handshake then fails.
            std::lock_guard lock(mutex_);
            ++accepted_;
        }
        Handle(connection);
        lo::Close(connection);
    }
}

void ScriptedNtsKeServer::Handle(lo::Socket connection) {
    // Taken before the handshake, so a client that fails there still uses up a queued script.
    KeScript script = scripts_.Next();
    SSL* ssl = SSL_new(context_);
    Link link{connection, script.trickleMs, wake_.ReadEnd()};
    BIO* bio = BIO_new(LinkMethod());
    BIO_set_data(bio, &link);
    // The SSL object now owns the BIO, and SSL_free releases it. The socket stays with Serve,
    // which closes it.
    SSL_set_bio(ssl, bio, bio);
    // The callback belongs to the shared context but points at this call's script. That works
    // because connections are handled one after another, and it must be set again for each.
    SSL_CTX_set_alpn_select_cb(context_, SelectAlpn, &script.agreeAlpn);
    if (SSL_accept(ssl) == 1) {
        KeBytes request;
        unsigned char buffer[1024];
        while (!HasEndOfMessage(request)) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) break;
            request.insert(request.end(), buffer, buffer + n);
        }
        {
            std::lock_guard lock(mutex_);
            ++handshakes_;
            // Stored before the reply goes out, so a client that has its reply can count on
            // LastKeys being those of its session.
            lastKeys_ = KeSessionKeys{Export(ssl, 0), Export(ssl, 1)};
            lastRequest_ = request;
        }
        // The read loop also ends when the client closes or fails early, and such a partial
        // request is kept but gets no reply.
        if (HasEndOfMessage(request) && !script.closeWithoutReply && !script.reply.empty()) {
            SSL_write(ssl, script.reply.data(), static_cast<int>(script.reply.size()));
        }
        SSL_shutdown(ssl);
    }
    ERR_clear_error();
    SSL_free(ssl);
}

std::unique_ptr<ScriptedNtsKeServer> StartKeServer(KeScript standing, std::string& why) {
    // Missing certificates and a failed server start both arrive as exceptions, and why is written
    // only then.
    try {
        return std::make_unique<ScriptedNtsKeServer>(CertificatePem("server"), CertificateKey("server"),
                                                     std::move(standing));
    } catch (const std::exception& e) {
        why = e.what();
        return nullptr;
    }
}

}  // namespace ntstest
