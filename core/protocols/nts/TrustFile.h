#pragma once
// The authorities of a CA file the user names, for a TLS client context.

#include <cstddef>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace nts {

// The longest CA file read: a whole system bundle is a few hundred kilobytes.
constexpr std::size_t kMaxTrustFileBytes = 4 * 1024 * 1024;

// Makes the certificates of the PEM file at path (and any revocation lists in it) the
// context's trust anchors. Each is an anchor in its own right, an intermediate authority
// too (X509_V_FLAG_PARTIAL_CHAIN, as chronyd takes its ntstrustedcerts): the file is the
// user's statement of whom to trust. The file must be a regular file (rtl::ReadRegularFile:
// a FIFO or a folder is refused at once). Raises ENtsTrust (Source::File) naming the file
// when it cannot be read or holds no certificate; std::bad_alloc when OpenSSL has no memory.
// The file's certificates are decoded once while its text stays the same: the key
// exchanges after it, at once or later, share them.
void UseTrustFile(SSL_CTX* context, const std::string& path);

// Decodes the file now, on the calling thread, for the key exchanges to come (a program that
// runs many at once calls it first). What is wrong with the file is left for them to say.
void PrepareTrustFile(const std::string& path);

}  // namespace nts
