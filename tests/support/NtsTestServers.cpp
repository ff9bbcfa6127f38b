/*
 * Builds certificate paths under CertificateDir and keeps one lazily started chronyd in function
 * statics.
 */
#include "tests/support/NtsTestServers.h"

#include <memory>
#include <stdexcept>

namespace ntstest {

std::string CertificatePem(const std::string& name) { return CertificateDir() + "/" + name + ".pem"; }

std::string CertificateKey(const std::string& name) { return CertificateDir() + "/" + name + ".key"; }

ChronyNtsServer& SharedChronyNtsServer() {
    static std::unique_ptr<ChronyNtsServer> server;
    static std::string failure;
    // A stored failure text blocks another slow start, so later calls go straight to the throw
    // below.
    if (!server && failure.empty()) {
        try {
            server = std::make_unique<ChronyNtsServer>("+2.5s");
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!server) throw std::runtime_error(failure);
    return *server;
}

}  // namespace ntstest
