#include "tests/support/NtsTestServers.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace ntstest {

std::string CertificatePem(const std::string& name) { return CertificateDir() + "/" + name + ".pem"; }

std::string CertificateKey(const std::string& name) { return CertificateDir() + "/" + name + ".key"; }

NtsServerEndpoints ExternalChronyNtsServer() {
    const char* named = std::getenv("SARNOVIK_NTS_SERVER");
    if (named == nullptr || *named == '\0') {
        throw std::runtime_error(
            "no NTS server: SARNOVIK_NTS_SERVER (\"KE_PORT NTP_PORT CA_FILE\") is not set; scripts/test-windows.sh "
            "starts chronyd (tests/support/nts-chronyd.sh) and sets it");
    }
    std::istringstream in(named);
    NtsServerEndpoints e;
    in >> e.kePort >> e.ntpPort;
    std::getline(in >> std::ws, e.caFile);
    if (!in && e.caFile.empty()) throw std::runtime_error("SARNOVIK_NTS_SERVER is not \"KE_PORT NTP_PORT CA_FILE\"");
    return e;
}

}  // namespace ntstest
