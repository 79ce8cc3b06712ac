/*
 * Checks CreateRestrictedFile on real files in a temporary folder named after the process ID. The
 * fixture makes the folder and tightens the umask before each test, then restores the umask and
 * deletes the folder. The tests cover a new file with a known and an unknown group, a file that
 * already exists, and a missing parent folder; the call answers 0 or an errno value.
 */
#include "platform/object_access.h"

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct ObjectAccessTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("kestrel-access-" + std::to_string(getpid()));
    mode_t oldMask = 0;
    void SetUp() override {
        fs::create_directories(dir);
        oldMask = ::umask(0077); // a strict umask must not narrow the mode we set
    }
    void TearDown() override {
        ::umask(oldMask);
        fs::remove_all(dir);
    }
};

struct stat StatOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st;
}

// The name of a group this process belongs to, so that it may hand files to it.
std::string OwnGroup() {
    group* entry = ::getgrgid(::getegid());
    return entry ? entry->gr_name : "";
}

} // namespace

TEST_F(ObjectAccessTest, ModeFollowsWhetherTheGroupExists) {
    struct Case {
        std::string group;
        mode_t mode;
    };
    for (const Case& c : {Case{OwnGroup(), 0660}, Case{"kestrel-no-such-group", 0600}}) {
        SCOPED_TRACE(c.group);
        // The name carries the mode in decimal, f-432 for 0660 and f-384 for 0600, so each case
        // creates a new file.
        fs::path file = dir / ("f-" + std::to_string(c.mode));
        ASSERT_EQ(CreateRestrictedFile(file, c.group.c_str()), 0);
        struct stat st = StatOf(file);
        // The mask drops the file type bits but keeps setuid, setgid and sticky, which must be
        // clear too.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.mode == 0660) {
            EXPECT_EQ(st.st_gid, ::getegid());
        }
        if (::geteuid() == 0) {
            EXPECT_EQ(st.st_uid, 0u);
        }
    }
}

TEST_F(ObjectAccessTest, ExistingFileIsLeftAsItIs) {
    fs::path file = dir / "event.log";
    std::ofstream(file) << "line\n";
    // A new file for this group would get 0660, so finding 0600 afterwards shows that the mode was
    // not touched.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(CreateRestrictedFile(file, OwnGroup().c_str()), 0);
    EXPECT_EQ(fs::file_size(file), 5u);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0600u);
}

TEST_F(ObjectAccessTest, MissingFolderIsAnError) {
    EXPECT_EQ(CreateRestrictedFile(dir / "none" / "event.log"), ENOENT);
}
