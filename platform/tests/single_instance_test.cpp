#include "platform/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kestrel-lock-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        ::setenv("XDG_SESSION_ID", "7", 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("XDG_SESSION_ID");
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

TEST_F(SingleInstanceTest, PathNamesTheProgramSessionAndSuffix) {
    EXPECT_EQ(SessionLockPath("wardusr", "-t1"), dir + "/wardusr-7-t1.lock");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SessionLockPath("wardusr", ""),
              "/run/user/" + std::to_string(::getuid()) + "/wardusr-7.lock");
}

// flock is per open file, so a second holder in this process is refused as another would be;
// another process is refused too, and the lock is free again once the holder has gone.
TEST_F(SingleInstanceTest, OneHolderAtATime) {
    std::string path = SessionLockPath("wardusr", "");
    int error = 0;
    auto first = SingleInstance::Acquire(path, error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(SingleInstance::Acquire(path, error), nullptr);
    EXPECT_EQ(error, EWOULDBLOCK);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int e = 0;
        ::_exit(SingleInstance::Acquire(path, e) == nullptr && e == EWOULDBLOCK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    first.reset();
    EXPECT_NE(SingleInstance::Acquire(path, error), nullptr) << error;
}

// Another session of the same user has a lock of its own.
TEST_F(SingleInstanceTest, SessionsDoNotMeet) {
    int error = 0;
    auto here = SingleInstance::Acquire(SessionLockPath("wardusr", ""), error);
    ASSERT_NE(here, nullptr);
    ::setenv("XDG_SESSION_ID", "8", 1);
    EXPECT_NE(SingleInstance::Acquire(SessionLockPath("wardusr", ""), error), nullptr);
}

TEST_F(SingleInstanceTest, LinkInPlaceOfTheFileIsRefused) {
    std::string path = SessionLockPath("wardusr", "");
    std::filesystem::create_symlink(dir + "/elsewhere", path);
    int error = 0;
    EXPECT_EQ(SingleInstance::Acquire(path, error), nullptr);
    EXPECT_EQ(error, ELOOP);
    EXPECT_FALSE(std::filesystem::exists(dir + "/elsewhere"));
}

} // namespace
