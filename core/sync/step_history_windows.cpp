// The boot and the state file on Windows. Windows names no boot the way Linux's boot_id does,
// so the id is "none": the state file is written, but never taken for the same boot, and a
// sync on Windows keeps the bound and the build-day floor alone.
#include "core/sync/StepHistorySystem.h"

#include <windows.h>

#include <string>

#include "core/base/rtl/PrintableText.h"

namespace clocksync::system {
namespace {

// Our strings are UTF-8; the wide calls take any name the file system allows.
bool Utf16(const std::string& text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) return true;
    const int size = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0) return false;
    wide.assign(static_cast<std::size_t>(n), L'\0');
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n) == n;
}

std::string Why(const std::string& what, DWORD error) {
    return what + " (Windows error " + std::to_string(error) + ")";
}

}  // namespace

Boot ReadBoot() {
    Boot boot;
    boot.id = "none";
    // Milliseconds since the start, sleep and hibernation included.
    boot.clockNs = static_cast<std::int64_t>(::GetTickCount64()) * 1'000'000;
    return boot;
}

FileRead ReadStateFile(const std::string& path, std::size_t limit, std::string& text, std::string& why) {
    std::wstring name;
    if (!Utf16(path, name) || name.empty()) {
        why = "cannot be read (not a name)";
        return FileRead::Failed;
    }
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileRead::NotThere;
        why = Why("cannot be read", error);
        return FileRead::Failed;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        why = "is not a file";
        return FileRead::Failed;
    }
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileRead::NotThere;
        why = Why("cannot be read", error);
        return FileRead::Failed;
    }
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        why = "is not a file";
        return FileRead::Failed;
    }
    text.assign(limit + 1, '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD n = 0;
        if (!::ReadFile(file, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(file);
            why = Why("cannot be read", error);
            return FileRead::Failed;
        }
        if (n == 0) break;
        done += n;
    }
    ::CloseHandle(file);
    text.resize(done);
    return FileRead::Read;
}

std::string ReplaceStateFile(const std::string& path, const std::string& text) {
    std::wstring target;
    if (!Utf16(path, target) || target.empty()) return "cannot write " + rtl::PrintableText(path) + " (not a name)";
    // A name of its own beside the file; CREATE_NEW never opens one that is there, a link
    // included.
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring temporary;
    for (unsigned attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                    std::to_wstring(::GetTickCount64() + attempt) + L".new";
        file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return Why("cannot create a file beside " + rtl::PrintableText(path), error);
    }
    DWORD written = 0;
    const bool ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && ::FlushFileBuffers(file);
    const DWORD writeError = ::GetLastError();
    const std::string failed = ok ? std::string() : Why("cannot write " + rtl::PrintableText(path), writeError);
    ::CloseHandle(file);
    if (!ok) {
        ::DeleteFileW(temporary.c_str());
        return failed;
    }
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        const std::string why = Why("cannot replace " + rtl::PrintableText(path), error);
        ::DeleteFileW(temporary.c_str());
        return why;
    }
    return {};
}

}  // namespace clocksync::system
