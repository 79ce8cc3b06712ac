// An auto-reset event between the companion's own two threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class ThreadEvent {
  public:
    void Set() {
        std::lock_guard guard(lock);
        signalled = true;
        changed.notify_all();
    }
    // Waits up to timeoutMs for the signal, or until stop() holds, and takes the signal.
    template <class Stop> bool Wait(int timeoutMs, Stop stop) {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                         [&] { return signalled || stop(); });
        bool was = signalled;
        signalled = false;
        return was;
    }
    bool Wait(int timeoutMs) {
        return Wait(timeoutMs, [] { return false; });
    }
    // Wakes a waiter whose stop() condition has changed.
    void Poke() {
        std::lock_guard guard(lock);
        changed.notify_all();
    }

  private:
    std::mutex lock;
    std::condition_variable changed;
    bool signalled = false;
};
