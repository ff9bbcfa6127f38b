// Windows has no descriptor table to list; this process's handles to file objects stand
// for it (sockets, files and pipes are file objects). Events and threads that the system
// makes for its own waits are left out, as they are no descriptors on POSIX either.
//
// Each handle value is asked for its object type. Handle values are multiples of 4,
// handed out lowest free first, so a ceiling far above what a test holds sees them all.
// Not taken from the system-wide handle table: under wine, reading that table while other
// processes start and end now and then kills the reading thread, and the test hangs.
// Nor from GetProcessHandleCount, which always says 0 under wine.
#include "tests/support/OpenFds.h"

#include <windows.h>
#include <winternl.h>

#include <string_view>

namespace timeserver {
namespace {

constexpr ULONG_PTR kHighestHandle = 4 * 2048;
constexpr int kObjectTypeInformation = 2;

using QueryObjectFn = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);

// False for a value that is no handle of ours, and for every other kind of object.
bool IsFileObject(QueryObjectFn queryObject, HANDLE handle) {
    alignas(8) unsigned char buffer[1024];
    ULONG needed = 0;
    if (queryObject(handle, kObjectTypeInformation, buffer, sizeof buffer, &needed) != 0) return false;
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer);  // the type's name first
    const std::wstring_view type(name->Buffer, name->Length / sizeof(wchar_t));
    return type == L"File";
}

}  // namespace

std::size_t OpenFdCount() {
    static const auto queryObject = reinterpret_cast<QueryObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    if (queryObject == nullptr) return 0;
    std::size_t count = 0;
    for (ULONG_PTR value = 4; value <= kHighestHandle; value += 4) {
        if (IsFileObject(queryObject, reinterpret_cast<HANDLE>(value))) ++count;
    }
    return count;
}

}  // namespace timeserver
