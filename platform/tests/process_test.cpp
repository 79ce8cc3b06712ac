#include "platform/process.h"

#include <cerrno>
#include <gtest/gtest.h>

TEST(RunProcess, WaitsAndReportsHowTheProgramEnded) {
    struct Case {
        std::vector<std::string> argv;
        int exitStatus;
    };
    const Case cases[] = {
        {{"/bin/true"}, 0},
        {{"false"}, 1}, // looked up in PATH
        {{"sh", "-c", "exit 7"}, 7},
        {{"sh", "-c", "kill -TERM $$"}, 128 + 15},
        {{"sh", "-c", "test \"$1\" = 'a b;c'", "sh", "a b;c"}, 0}, // arguments pass unchanged
    };
    for (const auto& c : cases) {
        PROCESS_RESULT result = RunProcess(c.argv, true);
        EXPECT_EQ(result.Error, 0) << c.argv.back();
        EXPECT_GT(result.Pid, 0) << c.argv.back();
        EXPECT_EQ(result.ExitStatus, c.exitStatus) << c.argv.back();
    }
}

TEST(RunProcess, ReportsAProgramThatCannotStart) {
    PROCESS_RESULT missing = RunProcess({"/nonexistent/program"}, true);
    EXPECT_EQ(missing.Error, ENOENT);
    EXPECT_EQ(missing.Pid, 0);
    EXPECT_EQ(RunProcess({}, false).Error, EINVAL);
    EXPECT_EQ(RunProcess({""}, false).Error, EINVAL);
}

TEST(RunProcess, StartsWithoutWaiting) {
    PROCESS_RESULT started = RunProcess({"sleep", "0.2"}, false);
    EXPECT_EQ(started.Error, 0);
    EXPECT_GT(started.Pid, 0);
    EXPECT_EQ(started.ExitStatus, -1);
}
