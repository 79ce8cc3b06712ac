#include "agent/agent_threads.h"

#include "common/config/ini_structure.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A thread step that counts its calls per thread and can be made to hang on its first call.
struct StepProbe {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::thread::id, int> calls;
    bool hangFirst = false;
    bool released = false;

    std::function<void()> Step() {
        return [this] {
            std::unique_lock lock(mutex);
            int call = ++calls[std::this_thread::get_id()];
            changed.notify_all();
            if (hangFirst && calls.size() == 1 && call == 1)
                changed.wait(lock, [this] { return released; });
        };
    }
    // Waits until some thread other than those in seen has made at least n calls.
    std::thread::id WaitForNewThread(const std::vector<std::thread::id>& seen, int n = 1) {
        std::unique_lock lock(mutex);
        std::thread::id found;
        changed.wait_for(lock, 30s, [&] {
            for (auto& [id, count] : calls)
                if (std::find(seen.begin(), seen.end(), id) == seen.end() && count >= n) {
                    found = id;
                    return true;
                }
            return false;
        });
        return found;
    }
    // Waits until all threads together have made more than n calls.
    bool WaitForMoreCalls(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] {
            int total = 0;
            for (auto& entry : calls) total += entry.second;
            return total > n;
        });
    }
    int Calls(std::thread::id id) {
        std::lock_guard lock(mutex);
        return calls[id];
    }
    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The second of the system clock at each call of a thread's work, and whether a wake-up brought
// it.
struct CallSeconds {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::time_t, bool>> calls;

    void Add(bool woken) {
        std::lock_guard lock(mutex);
        calls.emplace_back(std::time(nullptr), woken);
        changed.notify_all();
    }
    size_t WaitForMore(size_t seen) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 30s, [&] { return calls.size() > seen; });
        return calls.size();
    }
    // Calls a wake right after a call of the thread's own: true when the woken call came in
    // the same second (a few tries, since a loaded machine can hold the wake-up past it).
    bool WokenWithinTheSecond(const std::function<void()>& wake) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            size_t before = WaitForMore(Size());
            wake();
            if (WaitForMore(before) == before) return false;
            std::lock_guard lock(mutex);
            if (calls[before].first == calls[before - 1].first) return true;
        }
        return false;
    }
    // No two calls that no wake-up brought fall in one second.
    bool OnePeriodicCallASecond() {
        std::lock_guard lock(mutex);
        std::time_t last = 0;
        for (auto [second, woken] : calls) {
            if (woken) continue;
            if (second == last) return false;
            last = second;
        }
        return true;
    }
    size_t Size() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
};

struct AgentThreadsTest : ::testing::Test {
    StepProbe serial, network, gsm;
    void SetUp() override {
        CommunicationStarted = true;
        SetThreadStepForTest(THREAD_SERIAL, serial.Step());
        SetThreadStepForTest(THREAD_NETWORK, network.Step());
        SetThreadStepForTest(THREAD_GSM, gsm.Step());
    }
    void TearDown() override {
        serial.Release();
        StopThreads(THREAD_ALL);
        SetControlCycleForTest(nullptr);
        INI.SMSConfig.Allowed = 0;
        NoThreadTest = false;
    }
    static void Age(int slot, std::int64_t milliseconds) {
        Heartbeats[slot] = MonotonicMilliseconds() - milliseconds;
    }
};

} // namespace

TEST_F(AgentThreadsTest, HungThreadIsReplacedAndNeverStepsBesideItsReplacement) {
    serial.hangFirst = true;
    StartThreads(THREAD_SERIAL);
    std::thread::id hung = serial.WaitForNewThread({});
    ASSERT_NE(hung, std::thread::id());

    Age(4, 59'000); // not yet over the limit
    CheckThreads();
    Age(4, 61'000);
    CheckThreads();
    std::thread::id replacement = serial.WaitForNewThread({hung});
    ASSERT_NE(replacement, std::thread::id()) << "the watchdog did not restart the thread";

    serial.Release(); // the old instance comes back from its hang ...
    serial.WaitForNewThread({hung}, serial.Calls(replacement) + 3);
    EXPECT_EQ(serial.Calls(hung), 1); // ... and ends without another step
}

TEST_F(AgentThreadsTest, FutureHeartbeatIsStaleAndTheLastDetectedKindWins) {
    // The serial thread hangs in its first step, so nothing refreshes the slot aged here.
    serial.hangFirst = true;
    StartThreads(THREAD_SERIAL);
    std::thread::id first = serial.WaitForNewThread({});
    Age(4, 61'000);
    Age(5, -10'000); // a heartbeat in the future
    CheckThreads();
    EXPECT_NE(network.WaitForNewThread({}), std::thread::id()) << "network not restarted";
    // The serial thread was left alone in that check: back from its hang, the first instance
    // goes on stepping and no other has started.
    serial.Release();
    serial.WaitForNewThread({}, 3);
    std::lock_guard lock(serial.mutex);
    EXPECT_EQ(serial.calls.size(), 1u);
    EXPECT_GE(serial.calls[first], 3);
}

TEST_F(AgentThreadsTest, NoRestartWithNoThreadTestOrForDisallowedGsm) {
    StartThreads(THREAD_SERIAL);
    std::thread::id first = serial.WaitForNewThread({});
    NoThreadTest = true;
    Age(4, 61'000);
    CheckThreads();
    NoThreadTest = false;
    Age(4, 0);
    Age(6, 61'000); // GSM not allowed: its slot is never checked
    CheckThreads();
    serial.WaitForNewThread({}, serial.Calls(first) + 2);
    std::lock_guard lock(serial.mutex);
    EXPECT_EQ(serial.calls.size(), 1u);
    std::lock_guard gsmLock(gsm.mutex);
    EXPECT_TRUE(gsm.calls.empty());
}

TEST_F(AgentThreadsTest, GsmThreadEndsAtOnceWhenSmsIsNotAllowed) {
    INI.SMSConfig.Allowed = 0;
    StartThreads(THREAD_GSM);
    StartThreads(THREAD_SERIAL);
    std::thread::id first = serial.WaitForNewThread({});
    serial.WaitForNewThread({}, serial.Calls(first) + 2);
    std::lock_guard lock(gsm.mutex);
    EXPECT_TRUE(gsm.calls.empty());
}

TEST_F(AgentThreadsTest, AStatusChangeRunsTheControlCycleBesideItsOneCycleASecond) {
    CallSeconds cycles;
    SetControlCycleForTest([&](bool statusChanged) {
        cycles.Add(statusChanged);
        return 0;
    });
    StartThreads(THREAD_CONTROL);
    EXPECT_TRUE(cycles.WokenWithinTheSecond(WakeControlCycle));
    cycles.WaitForMore(cycles.Size()); // one more cycle of its own after the wake-up
    EXPECT_TRUE(cycles.OnePeriodicCallASecond());
    std::lock_guard lock(cycles.mutex);
    EXPECT_TRUE(std::any_of(cycles.calls.begin(), cycles.calls.end(), [](auto call) {
        return call.second;
    })) << "a woken cycle must be told that a status word changed";
}

TEST_F(AgentThreadsTest, ACompleteAnswerWakesTheSerialStepBeforeItsSecond) {
    CallSeconds steps;
    SetThreadStepForTest(THREAD_SERIAL, [&] { steps.Add(false); });
    StartThreads(THREAD_SERIAL);
    EXPECT_TRUE(steps.WokenWithinTheSecond(WakeSerialStep));
}

TEST_F(AgentThreadsTest, ThreadsStartAgainAfterAFullStop) {
    StartThreads(THREAD_SERIAL);
    ASSERT_TRUE(serial.WaitForMoreCalls(0));
    StopThreads(THREAD_ALL);
    int calls = 0;
    {
        std::lock_guard lock(serial.mutex);
        for (auto& entry : serial.calls) calls += entry.second;
    }
    StartThreads(THREAD_SERIAL);
    EXPECT_TRUE(serial.WaitForMoreCalls(calls)) << "no serial step after the restart";
}
