#include "tests/support/NtsTestServers.h"

namespace ntstest {

std::string CertificatePem(const std::string& name) { return CertificateDir() + "/" + name + ".pem"; }

std::string CertificateKey(const std::string& name) { return CertificateDir() + "/" + name + ".key"; }

}  // namespace ntstest
