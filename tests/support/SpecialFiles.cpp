#include "tests/support/SpecialFiles.h"

#include <atomic>
#include <random>
#include <string>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace filetest {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    static std::atomic<unsigned> made{0};
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() /
            ("sarnovik-test-" + std::to_string(std::random_device{}()) + "-" + std::to_string(made++));
        if (fs::create_directory(candidate, error)) {
            path_ = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("no temporary folder: " + error.message());
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

}  // namespace filetest
