// Whether the Windows Time service keeps the clock in step: its start type from the service
// manager and its Type from the registry, both only read.
#include "core/system/clock/AutomaticSyncWindows.h"

#include <windows.h>

#include <cwctype>
#include <vector>

namespace clocksvc {
namespace {

// The last test makes both strings end at the same place, so a prefix is no match: "NT" against
// "NTP" stops at i = 2, where b still holds 'P'.
bool SameNoCase(const std::wstring& a, const wchar_t* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != L'\0'; ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return i == a.size() && b[i] == L'\0';
}

// The service's start type through the service manager; false when it cannot be read.
bool ReadStartType(W32TimeSettings& settings) {
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager == nullptr) return false;
    bool read = false;
    SC_HANDLE service = ::OpenServiceW(manager, L"W32Time", SERVICE_QUERY_CONFIG);
    if (service != nullptr) {
        // Noted as soon as the service opens, so a configuration that then cannot be read still
        // counts as a service found.
        settings.serviceFound = true;
        // The first call passes no buffer and is expected to fail; it only reports the size, which
        // covers the strings stored behind the structure. If it reports 0, the second call is
        // skipped.
        DWORD needed = 0;
        ::QueryServiceConfigW(service, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        if (needed > 0 && ::QueryServiceConfigW(service, config, needed, &needed)) {
            settings.disabled = config->dwStartType == SERVICE_DISABLED;
            read = true;
        }
        ::CloseServiceHandle(service);
    }
    ::CloseServiceHandle(manager);
    return read;
}

// Leaves the settings untouched when the value is missing, is not a string, or does not fit in 64
// characters with its terminator.
void ReadType(W32TimeSettings& settings) {
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    const LSTATUS status =
        ::RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters", L"Type",
                       RRF_RT_REG_SZ, nullptr, value, &size);
    if (status != ERROR_SUCCESS) return;
    settings.typeRead = true;
    settings.type = value;
}

}  // namespace

// The order matters: a disabled service is Off whatever its Type says, so disabled with "NTP"
// gives Off. A Type outside the known names gives Unknown rather than a guess.
AutomaticSync AutomaticSyncOf(const W32TimeSettings& s) {
    if (!s.serviceFound) return AutomaticSync::Unknown;
    if (s.disabled) return AutomaticSync::Off;
    if (!s.typeRead) return AutomaticSync::Unknown;
    if (SameNoCase(s.type, L"NoSync")) return AutomaticSync::Off;
    for (const wchar_t* source : {L"NTP", L"NT5DS", L"AllSync"}) {
        if (SameNoCase(s.type, source)) return AutomaticSync::On;
    }
    return AutomaticSync::Unknown;
}

AutomaticSync QueryAutomaticSync() {
    W32TimeSettings settings;
    if (ReadStartType(settings)) ReadType(settings);
    return AutomaticSyncOf(settings);
}

}  // namespace clocksvc
