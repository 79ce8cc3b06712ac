// The control cycle: the agent's decision step, run by the control thread every second and as
// soon as a device's status word changes. It
// evaluates every device's events, samples the data logs, evaluates the groups, drives the
// shutdown countdown and the system shutdown, and gives the HTML pages and the scheduler their
// turn. The state it builds is shared with the countdown, the pipe and the shutdown procedure.
#pragma once

#include "common/block/shared_memory_block.h"

#include <atomic>
#include <cstdint>
#include <functional>

constexpr WORD NO_CANDIDATE = 0xFFFF; // CountdownCandidate: no shutdown ahead
// A CountdownCandidate below this starts the companions' countdown.
constexpr WORD COUNTDOWN_START_LIMIT = 20;

// Shutdown reason codes besides the event numbers 0-35 of the Shutdown action that fired.
enum SHUTDOWN_REASON : BYTE {
    REASON_ON_BATTERY = 2,     // the device's shutdown time ran out on battery
    REASON_LOW_BATTERY = 4,    // on battery with low battery
    REASON_SCHEDULED = 96,     // scheduler: system shutdown
    REASON_SCHEDULED_OFF = 97, // scheduler: UPS off, then system shutdown
    REASON_NONE = 98,          // no device event gave the request
    REASON_COMMANDED = 99,     // the companion's shutdown request
    REASON_GROUP_BATTERY = 201,
    REASON_GROUP_SYSTEM = 202,
};

// Arguments of the system shutdown procedure.
enum SHUTDOWN_MODE : int {
    SHUTDOWN_MARKED_UPS = 0, // switch off the devices whose UPSOffState is 1
    SHUTDOWN_LOCAL_UPS = 1,  // switch off every local device after 60 s
    SHUTDOWN_GROUP_UPS = 2,  // switch off the members of ShutdownGroup
};

enum COUNTDOWN_STATE : BYTE {
    COUNTDOWN_IDLE = 0,
    COUNTDOWN_AUTOMATIC = 1, // driven by the control cycle
    COUNTDOWN_COMMANDED = 2, // asked by a user through the companion
};

// One cycle's summary: the copy being built, and the copy of the last completed cycle.
struct CYCLE_STATE {
    WORD AllStatusWord;      // OR of every UPS-family StatusWord
    BYTE AllCommStatus;      // OR of their CommStatus
    BYTE ShutdownRequest;    // the system shutdown is due
    BYTE CancelRequest;      // the countdown's cause has gone
    BYTE ShutdownReasonCode; // SHUTDOWN_REASON or event number
    WORD ShutdownDeviceIndex;
    WORD ShutdownGroupIndex;
    WORD CountdownCandidate; // seconds until the earliest shutdown; NO_CANDIDATE none
};
extern CYCLE_STATE CycleState;          // being built; event code writes it
extern CYCLE_STATE CompletedCycleState; // the last completed cycle; readers take this one

// The shutdown in progress. The pipe and countdown threads write it too, field by field.
struct SHUTDOWN_STATE {
    std::atomic<BYTE> CountdownState{COUNTDOWN_IDLE};
    std::atomic<BYTE> ShutdownReason{REASON_NONE};
    std::atomic<WORD> ShutdownDevice{0xFFFF};
    std::atomic<WORD> ShutdownGroup{0xFFFF};
    std::atomic<BYTE> CountdownCancelled{0}; // a countdown was aborted; its cause still holds
    std::atomic<DWORD> CountdownStart{0};
    std::atomic<DWORD> CountdownTick{0};
    std::atomic<WORD> CountdownSeconds{0};
};
extern SHUTDOWN_STATE ShutdownState;

// The group event being handled (0xFFFF none), beside EventDevice and CurrentGroup.
extern std::atomic<WORD> CurrentGroupEvent;
// Seconds until the device being handled requires the system shutdown.
extern std::int32_t DeviceShutdownTime;

// SM_HEADER Countdown, which other threads and processes read and write.
std::int16_t BlockCountdown();
void SetBlockCountdown(std::int16_t seconds);

// What the cycle asks of the modules around it, in the order of its steps. An unset hook is
// skipped (a shutdown procedure that is not there counts as not started).
struct CONTROL_HOOKS {
    // The STS and DBX event families, for EventDevice.
    std::function<void(std::uint32_t now)> StsEvents;
    std::function<void(std::uint32_t now)> DbxEvents;
    // The parallel groups, after all devices.
    std::function<void(std::uint32_t now)> EvaluateGroups;
    // The countdown shown by the companions: begin (flag 0: automatic) and cancel.
    std::function<void(int startThread)> BeginCountdown;
    std::function<void()> CancelCountdown;
    // The system shutdown procedure; 0 when the system is going down.
    std::function<int(int mode)> ShutdownProcedure;
    // The HTML status pages when due, then the scheduler's tick.
    std::function<void(std::uint32_t now)> RefreshHtmlPages;
    std::function<void(std::uint32_t now)> SchedulerTick;
};
extern CONTROL_HOOKS ControlHooks;

// One control cycle at agent time now (the system clock when 0). 0 normally, 1 when the
// system shutdown procedure was started and the control thread ends. A cycle works once in each
// second; statusChanged lets a second one in the same second evaluate the devices again (its
// time-based counting sees the same second), without the HTML pages and the scheduler.
int ControlCycle(std::uint32_t now, bool statusChanged = false);

// The start values of the cycle summaries and of ShutdownState (agent start, and after a
// hibernation), with no cycle counted yet.
void ResetCycleState();
