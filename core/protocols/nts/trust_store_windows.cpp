// The system's trust anchors on Windows: the certificates of the "ROOT" system store,
// copied into OpenSSL's store (OpenSSL 3.0 does not read Windows' stores itself).
#include <windows.h>
#include <wincrypt.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "core/protocols/nts/TrustStore.h"

namespace nts {

bool UseSystemTrustStore(SSL_CTX* context) {
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    HCERTSTORE system = ::CertOpenSystemStoreW(0, L"ROOT");
    if (system == nullptr) return false;
    int added = 0;
    for (PCCERT_CONTEXT c = ::CertEnumCertificatesInStore(system, nullptr); c != nullptr;
         c = ::CertEnumCertificatesInStore(system, c)) {
        const unsigned char* der = c->pbCertEncoded;
        X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(c->cbCertEncoded));
        if (x509 == nullptr) continue;
        if (X509_STORE_add_cert(store, x509) == 1) ++added;
        X509_free(x509);
    }
    ::CertCloseStore(system, 0);
    return added > 0;
}

}  // namespace nts
