/*
 * Checks that SignalThread passes signals sent to the process to its callback, in order and on a
 * thread of its own. BlockSignals has to run first: SIGUSR1 and SIGUSR2 end a process by default,
 * and threads started later inherit the mask. The callback and the test share their results under
 * a mutex.
 */
#include "platform/signals.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(SignalThreadTest, DeliversProcessSignalsInOrderOnItsOwnThread) {
    BlockSignals({SIGUSR1, SIGUSR2});
    std::mutex mutex;
    std::vector<int> received;
    std::thread::id receiver;
    {
        SignalThread watch({SIGUSR1, SIGUSR2}, [&](int signal) {
            std::lock_guard lock(mutex);
            received.push_back(signal);
            receiver = std::this_thread::get_id();
        });
        ASSERT_TRUE(watch.IsOk());
        ::kill(::getpid(), SIGUSR1);
        ::kill(::getpid(), SIGUSR2);
        // Waits at most about 5 seconds, 500 rounds of 10 ms, and sleeps with the mutex released
        // so that the callback can take it.
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex);
                if (received.size() == 2) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } // the destructor stops and joins the thread
    std::lock_guard lock(mutex);
    EXPECT_EQ(received, (std::vector<int>{SIGUSR1, SIGUSR2}));
    EXPECT_NE(receiver, std::this_thread::get_id());
}
