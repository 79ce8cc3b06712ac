// The viewer's poll thread: every 900 ms it copies the selected local record into
// CurrentDevice and applies the agent-alive rule to the block.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

inline constexpr int POLL_PERIOD_MS = 900;

// One pass of the thread. noted: the clock (seconds) taken before the pass's sleep; now: the
// clock at the pass. Both are signed so that a heartbeat newer than noted counts as fresh.
void PollStep(std::int64_t noted, std::int64_t now);

class TPollThread {
  public:
    TPollThread() = default;
    ~TPollThread() { Stop(); }
    TPollThread(const TPollThread&) = delete;
    TPollThread& operator=(const TPollThread&) = delete;

    void Start();
    // Sets PollStop, wakes the thread from its sleep and joins it.
    void Stop();

  private:
    void Run();
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
};
