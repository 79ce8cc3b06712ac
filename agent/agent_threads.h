// The agent's worker threads: their start and stop, their heartbeats, the watchdog that
// restarts a hung one, and the agent clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// Kinds for StartThreads / StopThreads: all threads, or one of the restartable ones.
enum THREAD_KIND : int { THREAD_ALL = 0, THREAD_SERIAL = 1, THREAD_NETWORK = 2, THREAD_GSM = 4 };
// The control thread, which the agent starts and stops only with all others; tests alone
// start it by itself.
constexpr int THREAD_CONTROL = -1;

// The agent's clock in seconds since 1970, refreshed every second by the timer thread (every
// 250 ms with a USB link) and by the threads that need it exact; the modules read it instead of
// asking the system each time.
extern std::atomic<std::uint32_t> AgentTime;
// Sets AgentTime to the current time and returns it.
std::uint32_t SetAgentTime();

extern std::atomic<bool> NoComm;               // -nocomm: no device communication
extern std::atomic<bool> NoThreadTest;         // -nothreadtest: no hang check
extern std::atomic<bool> CommunicationStarted; // set once the communication start is done

// Heartbeat slots 1-6 on the monotonic clock, in milliseconds: the serial, network and GSM
// threads write 4, 5 and 6 each time they wake, at least every second; StartThreads sets all
// six.
constexpr int kHeartbeatSlots = 7;
extern std::atomic<std::int64_t> Heartbeats[kHeartbeatSlots];
std::int64_t MonotonicMilliseconds();
// Sets every heartbeat slot to now (thread start, and after a hibernation).
void RefreshHeartbeats();
// Sets the calling thread's own heartbeat to now (nothing on a thread the watchdog does not
// watch): for waits that are bounded and still progress, such as a forwarded request waiting
// for a far agent that may be dead.
void KeepThreadAlive();

// Starts all threads (THREAD_ALL) or one restartable kind; each start gets a fresh stop token,
// so an instance that is being replaced never runs another step beside its replacement.
void StartThreads(int kind);
// Stops all threads (and joins them) or one restartable kind (without waiting for it, since it
// may hang).
void StopThreads(int kind);
// The watchdog: restarts a restartable thread whose heartbeat is more than 60 s old, or lies
// in the future.
void CheckThreads();

// Wake the control thread for a cycle now (a device's status word changed), and the serial
// thread for its step now (an answer is complete); either otherwise waits for its next second.
void WakeControlCycle();
void WakeSerialStep();

// Test-only: replaces the control cycle the control thread runs (statusChanged: it was woken by
// WakeControlCycle); an empty function restores the agent's own.
void SetControlCycleForTest(std::function<int(bool statusChanged)> cycle);

// Test-only: replaces the step that a thread kind runs every period (THREAD_SERIAL,
// THREAD_NETWORK or THREAD_GSM); an empty function restores the agent's own step.
void SetThreadStepForTest(int kind, std::function<void()> step);
