// Reading a file the user names: a regular file whole, anything else refused at once (a FIFO
// without a writer would hold a plain open for ever), each with words that say why.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <ostream>
#include <string>

#include "core/base/rtl/RegularFile.h"
#include "tests/support/SpecialFiles.h"

namespace {

struct FileCase {
    const char* name;
    // Makes the file in the folder and gives its path; empty when this system cannot have it.
    std::function<std::string(const filetest::TempFolder&)> make;
    std::size_t maxBytes;
    bool ok;
    std::string text;  // the content when ok, else part of why
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

std::string Written(const filetest::TempFolder& folder, const std::string& content) {
    const std::string path = folder.File("ca.pem");
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

class ReadRegularFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReadRegularFile, ReadsOnlyARegularFileWithinTheBound) {
    const FileCase& c = GetParam();
    const filetest::TempFolder folder;
    const std::string path = c.make(folder);
    if (path.empty()) GTEST_SKIP() << "this system has no such file";
    // Bounded: a read that waits for a FIFO's writer fails here, and is let go by one.
    auto read = std::async(std::launch::async, [&] { return rtl::ReadRegularFile(path, c.maxBytes); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the read waits";
        filetest::ReleaseFifo(path);
    }
    const rtl::RegularFileRead r = read.get();
    EXPECT_EQ(r.ok, c.ok) << r.why;
    if (c.ok) {
        EXPECT_EQ(r.content, c.text);
    } else {
        EXPECT_FALSE(r.why.empty());
        EXPECT_NE(r.why.find(c.text), std::string::npos) << r.why;
        EXPECT_TRUE(r.content.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReadRegularFile,
    ::testing::Values(
        FileCase{"RegularFile", [](const auto& f) { return Written(f, "-----BEGIN CERTIFICATE-----\n"); }, 1024, true,
                 "-----BEGIN CERTIFICATE-----\n"},
        FileCase{"EmptyFile", [](const auto& f) { return Written(f, ""); }, 1024, true, ""},
        FileCase{"AtTheBound", [](const auto& f) { return Written(f, std::string(1024, 'x')); }, 1024, true,
                 std::string(1024, 'x')},
        FileCase{"OverTheBound", [](const auto& f) { return Written(f, std::string(1025, 'x')); }, 1024, false,
                 "longer than 1024 bytes"},
        FileCase{"Missing", [](const auto& f) { return f.File("none.pem"); }, 1024, false, ""},
        FileCase{"Directory", [](const auto& f) { return f.Path(); }, 1024, false, "a directory, not a regular file"},
        FileCase{"Fifo",
                 [](const auto& f) { return filetest::MakeFifo(f.File("fifo")) ? f.File("fifo") : std::string(); },
                 1024, false, "a FIFO, not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
