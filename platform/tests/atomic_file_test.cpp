/*
 * Runs WriteFileAtomically against a real folder and checks both outcomes: a successful write
 * replaces the contents byte for byte and leaves no other file, and a failed one leaves the old
 * contents. The fixture puts the process id in the folder name and removes the folder after each
 * test.
 */
#include "platform/atomic_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct AtomicFileTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("kestrel-atomic-" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override {
        // FailureKeepsOldFile takes away write permission, without which remove_all could not
        // delete the entries.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
};

} // namespace

TEST_F(AtomicFileTest, ReplacesContentsAndLeavesNoTemporary) {
    auto file = dir / "a.ini";
    ASSERT_EQ(WriteFileAtomically(file, "old"), 0);
    ASSERT_EQ(WriteFileAtomically(file, "new\r\n"), 0);
    EXPECT_EQ(ReadAll(file), "new\r\n");
    // The one entry is a.ini itself; a leftover temporary would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, FailureKeepsOldFile) {
    auto file = dir / "a.ini";
    ASSERT_EQ(WriteFileAtomically(file, "old"), 0);
    // A path below a regular file cannot be created.
    EXPECT_EQ(WriteFileAtomically(file.string() + "/sub.ini", "x"), ENOTDIR);
    // Root is not bound by the permission bits, so the read-only folder would not make its write
    // fail.
    if (geteuid() != 0) {
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_NE(WriteFileAtomically(file, "new"), 0);
    }
    EXPECT_EQ(ReadAll(file), "old");
}
