// Windows has no network namespace to make from inside a test. The look-up runs here only
// when the whole test run was started inside one (scripts/test-windows.sh says so) and
// the system shows no network but the loopback; otherwise the test is skipped.
#include "tests/support/NetworkIsolation.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace nettest {
namespace {

bool StartedIsolated() {
    const char* flag = std::getenv("SARNOVIK_TEST_NETWORK_ISOLATED");
    return flag != nullptr && std::strcmp(flag, "1") == 0;
}

// True when every adapter that is up is a loopback one.
bool OnlyLoopbackIsUp() {
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer(size);
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int tries = 0; tries < 3 && rc == ERROR_BUFFER_OVERFLOW; ++tries) {
        buffer.resize(size);
        rc = ::GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_DNS_SERVER, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (rc == ERROR_NO_DATA) return true;
    if (rc != NO_ERROR) return false;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr; a = a->Next) {
        if (a->OperStatus == IfOperStatusUp && a->IfType != IF_TYPE_SOFTWARE_LOOPBACK) return false;
    }
    return true;
}

}  // namespace

int RunWithoutNetwork(const std::function<int()>& body) {
    if (!StartedIsolated() || !OnlyLoopbackIsUp()) return kIsolationUnavailable;
    return body();
}

// Windows reads its hosts file from the system folder, which a test must not change.
int RunWithoutNetwork(const std::function<int()>&, const std::string&) { return kIsolationUnavailable; }

}  // namespace nettest
