// Windows has no descriptor table to list; the process's handle count stands for it.
// Sockets are handles, so a socket left open shows as one more.
#include "tests/support/OpenFds.h"

#include <windows.h>

namespace timeserver {

std::size_t OpenFdCount() {
    DWORD count = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &count)) return 0;
    return count;
}

}  // namespace timeserver
