/*
 * Exercises TSharedMemory in its create, open and private modes against real named shared memory
 * objects. The fixture puts a fresh name in the environment before a test builds its first object
 * and removes the block afterwards. Blocks the class has to refuse or wait for are made with the
 * raw Shm functions, outside the class. Results are read both from the object's getters and from
 * the process-wide pointers SMHeader and SMDevices, which follow a successful mapping and go back
 * to null on Close.
 */
#include "common/block/shared_memory.h"

#include "platform/posix_shm.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Each test gets its own block name, so tests run side by side and never meet a live agent.
struct SharedMemoryTest : ::testing::Test {
    void SetUp() override {
        // The process id separates test programs running at once, and the serial separates tests
        // within one program, as in test-4711-1 and test-4711-2.
        static int serial = 0;
        std::string instance = "test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        setenv("KESTREL_INSTANCE", instance.c_str(), 1);
    }
    void TearDown() override { ShmRemove(SharedMemoryName()); }

    // A named object of size bytes whose first eight bytes hold stamp, as another release or a
    // creator still at work would leave it.
    void MakeForeignBlock(std::size_t size, std::int64_t stamp) {
        int fd = ShmCreate(SharedMemoryName(), size);
        ASSERT_GE(fd, 0);
        // A block too small for the stamp, such as the one of 0 bytes, stays empty. The object
        // outlives the closed descriptor because its name keeps it.
        if (size < sizeof stamp) return ShmClose(fd);
        void* view = ShmMap(fd, size);
        ASSERT_NE(view, nullptr);
        std::memcpy(view, &stamp, sizeof stamp);
        ShmUnmap(view, size);
        ShmClose(fd);
    }
};

// Call this only while no other mapped TSharedMemory lives in the process, since the last two
// checks read pointers shared by all of them.
void ExpectUnmapped(const TSharedMemory& sm) {
    EXPECT_EQ(sm.IsOk(), 0);
    EXPECT_EQ(sm.GetHeader(), nullptr);
    EXPECT_EQ(sm.GetDevice(0), nullptr);
    EXPECT_EQ(SMHeader, nullptr);
    EXPECT_EQ(SMDevices[31], nullptr);
}

} // namespace

TEST_F(SharedMemoryTest, CreatorAndASecondProcessShareTheBlock) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child forks before the block exists, so it can only reach it by name.
    pid_t child = fork();
    // The child reports through its exit code, because a failed expectation here would not reach
    // the parent's test result: 99 no start signal, 1 not opened, 2 wrong Dir, 3 wrong device
    // name. Using _exit skips the fixture's teardown, which would remove the name under the
    // parent.
    if (child == 0) {
        // While the child held its own write end, its read could never see the end of the pipe.
        close(ready[1]);
        char go = 0;
        if (read(ready[0], &go, 1) != 1) _exit(99);
        TSharedMemory sm(SM_MODE_OPEN);
        if (!sm.IsOk()) _exit(1);
        if (std::strcmp(sm.GetHeader()->Dir, "/opt/kestrel/") != 0) _exit(2);
        if (std::strcmp(sm.GetDevice(31)->Name, "LAST") != 0) _exit(3);
        sm.GetHeader()->Heartbeat = 1234;
        // The last byte, at offset 40879, shows that the whole block is shared and not just its
        // first pages.
        reinterpret_cast<unsigned char*>(sm.GetHeader())[SM_BLOCK_SIZE - 1] = 0x5A;
        _exit(0);
    }
    close(ready[0]);
    TSharedMemory sm(SM_MODE_CREATE);
    ASSERT_EQ(sm.IsOk(), 1);
    SM_HEADER* header = sm.GetHeader();
    EXPECT_EQ(header->BlockSize, 40880);
    EXPECT_EQ(SMHeader, header);
    // The layout is pinned by number because separate programs read the same bytes: device 31
    // starts at 39648, which leaves 1232 bytes up to the end at 40880.
    EXPECT_EQ(reinterpret_cast<char*>(SMDevices[31]), reinterpret_cast<char*>(header) + 39648);
    EXPECT_EQ(sm.GetDevice(31), SMDevices[31]);
    std::strcpy(header->Dir, "/opt/kestrel/");
    std::strcpy(sm.GetDevice(31)->Name, "LAST");
    ASSERT_EQ(write(ready[1], "g", 1), 1);
    int status = 0;
    // The child's writes are complete once it has ended, so Heartbeat and the last byte are read
    // only after this.
    waitpid(child, &status, 0);
    close(ready[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(header->Heartbeat, 1234u);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(header)[40879], 0x5A);
}

TEST_F(SharedMemoryTest, CreateFailsWhenTheBlockExists) {
    TSharedMemory first(SM_MODE_CREATE);
    ASSERT_EQ(first.IsOk(), 1);
    first.GetHeader()->Running = 1;
    TSharedMemory second(SM_MODE_CREATE);
    EXPECT_EQ(second.IsOk(), 0);
    EXPECT_EQ(second.GetHeader(), nullptr);
    // The failed attempt leaves the first object's pointers alone.
    EXPECT_EQ(SMHeader, first.GetHeader());
    // Opening after the failed attempt shows that it neither removed nor cleared the block:
    // Running still holds 1.
    TSharedMemory opened(SM_MODE_OPEN);
    ASSERT_EQ(opened.IsOk(), 1);
    EXPECT_EQ(opened.GetHeader()->Running, 1);
}

TEST_F(SharedMemoryTest, OpenWithoutABlockFails) {
    TSharedMemory sm(SM_MODE_OPEN);
    ExpectUnmapped(sm);
}

TEST_F(SharedMemoryTest, BlockOfAnotherSizeIsRefused) {
    struct Case {
        std::size_t size;
        std::int64_t stamp;
    };
    // The object's size and its stamp must both be 40880. The first case has only the right size,
    // the last only the right stamp, and the two between agree with themselves but not with the
    // expected size.
    for (const Case& c :
         {Case{40880, 40872}, Case{40872, 40872}, Case{50000, 50000}, Case{40872, 40880}}) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.stamp);
        MakeForeignBlock(c.size, c.stamp);
        TSharedMemory sm(SM_MODE_OPEN);
        ExpectUnmapped(sm);
        ShmRemove(SharedMemoryName());
    }
}

// A block that another user made in the shared folder first, or that every user may write,
// is not taken for the agent's.
TEST_F(SharedMemoryTest, BlockOfAnotherUserOrOpenToAllIsRefused) {
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner; // -1: unchanged (ours)
    };
    const Case cases[] = {
        {"open to all", 0666, static_cast<uid_t>(-1)},
        {"readable by all", 0604, static_cast<uid_t>(-1)},
        {"another user's", 0600, 65534},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeForeignBlock(SM_BLOCK_SIZE, SM_BLOCK_SIZE);
        int fd = ShmOpen(SharedMemoryName());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fchmod(fd, c.mode), 0);
        // Giving a file away needs privilege. Without it fchown fails, and the case is passed over
        // rather than counted as a failure.
        bool given = c.owner == static_cast<uid_t>(-1) || fchown(fd, c.owner, -1) == 0;
        ShmClose(fd);
        if (given) {
            TSharedMemory sm(SM_MODE_OPEN);
            ExpectUnmapped(sm);
        }
        ShmRemove(SharedMemoryName());
    }
    // Our own block, closed to others, still opens.
    MakeForeignBlock(SM_BLOCK_SIZE, SM_BLOCK_SIZE);
    // This counter-check shows that the refusals above came from the mode or the owner, not from
    // the way MakeForeignBlock builds a block.
    TSharedMemory sm(SM_MODE_OPEN);
    EXPECT_EQ(sm.IsOk(), 1);
}

TEST_F(SharedMemoryTest, OpenWaitsForACreatorStillAtWork) {
    MakeForeignBlock(SM_BLOCK_SIZE, 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::thread creator([&] {
        char go = 0;
        ASSERT_EQ(read(ready[0], &go, 1), 1);
        // The delay lets the constructor below meet the stamp of 0 first. It can succeed only by
        // looking again after the thread has stored the size.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int fd = ShmOpen(SharedMemoryName());
        void* view = ShmMap(fd, SM_BLOCK_SIZE);
        static_cast<SM_HEADER*>(view)->BlockSize = SM_BLOCK_SIZE;
        ShmUnmap(view, SM_BLOCK_SIZE);
        ShmClose(fd);
    });
    ASSERT_EQ(write(ready[1], "g", 1), 1);
    TSharedMemory sm(SM_MODE_OPEN);
    creator.join();
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(sm.IsOk(), 1);
    EXPECT_EQ(SMHeader, sm.GetHeader());
}

TEST_F(SharedMemoryTest, OpenGivesUpOnASizeThatIsNeverSet) {
    // Size 0 is a block created but not yet given its length; the full size with stamp 0 is one
    // whose creator never finished.
    for (std::size_t size : {std::size_t{0}, std::size_t{SM_BLOCK_SIZE}}) {
        SCOPED_TRACE(size);
        MakeForeignBlock(size, 0);
        TSharedMemory sm(SM_MODE_OPEN);
        ExpectUnmapped(sm);
        ShmRemove(SharedMemoryName());
    }
}

TEST_F(SharedMemoryTest, BlockBelongsToRootAndTheKestrelGroup) {
    mode_t old = umask(0); // the mode must not depend on the umask
    TSharedMemory sm(SM_MODE_CREATE);
    // Restored before the first assertion, which could leave the test early with the mask still at
    // 0.
    umask(old);
    ASSERT_EQ(sm.IsOk(), 1);
    struct stat st {};
    // Linux shows these objects as files under /dev/shm. The name brings its own leading slash, so
    // none is added.
    ASSERT_EQ(stat(("/dev/shm" + SharedMemoryName()).c_str(), &st), 0);
    group* kestrel = getgrnam("kestrel");
    EXPECT_EQ(st.st_mode & 07777, kestrel ? 0660u : 0600u);
    if (kestrel) {
        EXPECT_EQ(st.st_gid, kestrel->gr_gid);
    }
    if (geteuid() == 0) {
        EXPECT_EQ(st.st_uid, 0u);
    }
}

TEST_F(SharedMemoryTest, PrivateBlockIsZeroAndUnstamped) {
    TSharedMemory sm(SM_MODE_PRIVATE);
    ASSERT_EQ(sm.IsOk(), 1);
    EXPECT_EQ(sm.GetHeader()->BlockSize, 0);
    EXPECT_EQ(SMDevices[0], sm.GetDevice(0));
    // It has no name that another program could open.
    TSharedMemory other(SM_MODE_OPEN);
    EXPECT_EQ(other.IsOk(), 0);
}

TEST_F(SharedMemoryTest, UnknownModeMapsNothing) {
    TSharedMemory sm(7);
    // IsOk stays 1 for an unknown mode, so only the null pointers tell that nothing is mapped.
    EXPECT_EQ(sm.IsOk(), 1);
    EXPECT_EQ(sm.GetHeader(), nullptr);
    EXPECT_EQ(sm.GetDevice(3), nullptr);
}

TEST_F(SharedMemoryTest, CloseClearsThePointers) {
    TSharedMemory sm(SM_MODE_CREATE);
    ASSERT_EQ(sm.IsOk(), 1);
    sm.Close();
    ExpectUnmapped(sm);
}

TEST_F(SharedMemoryTest, PortLockHasOneHolderAtATime) {
    TSharedMemory sm(SM_MODE_PRIVATE);
    SM_HEADER& header = *sm.GetHeader();
    ASSERT_TRUE(ClaimPortLock(header, PORTLOCK_CLIENT));
    // A claim on a held lock returns false at once and leaves the holder's value in place.
    EXPECT_FALSE(ClaimPortLock(header, PORTLOCK_AGENT));
    EXPECT_EQ(ReadFlag(header.RQ.PortLock), PORTLOCK_CLIENT);
    ReleasePortLock(header);

    constexpr int rounds = 20000;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    long counter = 0; // guarded by PortLock alone
    auto worker = [&](BYTE owner) {
        for (int n = 0; n < rounds; ++n) {
            while (!ClaimPortLock(header, owner)) std::this_thread::yield();
            // fetch_add returns the count before the addition, so anything but 0 means the other
            // thread is inside too.
            if (inside.fetch_add(1) != 0) overlap = true;
            if (ReadFlag(header.RQ.PortLock) != owner) overlap = true;
            ++counter;
            // The count must drop before the release, or the next holder could still read 1 and
            // report an overlap that never happened.
            inside.fetch_sub(1);
            ReleasePortLock(header);
        }
    };
    std::thread a(worker, PORTLOCK_CLIENT);
    std::thread b(worker, PORTLOCK_AGENT);
    a.join();
    b.join();
    EXPECT_FALSE(overlap);
    // Two threads of 20000 rounds must give 40000; a lock that failed to order the plain additions
    // could lose some.
    EXPECT_EQ(counter, 2L * rounds);
    EXPECT_EQ(ReadFlag(header.RQ.PortLock), PORTLOCK_FREE);
}

TEST_F(SharedMemoryTest, MessagesThroughTheObject) {
    TSharedMemory sm(SM_MODE_PRIVATE);
    EXPECT_EQ(sm.AddMessage("On battery", 100), 0);
    // Deleting an index that holds no message also returns 0, so the count has to show that
    // nothing was removed.
    EXPECT_EQ(sm.DeleteMessage(4), 0);
    EXPECT_EQ(sm.Messages.Count(), 1);
    EXPECT_EQ(sm.DeleteMessage(0), 0);
    EXPECT_EQ(sm.Messages.Count(), 0);
}
