/*
 * Tests a named event that processes share through POSIX shared memory: its lifetime, its
 * auto-reset behaviour, signalling across a fork, and what happens when the name is taken by
 * something else. Create makes the object and owns the name, and Open attaches to one that exists,
 * so the tests keep the created event alive while they open it. Names include the process id,
 * which keeps parallel runs apart.
 */
#include "platform/named_event.h"
#include "platform/posix_shm.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string TestName(const char* what) {
    return "/kestrel-test-event-" + std::string(what) + "-" + std::to_string(::getpid());
}

TEST(NamedEvent, OpenFailsWhileTheEventDoesNotExist) {
    std::string name = TestName("absent");
    int error = 0;
    EXPECT_EQ(NamedEvent::Open(name, error), nullptr);
    EXPECT_EQ(error, ENOENT);
    {
        auto created = NamedEvent::Create(name, error);
        ASSERT_NE(created, nullptr) << error;
        EXPECT_NE(NamedEvent::Open(name, error), nullptr);
    }
    // The creator's end removes the name.
    EXPECT_EQ(NamedEvent::Open(name, error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

TEST(NamedEvent, AutoResetsAndKeepsASignalForTheNextWaiter) {
    int error = 0;
    auto event = NamedEvent::Create(TestName("reset"), error);
    ASSERT_NE(event, nullptr) << error;
    EXPECT_FALSE(event->Wait(0));
    event->Set();
    event->Set(); // a second signal before any wait is the same signal
    EXPECT_TRUE(event->Wait(0));
    // The two Set calls left one signal and the wait above used it up. A counting semaphore would
    // still have one to give here.
    EXPECT_FALSE(event->Wait(50));
}

TEST(NamedEvent, SignalsAnotherProcess) {
    std::string ping = TestName("ping"), pong = TestName("pong");
    int error = 0;
    auto toChild = NamedEvent::Create(ping, error);
    auto fromChild = NamedEvent::Create(pong, error);
    ASSERT_NE(toChild, nullptr);
    ASSERT_NE(fromChild, nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child opens both events by name, as an unrelated process would. It leaves through _exit,
    // which runs no destructors, so its inherited copies of the created events do not remove the
    // names under the parent.
    if (child == 0) {
        int e = 0;
        auto in = NamedEvent::Open(ping, e);
        auto out = NamedEvent::Open(pong, e);
        // The limited wait makes a lost signal end in exit code 1 rather than a hung child.
        bool ok = in && out && in->Wait(10000);
        if (ok) out->Set();
        ::_exit(ok ? 0 : 1);
    }
    // The child may not have opened the event yet. That does no harm, because a signal stays set
    // until a waiter takes it.
    toChild->Set();
    EXPECT_TRUE(fromChild->Wait(10000));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(NamedEvent, ReplacesALeftoverAndRefusesAForeignObject) {
    std::string name = TestName("leftover");
    // A 3-byte object stands in for what a creator leaves when it ends early. Open must treat it
    // as no event at all, hence ENOENT, while Create must take over the name.
    int fd = ShmCreate(name, 3); // neither the event's size nor set up
    ASSERT_GE(fd, 0);
    int error = 0;
    EXPECT_EQ(NamedEvent::Open(name, error), nullptr);
    EXPECT_EQ(error, ENOENT);
    ShmClose(fd);
    auto event = NamedEvent::Create(name, error);
    ASSERT_NE(event, nullptr) << error;
    auto opened = NamedEvent::Open(name, error);
    ASSERT_NE(opened, nullptr);
    // Signalling through one object and waiting on the other shows that both use the same new
    // memory and not the leftover.
    opened->Set();
    EXPECT_TRUE(event->Wait(0));
}

TEST(NamedEvent, IsNeverOpenToEveryone) {
    std::string name = TestName("mode");
    int error = 0;
    auto event = NamedEvent::Create(name, error);
    ASSERT_NE(event, nullptr);
    struct stat st {};
    // Linux shows shared memory objects as files in /dev/shm, and the name already begins with a
    // slash.
    ASSERT_EQ(::stat(("/dev/shm" + name).c_str(), &st), 0);
    // 0007 selects the bits for other users; owner and group access is left open by this test.
    EXPECT_EQ(st.st_mode & 0007, 0u);
}

} // namespace
