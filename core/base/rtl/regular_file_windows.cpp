// A regular file read on Windows. Opening a named pipe or a device never waits here (a busy
// pipe fails with ERROR_PIPE_BUSY), so the open needs no flag of its own; what was opened is
// then asked its type (GetFileType) and attributes before any byte is read.
#include <windows.h>

#include <string>

#include "core/base/rtl/BoundedRead.h"
#include "core/base/rtl/RegularFile.h"

namespace rtl {
namespace {

// Asks for the length first, then converts into a buffer of exactly that length.
// MB_ERR_INVALID_CHARS makes bad UTF-8 fail instead of being replaced, so an empty result stands
// for bad input as well as for an empty text.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n);
    return wide;
}

// FormatMessageA allocates the buffer itself, so it goes back through LocalFree once copied. The
// line end and full stop are cut and a leading capital is lowered: "Access is denied.\r\n" becomes
// "access is denied". When the system has no text for 1234, the result is "error 1234".
std::string SystemWords(DWORD code) {
    char* text = nullptr;
    const DWORD n =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = n > 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(code);
    if (text != nullptr) ::LocalFree(text);
    while (!words.empty() &&
           (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] = static_cast<char>(words[0] - 'A' + 'a');
    return words;
}

// Closes the handle on every return path of ReadRegularFile. A copy would close the same handle
// twice, so the one instance stays a local there and the read callback captures it by reference.
struct FileHandle {
    HANDLE handle;
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

}  // namespace

RegularFileRead ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    RegularFileRead r;
    const std::wstring wide = Wide(path);
    if (wide.empty()) {
        r.why = "the name is not valid UTF-8";
        return r;
    }
    // Backup semantics: a folder opens too, to be told apart below.
    const FileHandle file{::CreateFileW(wide.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        // The code is read before SystemWords runs, since the calls in there may overwrite the
        // thread's last error.
        r.why = SystemWords(::GetLastError());
        return r;
    }
    const DWORD type = ::GetFileType(file.handle);
    if (type == FILE_TYPE_PIPE) {
        r.why = "it is a pipe, not a regular file";
        return r;
    }
    if (type != FILE_TYPE_DISK) {
        r.why = "it is a device, not a regular file";
        return r;
    }
    // A directory passes as FILE_TYPE_DISK too, so only the attributes tell it from a file.
    BY_HANDLE_FILE_INFORMATION about{};
    if (!::GetFileInformationByHandle(file.handle, &about)) {
        r.why = SystemWords(::GetLastError());
        return r;
    }
    if (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        r.why = "it is a directory, not a regular file";
        return r;
    }
    // Widened before the shift, because a 32-bit value cannot be shifted by 32: high 1 and low 5
    // give 4294967301.
    const unsigned long long size = (static_cast<unsigned long long>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
    // At the end of the file ReadFile succeeds with n at 0, so 0 means the end and -1 a failure
    // explained in why.
    return ReadWithin(size, maxBytes, [&](char* into, std::size_t room, std::string& why) -> long long {
        DWORD n = 0;
        if (!::ReadFile(file.handle, into, static_cast<DWORD>(room), &n, nullptr)) {
            why = SystemWords(::GetLastError());
            return -1;
        }
        return n;
    });
}

}  // namespace rtl
