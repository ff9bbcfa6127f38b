// The NTS test certificates on Windows: made beforehand on the host side (nts-certs.sh, by
// scripts/test-windows.sh) and named by SARNOVIK_NTS_CERT_DIR.
#include <cstdlib>
#include <stdexcept>

#include "tests/support/NtsTestServers.h"

namespace ntstest {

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

}  // namespace ntstest
