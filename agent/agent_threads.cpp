#include "agent/agent_threads.h"

#include "agent/agent_main.h"
#include "agent/companions/companion_channel.h"
#include "agent/control_cycle.h"
#include "agent/events/event_recorder.h"
#include "agent/link/communication_start.h"
#include "agent/link/device_ports.h"
#include "agent/link/polling.h"
#include "agent/network/network_cycle.h"
#include "agent/shutdown/countdown.h"
#include "agent/shutdown/shutdown_procedure.h"
#include "agent/shutdown/ups_commands.h"
#include "common/block/status_word.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"
#include "platform/service_notify.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

std::atomic<std::uint32_t> AgentTime{0};
std::atomic<bool> NoComm{false};
std::atomic<bool> NoThreadTest{false};
std::atomic<bool> CommunicationStarted{false};
std::atomic<std::int64_t> Heartbeats[kHeartbeatSlots];

namespace {

using namespace std::chrono_literals;

// The polling step of the devices on the local port, and the timer thread's communication
// tick.
void PollLocalDevices() {
    SerialJob(NoComm);
}
void RunCommunicationTick() {
    CommTick();
}

// Places that later modules fill in: the steps the threads run, and the stop of the threads
// that other modules start.
// UDP receive, remote-device polling, then the SNMP command slot.
void RunNetworkCycle() {
    NetworkCycle();
}
void RunGsmModem() {} // only the heartbeat: SMS go out from the control thread's actions
std::function<int(bool)> testControlCycle;

// The control cycle on the current second; non-zero ends the control thread.
int RunControlCycle(bool statusChanged) {
    if (testControlCycle) return testControlCycle(statusChanged);
    return ControlCycle(SetAgentTime(), statusChanged);
}
void StopPortReader() {} // the device port's reader thread
// The shutdown countdown's thread, which may be inside the shutdown procedure's waits.
void StopCountdown() {
    EndShutdownWaits(true);
    StopCountdownThread();
}

constexpr std::int64_t kHangMilliseconds = 60'000;
constexpr auto kJoinWait = 5s;

// Work handed to a sleeping thread; each thread that waits on work has its own, so a wake-up
// reaches only its thread.
struct WORK_SIGNAL {
    std::mutex mutex;
    std::condition_variable_any signal;
    bool pending = false;

    void Raise() {
        {
            std::lock_guard lock(mutex);
            pending = true;
        }
        signal.notify_one();
    }
    // Waits up to period for work or a stop; true when work came (and takes it).
    bool Wait(std::stop_token token, std::chrono::milliseconds period) {
        std::unique_lock lock(mutex);
        signal.wait_for(lock, token, period, [this] { return pending; });
        return std::exchange(pending, false);
    }
};

WORK_SIGNAL controlWork;
WORK_SIGNAL serialWork;
WORK_SIGNAL noWork; // never raised: a plain sleep that a stop ends

// Sleeps for the period; false when the thread was asked to stop meanwhile.
bool Sleep(std::stop_token token, std::chrono::milliseconds period) {
    noWork.Wait(token, period);
    return !token.stop_requested();
}

// Until a few milliseconds into the next second of the system clock, so the work done then
// counts in that second (time() reads a coarse clock that may lag a tick behind).
std::chrono::milliseconds UntilNextSecond() {
    auto now = std::chrono::system_clock::now();
    auto next = std::chrono::floor<std::chrono::seconds>(now) + 1s;
    return std::chrono::ceil<std::chrono::milliseconds>(next - now) + 20ms;
}

bool WaitForCommunication(std::stop_token token, std::chrono::milliseconds period) {
    while (!CommunicationStarted) {
        if (!Sleep(token, period)) return false;
        DebugPrint("!");
    }
    return true;
}

struct Instance {
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread;
};
using InstancePtr = std::shared_ptr<Instance>;

// The two threads that only a full start or stop reaches.
constexpr int kControlThread = THREAD_CONTROL;
constexpr int kTimerThread = -2;

struct THREAD_SLOT {
    int kind;
    const char* traceName;
    const char* exitTrace;
    int heartbeat; // 0 for the threads the watchdog does not watch
    InstancePtr current;
};

THREAD_SLOT threads[] = {
    {THREAD_SERIAL, "\n   Serial thread ... ", "\nThread Serial: exit thread", 4, nullptr},
    {THREAD_NETWORK, "\n   Network thread ... ", "\nThread Network: exit thread", 5, nullptr},
    {THREAD_GSM, "\n   GSM Modem thread ... ", "\nThread GSM: exit thread", 6, nullptr},
    {kControlThread, "\n   Icon thread ... ", "\nThread Icon: exit thread", 0, nullptr},
    {kTimerThread, "\n   Timer thread ... ", "\nThread TimerProcess: exit thread", 0, nullptr},
};

std::mutex threadsMutex;            // guards threads[].current, retired, stopping, testSteps
std::vector<InstancePtr> retired;   // replaced or stopped instances not joined yet
bool stopping = false;              // a full stop is under way: no restarts meanwhile
std::function<void()> testSteps[3]; // serial, network, GSM

std::function<void()> StepOf(int kind) {
    int index = kind == THREAD_SERIAL ? 0 : kind == THREAD_NETWORK ? 1 : 2;
    if (testSteps[index]) return testSteps[index];
    return kind == THREAD_SERIAL    ? PollLocalDevices
           : kind == THREAD_NETWORK ? RunNetworkCycle
                                    : RunGsmModem;
}

bool GsmAllowed(int kind) {
    if (kind != THREAD_GSM) return true;
    if (!INI.SMSConfig.Allowed) {
        DebugPrint("\n GSM Modem communication not allowed ! \n");
        return false;
    }
    DebugPrint("\n Start GSM Modem timer thread ... \n");
    return true;
}

thread_local int OwnHeartbeat = 0; // the heartbeat slot of the thread, 0 for none
// The stop token of the calling thread when it is one of ours: one that was told to stop (and
// may outlive the wait for it) starts no threads any more.
thread_local std::stop_token OwnStopToken;

// How long a thread sleeps before its next step: the serial thread the bus devices' gap when a
// request is due, else until its next send can be due (its times count in seconds) or an
// answer completes; the GSM thread, which has no work of its own, only to write its heartbeat.
bool WaitForStep(std::stop_token token, int kind) {
    if (kind != THREAD_SERIAL)
        Sleep(token, 1s);
    else if (!NoComm && RequestDue())
        Sleep(token, std::chrono::milliseconds(REQUEST_GAP_MS));
    else
        serialWork.Wait(token, UntilNextSecond());
    return !token.stop_requested();
}

// The network step's period: 250 ms for remote polling and the SNMP slot, else a second for the
// heartbeat alone.
std::chrono::milliseconds NetworkPeriod() {
    return NetworkPeriodicWork() ? 250ms : 1000ms;
}

using SteadyTime = std::chrono::steady_clock::time_point;

std::chrono::milliseconds Until(SteadyTime when) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
    return std::max(left, 0ms);
}

// Waits for a datagram until the next step and takes it; false when none came. A datagram the
// receive could not take (another receive holds the sockets) is left for the step rather than
// polled for again at once.
bool TakeDatagram(std::stop_token token, SteadyTime nextStep) {
    if (Until(nextStep) == 0ms) return false;
    if (UDP_WaitForDatagram(static_cast<int>(Until(nextStep).count())) && !token.stop_requested()) {
        KeepThreadAlive();
        if (NetworkReceive()) return true;
    }
    Sleep(token, Until(nextStep));
    return false;
}

// The network thread answers each datagram as it arrives; its step keeps its period.
void NetworkBody(std::stop_token token, const THREAD_SLOT& slot, std::function<void()> step) {
    OwnHeartbeat = slot.heartbeat;
    if (!Sleep(token, 1s) || !WaitForCommunication(token, 250ms)) return;
    SteadyTime nextStep = std::chrono::steady_clock::now() + NetworkPeriod();
    while (!token.stop_requested()) {
        if (TakeDatagram(token, nextStep) || Until(nextStep) > 0ms) continue;
        if (token.stop_requested()) break;
        Heartbeats[slot.heartbeat] = MonotonicMilliseconds();
        step();
        nextStep = std::chrono::steady_clock::now() + NetworkPeriod();
    }
    DebugPrint(slot.exitTrace);
}

// Serial, network and GSM threads.
void RestartableBody(std::stop_token token, const THREAD_SLOT& slot, std::function<void()> step) {
    OwnHeartbeat = slot.heartbeat;
    if (!Sleep(token, 1s) || !WaitForCommunication(token, 250ms) || !GsmAllowed(slot.kind)) return;
    while (WaitForStep(token, slot.kind)) {
        Heartbeats[slot.heartbeat] = MonotonicMilliseconds();
        step();
    }
    DebugPrint(slot.exitTrace);
}

// The companions' tray state has a 500 ms step of its own, beside the cycles: each state goes
// out six times 500 ms apart (and an on-battery value every 500 ms while it changes). A cycle
// that finds a new state sends it at once and starts the step from there; once a step has
// nothing to send, the step rests until a cycle finds a state to send again.
class TRAY_STEPPER {
  public:
    // After each cycle.
    void AfterCycle(SteadyTime now) {
        if (Resting() || CompanionTrayChanged()) Step(now);
    }
    // When the step is due.
    void Tick(SteadyTime now) {
        if (!Resting() && now >= next) Step(now);
    }
    // How long the control thread may sleep for the tray: at most until the step is due.
    std::chrono::milliseconds Within(std::chrono::milliseconds wait) const {
        return Resting() ? wait : std::min(wait, Until(next));
    }

  private:
    static constexpr auto kTrayStep = 500ms;
    static constexpr SteadyTime kResting = SteadyTime::max();

    bool Resting() const { return next == kResting; }
    void Step(SteadyTime now) { next = UpdateCompanionTray() ? now + kTrayStep : kResting; }

    SteadyTime next = kResting;
};

// A cycle in each second, and one more whenever a status word changes; the tray's step
// between them.
void ControlBody(std::stop_token token, const THREAD_SLOT& slot) {
    if (!Sleep(token, 2s) || !WaitForCommunication(token, 500ms)) return;
    TRAY_STEPPER tray;
    while (true) {
        auto untilSecond = UntilNextSecond();
        auto second = std::chrono::system_clock::now() + untilSecond;
        bool changed = controlWork.Wait(token, tray.Within(untilSecond));
        if (token.stop_requested()) break;
        if (changed || std::chrono::system_clock::now() >= second) {
            if (RunControlCycle(changed) != 0) return;
            ExpireCompanionMessages();
            tray.AfterCycle(std::chrono::steady_clock::now());
        }
        tray.Tick(std::chrono::steady_clock::now());
    }
    DebugPrint(slot.exitTrace);
}

// Tells a watching service manager that the timer thread still runs, at half its interval.
void KeepServiceWatchdog(std::int64_t& lastSent) {
    static const std::int64_t interval = static_cast<std::int64_t>(ServiceWatchdogInterval());
    std::int64_t now = MonotonicMilliseconds();
    if (interval == 0 || (now - lastSent) * 2000 < interval) return;
    NotifyServiceManager("WATCHDOG=1");
    lastSent = now;
}

void TimerBody(std::stop_token token, const THREAD_SLOT& slot) {
    ProbeStartupFiles();
    SetAgentTime();
    StartCommunication();
    DebugPrint("\n Start communication and control ... \n");
    std::int64_t watchdogSent = 0;
    // A USB link's answer bytes are collected by the tick: then it runs every 250 ms.
    while (Sleep(token, DeviceLink.UsbMode ? 250ms : UntilNextSecond())) {
        SetAgentTime();
        MarkAgentAlive();
        CheckThreads();
        RunCommunicationTick();
        if (Debug.Console) DebugPrint(".");
        KeepServiceWatchdog(watchdogSent);
    }
    DebugPrint(slot.exitTrace);
}

// Starts one instance of a slot's thread; a running one is told to stop and retired first.
void Launch(THREAD_SLOT& slot) {
    if (slot.current) {
        slot.current->thread.request_stop();
        retired.push_back(std::move(slot.current));
    }
    auto instance = std::make_shared<Instance>();
    auto finished = instance->finished;
    std::function<void()> step = slot.heartbeat ? StepOf(slot.kind) : nullptr;
    instance->thread = std::jthread([&slot, finished, step](std::stop_token token) {
        OwnStopToken = token;
        if (slot.kind == kControlThread)
            ControlBody(token, slot);
        else if (slot.kind == kTimerThread)
            TimerBody(token, slot);
        else if (slot.kind == THREAD_NETWORK)
            NetworkBody(token, slot, step);
        else
            RestartableBody(token, slot, step);
        *finished = true;
    });
    slot.current = std::move(instance);
}

bool InScope(const THREAD_SLOT& slot, int kind) {
    return kind == THREAD_ALL || slot.kind == kind;
}

void JoinFinished() {
    std::erase_if(retired, [](const InstancePtr& instance) { return instance->finished->load(); });
}

// Waits a while for stopped instances, joins those that ended and lets go of the others
// (a thread cannot be joined from itself, and one still blocked cannot be waited for ever).
void JoinAll(std::vector<InstancePtr> instances) {
    auto deadline = std::chrono::steady_clock::now() + kJoinWait;
    for (InstancePtr& instance : instances) {
        if (instance->thread.get_id() == std::this_thread::get_id()) {
            instance->thread.detach();
            continue;
        }
        while (!*instance->finished && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        if (!*instance->finished) {
            DebugPrint("\nStop threads: a thread did not end in time");
            instance->thread.detach();
        }
    }
}

// The clock is read after the slot: a beat its thread wrote a moment after an earlier reading
// would look as if it came from the future.
bool Stale(int slot) {
    std::int64_t beat = Heartbeats[slot];
    std::int64_t now = MonotonicMilliseconds();
    return now - beat > kHangMilliseconds || beat > now;
}

} // namespace

std::uint32_t SetAgentTime() {
    auto now = static_cast<std::uint32_t>(std::time(nullptr));
    AgentTime = now;
    return now;
}

std::int64_t MonotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void KeepThreadAlive() {
    if (OwnHeartbeat) Heartbeats[OwnHeartbeat] = MonotonicMilliseconds();
}

void RefreshHeartbeats() {
    std::int64_t now = MonotonicMilliseconds();
    for (auto& slot : Heartbeats) slot = now;
}

void StartThreads(int kind) {
    std::lock_guard lock(threadsMutex);
    if (kind != THREAD_ALL && (stopping || OwnStopToken.stop_requested())) return;
    // The control cycle takes a decoded change at once rather than at its next second.
    StatusWordChanged = WakeControlCycle;
    DebugPrint("\nStart threads:");
    for (THREAD_SLOT& slot : threads) {
        if (!InScope(slot, kind)) continue;
        DebugPrint(slot.traceName);
        try {
            Launch(slot);
            DebugPrint("OK");
        } catch (const std::system_error&) {
            DebugPrint("Error!");
        }
    }
    RefreshHeartbeats();
}

void StopThreads(int kind) {
    DebugPrint("\nStop threads:");
    if (kind == THREAD_ALL || kind == THREAD_SERIAL) StopPortReader();
    if (kind == THREAD_ALL) StopCountdown();
    std::vector<InstancePtr> stopped;
    {
        std::lock_guard lock(threadsMutex);
        for (THREAD_SLOT& slot : threads) {
            if (!InScope(slot, kind) || !slot.current) continue;
            slot.current->thread.request_stop();
            retired.push_back(std::move(slot.current));
        }
        if (kind != THREAD_ALL) return;
        stopping = true;
        stopped.swap(retired);
    }
    JoinAll(std::move(stopped));
    // A thread that did not end in time was told to stop, so it restarts nothing; the module
    // may start threads again.
    std::lock_guard lock(threadsMutex);
    stopping = false;
}

void CheckThreads() {
    {
        std::lock_guard lock(threadsMutex);
        JoinFinished();
    }
    if (NoThreadTest) return;
    int kind = 0;
    if (Stale(4)) {
        DebugPrint("\nThread hang detected: SerialRQ ");
        kind = THREAD_SERIAL;
    }
    if (Stale(5)) {
        DebugPrint("\nThread hang detected: Network ");
        kind = THREAD_NETWORK;
    }
    if (Stale(6) && INI.SMSConfig.Allowed) {
        DebugPrint("\nThread hang detected: GSM ");
        kind = THREAD_GSM;
    }
    if (kind == 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "Thread hang detected [%u] - threads restarted",
                  static_cast<unsigned>(kind));
    LogEvent(text, AGENT_EVENT_CODE, false);
    DebugPrint("\nThreads restarting ... ");
    StopThreads(kind);
    StartThreads(kind);
}

void WakeControlCycle() {
    controlWork.Raise();
}

void WakeSerialStep() {
    serialWork.Raise();
}

void SetControlCycleForTest(std::function<int(bool)> cycle) {
    std::lock_guard lock(threadsMutex);
    testControlCycle = std::move(cycle);
}

void SetThreadStepForTest(int kind, std::function<void()> step) {
    std::lock_guard lock(threadsMutex);
    testSteps[kind == THREAD_SERIAL ? 0 : kind == THREAD_NETWORK ? 1 : 2] = std::move(step);
}
