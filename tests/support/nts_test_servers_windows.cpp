// The NTS test certificates on Windows: made beforehand on the host side (nts-certs.sh, by
// scripts/test-windows.sh) and named by SARNOVIK_NTS_CERT_DIR.
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "tests/support/NtsTestServers.h"

namespace ntstest {

// The variable is read on the first call and the result kept. If the lambda throws, the static
// stays uninitialised and the next call runs it again.
const std::string& CertificateDir() {
    static const std::string dir = [] {
        const char* given = std::getenv("SARNOVIK_NTS_CERT_DIR");
        if (given == nullptr || *given == '\0') {
            throw std::runtime_error(
                "no NTS test certificates: SARNOVIK_NTS_CERT_DIR is not set (scripts/test-windows.sh makes them with "
                "tests/support/nts-certs.sh)");
        }
        return std::string(given);
    }();
    return dir;
}

// Starts nothing: it takes the ports and the CA file of a server already running from one
// environment variable.
ChronyNtsServer::ChronyNtsServer(const std::string& offset) {
    const char* named = std::getenv("SARNOVIK_NTS_SERVER");
    if (named == nullptr || *named == '\0') {
        throw std::runtime_error(
            "no NTS server: SARNOVIK_NTS_SERVER (\"KE_PORT NTP_PORT CA_FILE\") is not set; scripts/test-windows.sh "
            "starts chronyd on the host side (tests/support/nts-chronyd.sh) and sets it");
    }
    // The running server's offset cannot be changed from here, so a test that wants another one
    // fails at once instead of measuring against the wrong time.
    if (offset != "+2.5s") throw std::runtime_error("the host side's chronyd runs with the offset +2.5s only");
    std::istringstream in(named);
    in >> endpoints_.kePort >> endpoints_.ntpPort;
    // Takes the rest of the line, so a path with spaces stays whole: "4460 1123 C:\\my
    // certs\\ca.pem" gives two numbers and the full path.
    std::getline(in >> std::ws, endpoints_.caFile);
    // A number that cannot be parsed is stored as 0, so malformed text ends up here as well as a
    // real zero.
    if (endpoints_.kePort == 0 || endpoints_.ntpPort == 0 || endpoints_.caFile.empty()) {
        throw std::runtime_error("SARNOVIK_NTS_SERVER is not \"KE_PORT NTP_PORT CA_FILE\": " + std::string(named));
    }
}

ChronyNtsServer::~ChronyNtsServer() = default;

std::string ChronyNtsServer::Log() const { return "(the host side's chronyd logs to its own folder)"; }

// The server belongs to the host side, so there is no child process for Start() or Stop() to
// manage.
bool ChronyNtsServer::Start(const std::string&, std::string&) { return true; }

void ChronyNtsServer::Stop() {}

}  // namespace ntstest
