#pragma once
// Reading a small file that the user names (a file of trusted authorities): only a regular
// file is read. The file is opened without blocking and its kind checked before any byte is
// read, so that a FIFO, a device or a folder named in its place is refused at once instead
// of holding the caller. One implementation per system (regular_file_posix.cpp,
// regular_file_windows.cpp).

#include <cstddef>
#include <string>

namespace rtl {

struct RegularFileRead {
    bool ok = false;
    std::string content;  // the whole file when ok
    // Why not, as a clause for "PATH cannot be read: ...": the system's words for a failed
    // open or read, "it is a FIFO, not a regular file", "it is longer than N bytes", ...
    std::string why;
};

// The whole file, when it is a regular file of at most maxBytes.
RegularFileRead ReadRegularFile(const std::string& path, std::size_t maxBytes);

}  // namespace rtl
