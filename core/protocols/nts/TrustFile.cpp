#include "core/protocols/nts/TrustFile.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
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

[[noreturn]] void Unusable(const std::string& path, const std::string& why) {
    throw ENtsTrust(ENtsTrust::Source::File,
                    "The certificate authorities in " + path + " cannot be read: " + why + ".");
}

}  // namespace

void UseTrustFile(SSL_CTX* context, const std::string& path) {
    const rtl::RegularFileRead file = rtl::ReadRegularFile(path, kMaxTrustFileBytes);
    if (!file.ok) Unusable(path, file.why);
    ERR_clear_error();
    const std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(file.content.data(), static_cast<int>(file.content.size())));
    if (!bio) throw std::bad_alloc();
    const std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree> items(
        PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
    if (!items) {
        TakeOpenSslError("");
        Unusable(path, "it is not a PEM file of certificates");
    }
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    int certificates = 0;
    for (int i = 0; i < sk_X509_INFO_num(items.get()); ++i) {
        const X509_INFO* item = sk_X509_INFO_value(items.get(), i);
        // What the store does not take is passed over, unless memory ran out.
        if (item->x509 != nullptr) {
            if (X509_STORE_add_cert(store, item->x509) == 1) {
                ++certificates;
            } else {
                TakeOpenSslError("");
            }
        }
        if (item->crl != nullptr && X509_STORE_add_crl(store, item->crl) != 1) TakeOpenSslError("");
    }
    if (certificates == 0) Unusable(path, "it holds no certificate");
    X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(context), X509_V_FLAG_PARTIAL_CHAIN);
}

}  // namespace nts
