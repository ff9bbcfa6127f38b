// The system's trust anchors on POSIX systems: OpenSSL's default folder and bundle
// (on Debian /etc/ssl/certs, kept by ca-certificates).
#include <openssl/ssl.h>

#include "core/protocols/nts/TrustStore.h"

namespace nts {

bool UseSystemTrustStore(SSL_CTX* context) { return SSL_CTX_set_default_verify_paths(context) == 1; }

}  // namespace nts
