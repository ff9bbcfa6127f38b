#pragma once
// The system's trusted certificate authorities for a TLS client context, one
// implementation per system (trust_store_posix.cpp, trust_store_windows.cpp).

typedef struct ssl_ctx_st SSL_CTX;

namespace nts {

// Adds the system's trust anchors to the context's store; false when none could be had.
bool UseSystemTrustStore(SSL_CTX* context);

}  // namespace nts
