/*
 * Runs the countdown on one thread that wakes every 200 ms and calls the shutdown procedure when a
 * commanded countdown reaches zero. BeginCountdown sets the start values in ShutdownState before
 * the thread may use them, CountdownPass takes off the time gone by, and CancelCountdown ends the
 * thread before it clears that state. threadLock guards the thread object, exitLock the flag that
 * cuts its sleep short.
 */
#include "agent/shutdown/countdown.h"

#include "agent/agent_threads.h"
#include "agent/companions/companion_channel.h"
#include "agent/control_cycle.h"
#include "agent/events/event_recorder.h"
#include "agent/shutdown/shutdown_procedure.h"
#include "agent/shutdown/ups_commands.h"
#include "common/agent_utils.h"
#include "common/block/ups_command_frames.h"
#include "common/debug_print.h"
#include "common/language_texts.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int TEXT_COUNTDOWN_CANCELLED = 13;
constexpr WORD UPS_ON_DELAY = 1; // seconds
constexpr std::int64_t SECONDS_LIMIT = 32768;
constexpr auto PASS_PERIOD = 200ms;

std::mutex threadLock; // the thread object
std::thread countdownThread;
std::atomic<bool> threadRuns{false};

// The exit flag, with a wake-up for the thread's sleep.
std::mutex exitLock;
std::condition_variable exitSignal;
bool exitFlag = false;

void SetExitFlag(bool value) {
    std::lock_guard guard(exitLock);
    exitFlag = value;
    exitSignal.notify_all();
}

// Sleeps one period; false when the exit flag is set.
bool SleepPass() {
    std::unique_lock lock(exitLock);
    // The predicate lets a flag set before the wait count at once and a spurious wake-up sleep on.
    exitSignal.wait_for(lock, PASS_PERIOD, [] { return exitFlag; });
    return !exitFlag;
}

bool ExitFlag() {
    std::lock_guard guard(exitLock);
    return exitFlag;
}

std::uint32_t Now() {
    std::uint32_t now = AgentTime;
    return now != 0 ? now : SetAgentTime();
}

void CountdownThread() {
    WORD previous = ShutdownState.CountdownSeconds;
    while (BlockCountdown() != 0) {
        if (!SleepPass()) {
            threadRuns = false;
            return;
        }
        WORD left = CountdownPass(SetAgentTime());
        if (left != previous) DebugBeep(); // one beep a second
        previous = left;
    }
    ShutdownState.CountdownSeconds = 0;
    // The flag is read again because a cancel can arrive after the last pass. An automatic
    // countdown at zero just ends the thread.
    if (ShutdownState.CountdownState == COUNTDOWN_COMMANDED && !ExitFlag()) {
        ShutdownState.ShutdownReason = REASON_COMMANDED;
        ShutdownProcedure(SHUTDOWN_MARKED_UPS);
    }
    threadRuns = false;
}

void StartThread() {
    std::lock_guard guard(threadLock);
    if (threadRuns) return;
    // Assigning to a thread that is still joinable would end the process through std::terminate.
    if (countdownThread.joinable()) countdownThread.join(); // one that has ended
    // An earlier EndThread leaves the flag set, which would end the new thread at its first pass.
    SetExitFlag(false);
    threadRuns = true;
    countdownThread = std::thread(CountdownThread);
}

// The thread leaves at its next pass; it is joined unless this is the thread itself, which
// then ends by itself once its current work is done.
void EndThread() {
    std::thread ending;
    {
        // The lock covers the move but not the join, so a long shutdown procedure in the thread
        // holds up no other caller of StartThread or EndThread.
        std::lock_guard guard(threadLock);
        SetExitFlag(true);
        if (countdownThread.joinable() && countdownThread.get_id() != std::this_thread::get_id())
            ending = std::move(countdownThread);
    }
    if (ending.joinable()) ending.join();
}

void SwitchLocalUpsOn() {
    const int device = FirstSerialDevice();
    if (device < 0) {
        DebugPrint("\n\rAbort Shutdown: no local UPS !");
        return;
    }
    DebugPrint("\n\rAbort Shutdown: Local UPS will be on NOW !");
    UPSCommand(WORD(device), UPSCMD_CANCEL, UPS_ON_DELAY);
}

} // namespace

void BeginCountdown(int startThread) {
    if (std::shared_ptr<PipeServer> pipe = AgentPipe())
        pipe->PipeSendCountdown(WORD(BlockCountdown()));
    ShutdownState.CountdownCancelled = 0;
    const std::uint32_t now = Now();
    ShutdownState.CountdownStart = now;
    // With the tick left at 0, the first pass would take off the whole agent time and bring a
    // commanded countdown to zero at once.
    ShutdownState.CountdownTick = now;
    ShutdownState.CountdownSeconds = WORD(BlockCountdown());
    if (startThread == 1) StartThread();
}

void CancelCountdown() {
    if (std::shared_ptr<PipeServer> pipe = AgentPipe()) pipe->PipeSendAbortCountdown();
    EndThread();
    // Checked after the join, since the thread may have been inside the shutdown procedure until
    // then.
    if (SystemShutdownUnderWay()) {
        DebugPrint("\n\rAbort Shutdown: the system shutdown is under way");
        return;
    }
    SwitchLocalUpsOn();
    LogEvent(Text(TEXT_COUNTDOWN_CANCELLED), AGENT_EVENT_CODE, false);
    ShutdownState.CountdownCancelled = 1;
    ShutdownState.CountdownStart = 0;
    ShutdownState.CountdownTick = 0;
    ShutdownState.CountdownSeconds = 0;
    ShutdownState.CountdownState = COUNTDOWN_IDLE;
}

WORD CountdownPass(std::uint32_t now) {
    // With tick 1000, 60 seconds left and now 1003, 57 remain and the tick moves to 1003; further
    // passes within that second take off 0.
    const std::int64_t elapsed = std::int64_t(now) - std::int64_t(ShutdownState.CountdownTick);
    std::int64_t seconds =
        std::int64_t(ShutdownState.CountdownSeconds) - std::max<std::int64_t>(elapsed, 0);
    // The seconds are kept unsigned, so a Countdown of -1 arrives here as 65535, exceeds the limit
    // and becomes 0.
    if (seconds < 0 || seconds > SECONDS_LIMIT) seconds = 0;
    ShutdownState.CountdownTick = now;
    if (ShutdownState.CountdownState == COUNTDOWN_COMMANDED)
        SetBlockCountdown(std::int16_t(seconds));
    // An automatic countdown keeps the control cycle's value.
    ShutdownState.CountdownSeconds = WORD(BlockCountdown());
    return ShutdownState.CountdownSeconds;
}

bool CountdownThreadRunning() {
    return threadRuns;
}

void StopCountdownThread() {
    EndThread();
}
