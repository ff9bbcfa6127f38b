#pragma once
// Files that are not regular files, for tests of what refuses them: a FIFO (named pipe) with
// no writer, whose plain open would wait for one. One implementation per system
// (special_files_posix.cpp, special_files_windows.cpp).

#include <string>

namespace filetest {

// Makes a FIFO at path; false where the system has none in its file system (Windows), or
// when it could not be made.
bool MakeFifo(const std::string& path);
// Opens the FIFO at path for writing without waiting, and closes it: a reader that waits
// in its open goes on (and reads the end). Nothing where there is no reader or no FIFO.
void ReleaseFifo(const std::string& path);

// A new empty folder under the system's temporary folder, removed with this object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    // path_ + "/" + name.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace filetest
