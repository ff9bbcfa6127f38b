// Windows has no descriptor table to list; this process's handles to file objects stand
// for it (sockets, files and pipes are file objects). Events and threads that the system
// makes for its own waits are left out, as they are no descriptors on POSIX either.
// Counted from the system's handle table: wine's GetProcessHandleCount always says 0.
#include "tests/support/OpenFds.h"

#include <windows.h>
#include <winternl.h>

#include <string_view>
#include <vector>

namespace timeserver {
namespace {

constexpr int kSystemExtendedHandleInformation = 64;

struct HandleEntry {
    PVOID object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG attributes;
    ULONG reserved;
};

struct HandleTable {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HandleEntry entries[1];
};

using QueryFn = LONG(WINAPI*)(int, PVOID, ULONG, PULONG);
using QueryObjectFn = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);

constexpr int kObjectTypeInformation = 2;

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
    const auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    const auto queryObject = reinterpret_cast<QueryObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    if (query != nullptr && queryObject != nullptr) {
        std::vector<unsigned char> buffer(1 << 16);
        for (int tries = 0; tries < 8; ++tries) {
            ULONG needed = 0;
            const LONG status = query(kSystemExtendedHandleInformation, buffer.data(),
                                      static_cast<ULONG>(buffer.size()), &needed);
            if (status == 0) {
                const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
                const ULONG_PTR self = GetCurrentProcessId();
                std::size_t count = 0;
                for (ULONG_PTR i = 0; i < table->count; ++i) {
                    const HandleEntry& e = table->entries[i];
                    if (e.processId == self && IsFileObject(queryObject, reinterpret_cast<HANDLE>(e.handle))) {
                        ++count;
                    }
                }
                return count;
            }
            if (status != static_cast<LONG>(0xC0000004)) break;  // not STATUS_INFO_LENGTH_MISMATCH
            buffer.resize(needed > buffer.size() ? needed + 4096 : buffer.size() * 2);
        }
    }
    DWORD count = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &count)) return 0;
    return count;
}

}  // namespace timeserver
