/*
 * Checks AppendToFile on real files: where the bytes land, which mode and group a new file
 * receives, and that an existing file keeps its mode. It also covers the refusals, a symbolic link
 * in place of the file and a missing folder. The tests call it through the fixture's Append, which
 * works on the current value of file, so a test can redirect it by assigning that field.
 */
#include "platform/file_access.h"

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct FileAccessTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("kestrel-append-" + std::to_string(getpid()));
    fs::path file = dir / "debug.log";
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    std::string Read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    int Append(const std::string& text, unsigned mode = 0640, const char* group = "kestrel") {
        return AppendToFile(file, text.data(), text.size(), mode, group);
    }
    struct stat Stat() const {
        struct stat st {};
        // EXPECT, as an ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        return st;
    }
};

} // namespace

TEST_F(FileAccessTest, AppendsEachCallAtTheEnd) {
    ASSERT_EQ(Append("first\n"), 0);
    ASSERT_EQ(Append("second\n"), 0);
    EXPECT_EQ(Read(file), "first\nsecond\n");
}

TEST_F(FileAccessTest, NewFileGetsTheModeWhateverTheUmask) {
    // The masks test both directions: 077 would cut a plain creation with 0640 down to 0600, while
    // 0 would let through bits beyond 0640.
    for (mode_t mask : {mode_t(0), mode_t(077)}) {
        // Needed for the second round, because only a new file is given the mode.
        fs::remove(file);
        mode_t old = ::umask(mask);
        ASSERT_EQ(Append("x"), 0);
        ::umask(old);
        EXPECT_EQ(Stat().st_mode & 07777, 0640u) << "umask " << mask;
    }
}

TEST_F(FileAccessTest, ExistingFileKeepsItsMode) {
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(Append("new"), 0);
    EXPECT_EQ(Stat().st_mode & 07777, 0600u);
    EXPECT_EQ(Read(file), "oldnew");
}

TEST_F(FileAccessTest, SymbolicLinkIsRefusedAndItsTargetUntouched) {
    fs::path target = dir / "target";
    std::ofstream(target) << "target";
    fs::create_symlink(target, file);
    // ELOOP is what open reports when it is told not to follow a link and the last part of the
    // path is one.
    EXPECT_EQ(Append("through the link"), ELOOP);
    EXPECT_EQ(Read(target), "target");
    EXPECT_TRUE(fs::is_symlink(file));
    fs::remove(file);
    // A link to nothing is a case of its own: an open that creates and follows would make the file
    // at the link's target.
    fs::create_symlink(dir / "missing", file);
    EXPECT_NE(Append("dangling"), 0);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(FileAccessTest, MissingFolderIsReported) {
    // Only file moves; dir stays as it was, so TearDown still removes the right folder.
    file = dir / "no" / "debug.log";
    EXPECT_EQ(Append("x"), ENOENT);
}

TEST_F(FileAccessTest, RootGivesANewFileToTheGroup) {
    group* daemon = ::getgrnam("daemon");
    if (::geteuid() != 0 || !daemon) GTEST_SKIP() << "needs root and the daemon group";
    // Copied at once, as getgrnam returns static storage that a later group lookup may overwrite.
    gid_t gid = daemon->gr_gid;
    ASSERT_EQ(Append("x", 0640, "daemon"), 0);
    EXPECT_EQ(Stat().st_uid, 0u);
    EXPECT_EQ(Stat().st_gid, gid);
    EXPECT_EQ(Stat().st_mode & 07777, 0640u);
}
