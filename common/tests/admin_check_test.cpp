/*
 * Checks the administrator tests both as root and as an ordinary user, whichever of the two runs
 * the program. A root process that gives up its user id cannot take it back, so each drop to uid
 * 65534 happens in a child: a forked one, or the one that EXPECT_EXIT starts. The skip option
 * outlives a single call, so the fixture resets it after each test.
 */
#include "common/config/admin_check.h"

#include "common/debug_print.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The console flag is on only while the check runs. The check's answer leaves through the pointer
// because the return value carries the trace.
std::string TraceOf(int (*check)(), int* result) {
    Debug.Console = true;
    testing::internal::CaptureStdout();
    *result = check();
    Debug.Console = false;
    return testing::internal::GetCapturedStdout();
}

struct AdminCheckTest : testing::Test {
    void TearDown() override { SetAdministratorCheckSkipped(false); }
};

// Drops root in a child process; the parent gets the child's pid.
pid_t StartUnprivilegedChild() {
    pid_t child = fork();
    if (child == 0) {
        // pause() keeps the child alive with its new user id until the parent has looked at it and
        // kills it.
        if (setuid(65534) != 0) _exit(1);
        pause();
        _exit(0);
    }
    return child;
}

} // namespace

TEST_F(AdminCheckTest, ProcessAdminIsEffectiveRoot) {
    EXPECT_EQ(IsProcessAdmin(getpid()), geteuid() == 0 ? 1 : 0);
    EXPECT_EQ(IsShellUserAdmin(), geteuid() == 0 ? 1 : 0);
    EXPECT_EQ(IsProcessAdmin(-1), 0);
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start an unprivileged process";
    pid_t child = StartUnprivilegedChild();
    ASSERT_GT(child, 0);
    int result = -1;
    // fork() returns before the child has called setuid, so early answers may still be 1. The loop
    // allows 2500 waits of 2 ms, about 5 seconds.
    for (int tries = 0; tries < 2500 && (result = IsProcessAdmin(child)) != 0; ++tries)
        usleep(2000); // until the child has dropped root
    EXPECT_EQ(result, 0);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST_F(AdminCheckTest, CheckAdministratorTraces) {
    int result = -1;
    if (geteuid() == 0) {
        std::string trace = TraceOf(CheckAdministrator, &result);
        EXPECT_EQ(result, 0);
        EXPECT_NE(trace.find("\n\rLogged user are an administrator "), trace.npos) << trace;
    }
    // EXPECT_EXIT matches its pattern against standard error only, hence the dup2 that sends
    // standard output there. Exit code 99 tells a failed setuid from the expected 5.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) _exit(99);
            dup2(2, 1);
            Debug.Console = true;
            _exit(CheckAdministrator());
        },
        testing::ExitedWithCode(5), "\n\rLogged user are not an administrator ");
}

TEST_F(AdminCheckTest, SkipOptionSavesWithoutAsking) {
    SetAdministratorCheckSkipped(true);
    int result = -1;
    EXPECT_EQ(TraceOf(CheckAdministrator, &result), "");
    EXPECT_EQ(result, 0);
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) _exit(99);
            _exit(CheckAdministrator());
        },
        testing::ExitedWithCode(0), "");
}
