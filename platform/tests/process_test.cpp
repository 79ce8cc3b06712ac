/*
 * Starts small system programs through RunProcess and RunProcessAsUser and checks the
 * PROCESS_RESULT that comes back. A program that cannot start is told by Error; one that ran is
 * told by Pid and ExitStatus. The last argument chooses between waiting for the end and returning
 * at once. The user variant runs as the current effective user, looked up first with
 * FindProcessUser.
 */
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

TEST(RunProcess, WaitsAndReportsHowTheProgramEnded) {
    struct Case {
        std::vector<std::string> argv;
        int exitStatus;
    };
    // Death by a signal is reported as a shell does it, 128 plus the signal number, so SIGTERM
    // gives 143. In the last row the second "sh" becomes $0 and "a b;c" becomes $1.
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
    // A failed start comes back as an errno value with Pid 0, not as an exit status of the child.
    EXPECT_EQ(missing.Error, ENOENT);
    EXPECT_EQ(missing.Pid, 0);
    EXPECT_EQ(RunProcess({}, false).Error, EINVAL);
    EXPECT_EQ(RunProcess({""}, false).Error, EINVAL);
}

TEST(RunProcess, StartsWithoutWaiting) {
    PROCESS_RESULT started = RunProcess({"sleep", "0.2"}, false);
    EXPECT_EQ(started.Error, 0);
    EXPECT_GT(started.Pid, 0);
    // The program is still sleeping when the call returns, so -1 stands for an exit status not
    // known yet.
    EXPECT_EQ(started.ExitStatus, -1);
}

TEST(RunProcess, StartsWithNoBlockedSignal) {
    // The agent blocks its stop signals in every thread; the program must still get them.
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &old);
    // With SIGTERM still blocked in the child, the signal would stay pending, the shell would
    // reach exit 3, and the status would be 3 instead of 143.
    PROCESS_RESULT signalled = RunProcess({"/bin/sh", "-c", "kill -TERM $$; exit 3"}, true);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_EQ(signalled.ExitStatus, 128 + SIGTERM);
}

TEST(RunProcessAsUser, StartsWithExactlyTheGivenEnvironmentAndNoBlockedSignal) {
    PROCESS_USER self;
    ASSERT_TRUE(FindProcessUser(::geteuid(), self));
    EXPECT_FALSE(self.Name.empty());
    EXPECT_NE(std::find(self.Groups.begin(), self.Groups.end(), self.Gid), self.Groups.end());
    // Home becomes the working directory, which the script checks with pwd. It is not passed on as
    // HOME, which the script checks as well.
    self.Home = std::string("/");
    ::setenv("KESTREL_NOT_PASSED", "1", 1);
    PROCESS_RESULT env =
        RunProcessAsUser({"/bin/sh", "-c",
                          "test \"$ONLY\" = 'a b' && "
                          "test -z \"$KESTREL_NOT_PASSED$HOME\" && test $(pwd) = /"},
                         self, {"ONLY=a b"}, true);
    EXPECT_EQ(env.Error, 0);
    EXPECT_EQ(env.ExitStatus, 0);

    // A signal the agent blocks in its threads must reach the program.
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &old);
    PROCESS_RESULT signalled =
        RunProcessAsUser({"/bin/sh", "-c", "kill -TERM $$; exit 3"}, self, {}, true);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_EQ(signalled.ExitStatus, 128 + SIGTERM);
}

TEST(RunProcessAsUser, ReportsAProgramThatCannotStart) {
    PROCESS_USER self;
    ASSERT_TRUE(FindProcessUser(::geteuid(), self));
    PROCESS_RESULT missing = RunProcessAsUser({"/nonexistent/program"}, self, {}, true);
    EXPECT_EQ(missing.Error, ENOENT);
    EXPECT_EQ(missing.Pid, 0);
    // RunProcess finds a bare name in PATH; this variant needs the path spelled out.
    EXPECT_EQ(RunProcessAsUser({"true"}, self, {}, true).Error, ENOENT); // no PATH search
    EXPECT_EQ(RunProcessAsUser({}, self, {}, false).Error, EINVAL);
    PROCESS_USER none;
    EXPECT_FALSE(FindProcessUser(4000000000u, none));
}
