#include "core/protocols/nts/TrustFile.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "core/base/rtl/RegularFile.h"
#include "core/protocols/nts/NtsErrors.h"
#include "core/protocols/nts/OpenSslErrors.h"

namespace nts {
namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct InfoStackFree {
    void operator()(STACK_OF(X509_INFO) * s) const { sk_X509_INFO_pop_free(s, X509_INFO_free); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
using Store = std::unique_ptr<X509_STORE, StoreFree>;

[[noreturn]] void Unusable(const std::string& path, const std::string& why) {
    throw ENtsTrust(ENtsTrust::Source::File,
                    "The certificate authorities in " + path + " cannot be read: " + why + ".");
}

// A store of the certificates (and revocation lists) of a PEM text.
Store StoreOf(const std::string& path, const std::string& pem) {
    ERR_clear_error();
    Store store(X509_STORE_new());
    const std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!store || !bio) throw std::bad_alloc();
    const std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree> items(
        PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
    if (!items) {
        TakeOpenSslError("");
        if (MemoryIsShort()) throw std::bad_alloc();
        Unusable(path, "it is not a PEM file of certificates");
    }
    int certificates = 0;
    for (int i = 0; i < sk_X509_INFO_num(items.get()); ++i) {
        const X509_INFO* item = sk_X509_INFO_value(items.get(), i);
        // What the store does not take is passed over, unless memory ran out.
        if (item->x509 != nullptr) {
            if (X509_STORE_add_cert(store.get(), item->x509) == 1) {
                ++certificates;
            } else {
                TakeOpenSslError("");
            }
        }
        if (item->crl != nullptr && X509_STORE_add_crl(store.get(), item->crl) != 1) TakeOpenSslError("");
    }
    if (certificates == 0) Unusable(path, "it holds no certificate");
    return store;
}

// The store of the last file read, kept for the key exchanges after it while the file's
// text stays the same: many key exchanges at once share one, and a file is decoded once,
// not once for each (decoding is most of what a CA file costs, in time and in memory).
class StoreCache {
public:
    // A store for the file's text: the kept one when the text is the same, else a new one,
    // kept in its place. The caller owns the reference it is given.
    X509_STORE* For(const std::string& path, const std::string& pem) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (kept_ && path == path_ && pem == pem_) {
                X509_STORE_up_ref(kept_.get());
                return kept_.get();
            }
        }
        Store made = StoreOf(path, pem);
        X509_STORE_up_ref(made.get());
        X509_STORE* given = made.get();
        const std::lock_guard<std::mutex> lock(mutex_);
        path_ = path;
        pem_ = pem;
        kept_ = std::move(made);
        return given;
    }

private:
    std::mutex mutex_;
    std::string path_;
    std::string pem_;
    Store kept_;
};

StoreCache& Cache() {
    // OpenSSL started first, so that its own clean-up at exit runs after the kept store is freed.
    [[maybe_unused]] static const bool started = OPENSSL_init_ssl(0, nullptr) == 1;
    static StoreCache cache;
    return cache;
}

std::string ReadTrustFile(const std::string& path) {
    rtl::RegularFileRead file = rtl::ReadRegularFile(path, kMaxTrustFileBytes);
    if (!file.ok) Unusable(path, file.why);
    return std::move(file.content);
}

}  // namespace

void UseTrustFile(SSL_CTX* context, const std::string& path) {
    const std::string pem = ReadTrustFile(path);
    X509_STORE* store = Cache().For(path, pem);
    SSL_CTX_set_cert_store(context, store);  // the context takes the reference
    X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(context), X509_V_FLAG_PARTIAL_CHAIN);
}

void PrepareTrustFile(const std::string& path) {
    try {
        X509_STORE_free(Cache().For(path, ReadTrustFile(path)));
    } catch (const std::exception&) {
        // Said by the key exchange that needs the file.
    }
}

}  // namespace nts
