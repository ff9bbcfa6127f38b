// The state file and the boot as Linux gives them: a file readable by all whatever the umask,
// a link in its place replaced and not followed, and the boot's id and clock read from the
// system.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/sync/StepHistory.h"

namespace {

namespace fs = std::filesystem;

class StepHistoryOnLinux : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sarnovik-step-history-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = (dir / "last-sync").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string file;
};

TEST_F(StepHistoryOnLinux, TheFileIsReadableByAllWhateverTheUmask) {
    const mode_t before = umask(077);  // a service's
    const std::string why = clocksync::WriteStepHistory(file, {1, 2, "a"});
    umask(before);
    ASSERT_EQ(why, "");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A link where the file goes is replaced by the file; what it pointed to is left alone.
TEST_F(StepHistoryOnLinux, ALinkInItsPlaceIsReplacedNotFollowed) {
    const fs::path elsewhere = dir / "elsewhere";
    std::ofstream(elsewhere) << "keep\n";
    fs::create_symlink(elsewhere, file);
    ASSERT_EQ(clocksync::WriteStepHistory(file, {1, 2, "a"}), "");
    EXPECT_FALSE(fs::is_symlink(file));
    std::string kept;
    std::getline(std::ifstream(elsewhere), kept);
    EXPECT_EQ(kept, "keep");
    EXPECT_TRUE(clocksync::ReadStepHistory(file).last);
}

// A FIFO in its place is read without waiting for a writer, and counts as none.
TEST_F(StepHistoryOnLinux, AFifoInItsPlaceIsNoFileAndNoWait) {
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const clocksync::StepHistory read = clocksync::ReadStepHistory(file);
    EXPECT_FALSE(read.last);
    EXPECT_NE(read.warning.find("is not a file; it counts as none"), std::string::npos) << read.warning;
}

TEST_F(StepHistoryOnLinux, AFolderThatIsNotThereIsSaidInTheSystemsWords) {
    const std::string why = clocksync::WriteStepHistory((dir / "gone" / "last-sync").string(), {1, 2, "a"});
    EXPECT_NE(why.find("(No such file or directory)"), std::string::npos) << why;
}

// The boot: the kernel's id for it, and a clock that counts from its start.
TEST(BootOnLinux, IsTheKernelsBootIdAndBootClock) {
    std::string id;
    std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), id);
    const clocksync::Boot first = clocksync::CurrentBoot();
    EXPECT_EQ(first.id, id);
    EXPECT_EQ(first.problem, "");
    EXPECT_GT(first.clockNs, 0);
    EXPECT_GE(clocksync::CurrentBoot().clockNs, first.clockNs);
}

}  // namespace
