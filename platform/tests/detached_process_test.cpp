#include "platform/detached_process.h"

#include "platform/signals.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(DetachedProcessTest, ChildHasOwnSessionNullStreamsAndNoBlockedSignals) {
    fs::path dir = fs::temp_directory_path() / ("kestrel-detached-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path out = dir / "out";
    BlockSignals({SIGUSR1}); // must not reach the child
    // The shell reports its session id (field 6 of stat) against its pid, its blocked
    // signals and where its standard output goes; the report appears whole by a rename.
    std::string script =
        "sid=$(cut -d' ' -f6 /proc/$$/stat); blk=$(grep SigBlk /proc/$$/status | cut -f2);"
        "printf '%s %s %s %s\\n' \"$sid\" \"$$\" \"$blk\" \"$(readlink /proc/$$/fd/1)\" >\"$0.t\";"
        "mv \"$0.t\" \"$0\"";
    ASSERT_EQ(StartDetachedProcess({"/bin/sh", "-c", script, out.string()}), 0);
    for (int i = 0; i < 500 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string sid, pid, blocked, stdoutTarget;
    in >> sid >> pid >> blocked >> stdoutTarget;
    EXPECT_EQ(sid, pid);
    EXPECT_EQ(blocked, "0000000000000000");
    EXPECT_EQ(stdoutTarget, "/dev/null");
    EXPECT_EQ(StartDetachedProcess({}), EINVAL);
    EXPECT_EQ(StartDetachedProcess({(dir / "missing").string()}), ENOENT);
    fs::remove_all(dir);
}
