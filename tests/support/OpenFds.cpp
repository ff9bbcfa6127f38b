/*
 * Walks /proc/self/fd, so the count is a snapshot that other threads can change while it is taken.
 */
#include "tests/support/OpenFds.h"

#include <filesystem>

namespace timeserver {

std::size_t OpenFdCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count > 0 ? count - 1 : 0;  // the iterator's own descriptor
}

}  // namespace timeserver
