#include "platform/pid_file.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(PidFileTest, HolderIsFoundAndAStaleFileIsNobody) {
    fs::path dir = fs::temp_directory_path() / ("kestrel-pid-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "wardsvc.pid").string();
    std::ofstream(path) << "1\n"; // left by a run that is gone: nobody holds it
    EXPECT_EQ(LockedPid(path), 0);
    {
        PidFile file(path);
        ASSERT_EQ(file.Error(), 0);
        EXPECT_EQ(LockedPid(path), getpid());
        PidFile second(path);
        EXPECT_EQ(second.Error(), EWOULDBLOCK);
        EXPECT_EQ(LockedPid(path), getpid());
    }
    EXPECT_EQ(LockedPid(path), 0);
    EXPECT_EQ(LockedPid((dir / "missing.pid").string()), 0);
    fs::remove_all(dir);
}

// A stop or start request looking for the holder while the service starts must never make the
// service's own claim of the file fail.
TEST(PidFileTest, LookingForTheHolderNeverKeepsAStartingServiceFromTheFile) {
    fs::path dir = fs::temp_directory_path() / ("kestrel-pid-race-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "wardsvc.pid").string();
    std::atomic<bool> done{false};
    std::thread looker([&] {
        while (!done) LockedPid(path);
    });
    int failed = 0;
    for (int i = 0; i < 2000; ++i) {
        PidFile file(path);
        if (file.Error() != 0) ++failed;
    }
    done = true;
    looker.join();
    EXPECT_EQ(failed, 0);
    fs::remove_all(dir);
}
