/*
 * Turns the state of the devices into events, a countdown and, when due, a system shutdown.
 * ControlCycle resets CycleState, lets the device and group evaluation fill it in, copies it to
 * CompletedCycleState and takes its decisions on that copy: UpdateCountdown first, then
 * StartShutdown or CancelShutdown. The order matters, because UpdateCountdown may withdraw a
 * shutdown request or raise a cancel request for the next steps. ShutdownState carries the
 * countdown's phase from cycle to cycle, while the countdown figure itself lives in the shared
 * block.
 */
#include "agent/control_cycle.h"

#include "agent/events/event_recorder.h"
#include "agent/events/event_tables.h"
#include "agent/events/ups_events.h"
#include "common/block/shared_memory.h"

#include <cstddef>
#include <ctime>

CYCLE_STATE CycleState;
CYCLE_STATE CompletedCycleState;
SHUTDOWN_STATE ShutdownState;
std::atomic<WORD> CurrentGroupEvent{NO_INDEX};
std::int32_t DeviceShutdownTime = 0xFFFF;
CONTROL_HOOKS ControlHooks;

namespace {

constexpr CYCLE_STATE CYCLE_START = {0, 0, 0, 0, REASON_NONE, NO_INDEX, NO_INDEX, NO_CANDIDATE};

// The agent time of the last cycle that did its work: a cycle works once in each second. A
// clock set back is a new second too, or the cycle would stall until the clock caught up.
std::uint32_t LastCycleTime = 0;

std::int16_t* CountdownField() {
    static_assert(offsetof(SM_HEADER, Countdown) % alignof(std::int16_t) == 0);
    return reinterpret_cast<std::int16_t*>(reinterpret_cast<BYTE*>(SMHeader) +
                                           offsetof(SM_HEADER, Countdown));
}

void WriteHeartbeat(std::uint32_t now) {
    auto* heartbeat = reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(SMHeader) +
                                               offsetof(SM_HEADER, Heartbeat));
    static_assert(offsetof(SM_HEADER, Heartbeat) % alignof(DWORD) == 0);
    __atomic_store_n(heartbeat, now, __ATOMIC_RELEASE);
    WriteFlag(SMHeader->Running, 1);
}

void UpsFamilyDevice(int device, SM_DEV& dev, std::uint32_t now) {
    DeviceShutdownTime = 0xFFFF;
    UpsDeviceEvents(now);
    const WORD status = dev.UPSShutStatus.StatusWord;
    if (INI.System.DataLog && !(status & ST_COMM_LOST)) SampleDataLog(device, now);
    CycleState.AllStatusWord |= status;
    CycleState.AllCommStatus |= dev.CommStatus;
    // Left at 0xFFFF, the time is narrowed to -1, the same value as with SystemShutdown off; 120
    // is stored as 120. A negative time leaves the field as it was.
    if (DeviceShutdownTime >= 0)
        dev.UPSShutStatus.ShutdownTime = INI.UPS[device].SystemShutdown
                                             ? static_cast<std::int16_t>(DeviceShutdownTime)
                                             : std::int16_t(-1);
}

// Every configured device's events, in index order. True when a UPS-family device was seen.
bool EvaluateDevices(std::uint32_t now) {
    bool upsSeen = false;
    for (int device = 0; device < SM_DEV_COUNT; ++device) {
        SM_DEV* dev = SMDevices[device];
        if (!dev || dev->Name[0] == '\0') continue;
        // The event code gets only the time as an argument and finds its device here, so this is
        // set before the first hook runs.
        EventDevice = static_cast<WORD>(device);
        if (EventHooks.ClearSensorAlarm) EventHooks.ClearSensorAlarm();
        switch (EventFamily(dev->DeviceType)) {
        case FAMILY_STS:
            if (ControlHooks.StsEvents) ControlHooks.StsEvents(now);
            break;
        case FAMILY_DBX:
            if (ControlHooks.DbxEvents) ControlHooks.DbxEvents(now);
            break;
        default:
            UpsFamilyDevice(device, *dev, now);
            upsSeen = true;
        }
        if (EventHooks.PublishSensorAlarm) EventHooks.PublishSensorAlarm();
    }
    return upsSeen;
}

// The countdown follows the candidate; a cancelled countdown stays suppressed until its
// cause has gone; a candidate below the limit starts the companions' countdown.
void UpdateCountdown(CYCLE_STATE& cycle) {
    if (ShutdownState.CountdownState == COUNTDOWN_COMMANDED) {
        // A user's countdown yields only to an earlier shutdown: with 60 s left, a candidate of 45
        // takes over and the countdown becomes automatic, while 90 or NO_CANDIDATE changes
        // nothing. The cast makes a negative countdown a large number, so -1 compares as 65535.
        if (cycle.CountdownCandidate < static_cast<WORD>(BlockCountdown())) {
            SetBlockCountdown(static_cast<std::int16_t>(cycle.CountdownCandidate));
            ShutdownState.CountdownState = COUNTDOWN_AUTOMATIC;
        }
    } else {
        SetBlockCountdown(static_cast<std::int16_t>(cycle.CountdownCandidate));
    }
    if (ShutdownState.CountdownState == COUNTDOWN_AUTOMATIC &&
        cycle.CountdownCandidate == NO_CANDIDATE)
        cycle.CancelRequest = 1;
    if (ShutdownState.CountdownCancelled) {
        // Outside a commanded countdown the block was just set from the candidate, so this test
        // sees whether the cause still holds.
        if (BlockCountdown() == COUNTDOWN_NONE) {
            ShutdownState.CountdownCancelled = 0;
        } else {
            cycle.CancelRequest = 1;
            cycle.ShutdownRequest = 0;
            cycle.CountdownCandidate = NO_CANDIDATE;
            SetBlockCountdown(COUNTDOWN_NONE);
            ReleaseUpsOffMarks();
        }
    }
    // 19 starts it, 20 does not yet. A Shutdown action sets the candidate to 0, so its countdown
    // can begin here, before StartShutdown runs in the same cycle.
    if (cycle.CountdownCandidate < COUNTDOWN_START_LIMIT && !cycle.CancelRequest &&
        ShutdownState.CountdownState == COUNTDOWN_IDLE) {
        ShutdownState.CountdownState = COUNTDOWN_AUTOMATIC;
        if (ControlHooks.BeginCountdown) ControlHooks.BeginCountdown(0);
    }
}

// True when the system shutdown procedure was started and the system is going down.
bool StartShutdown(CYCLE_STATE& cycle) {
    // ShutdownState is filled before the procedure is called, since the group mode works from
    // ShutdownGroup. With both requests cleared, a procedure that fails or is not set lets
    // ControlCycle go on without a cancel.
    cycle.ShutdownRequest = 0;
    cycle.CancelRequest = 0;
    ShutdownState.CountdownSeconds = 0;
    ShutdownState.CountdownState = COUNTDOWN_AUTOMATIC;
    ShutdownState.ShutdownReason = cycle.ShutdownReasonCode;
    ShutdownState.ShutdownDevice = cycle.ShutdownDeviceIndex;
    ShutdownState.ShutdownGroup = cycle.ShutdownGroupIndex;
    // A device's request wins over a group's: device 3 and group 1 in one cycle give
    // SHUTDOWN_MARKED_UPS.
    const bool group =
        cycle.ShutdownDeviceIndex == NO_INDEX && cycle.ShutdownGroupIndex != NO_INDEX;
    const int mode = group ? SHUTDOWN_GROUP_UPS : SHUTDOWN_MARKED_UPS;
    return ControlHooks.ShutdownProcedure && ControlHooks.ShutdownProcedure(mode) == 0;
}

void CancelShutdown(CYCLE_STATE& cycle) {
    cycle.CountdownCandidate = NO_CANDIDATE;
    cycle.ShutdownRequest = 0;
    cycle.CancelRequest = 0;
    ReleaseUpsOffMarks();
    if (ShutdownState.CountdownState != COUNTDOWN_AUTOMATIC) return;
    SetBlockCountdown(COUNTDOWN_NONE);
    ShutdownState.CountdownState = COUNTDOWN_IDLE;
    if (ControlHooks.CancelCountdown) ControlHooks.CancelCountdown();
}

} // namespace

std::int16_t BlockCountdown() {
    return SMHeader ? __atomic_load_n(CountdownField(), __ATOMIC_ACQUIRE) : COUNTDOWN_NONE;
}

void SetBlockCountdown(std::int16_t seconds) {
    if (SMHeader) __atomic_store_n(CountdownField(), seconds, __ATOMIC_RELEASE);
}

int ControlCycle(std::uint32_t now, bool statusChanged) {
    // A call that returns early leaves CycleState at its start values, while CompletedCycleState
    // still holds the last finished evaluation.
    CycleState = CYCLE_START;
    if (now == 0) now = static_cast<std::uint32_t>(std::time(nullptr));
    if (!SMHeader) return 0;
    // Written even when the cycle then has no work to do, so repeated calls in one second still
    // show a live agent.
    WriteHeartbeat(now);
    const bool again = now == LastCycleTime;
    if (again && !statusChanged) return 0;
    LastCycleTime = now;

    // Without a UPS-family device groups, pages and the scheduler have nothing to work on, but
    // the Shutdown action of an STS or DBX still needs the countdown and the shutdown steps.
    const bool upsSeen = EvaluateDevices(now);
    if (upsSeen && INI.System.EnabledGroups && ControlHooks.EvaluateGroups)
        ControlHooks.EvaluateGroups(now);

    EventDevice = NO_INDEX;
    CurrentGroup = NO_INDEX;
    CurrentGroupEvent = NO_INDEX;
    CompletedCycleState = CycleState;
    CYCLE_STATE& cycle = CompletedCycleState;
    UpdateCountdown(cycle);
    if (cycle.ShutdownRequest && StartShutdown(cycle)) return 1;
    if (cycle.CancelRequest) CancelShutdown(cycle);
    // Second 1000, evaluated again after a status change, stops here, so the pages and the
    // scheduler are not run twice for it.
    if (!upsSeen || again) return 0;

    if (ControlHooks.RefreshHtmlPages) ControlHooks.RefreshHtmlPages(now);
    if (ControlHooks.SchedulerTick) ControlHooks.SchedulerTick(now);
    return 0;
}

void ResetCycleState() {
    CycleState = CompletedCycleState = CYCLE_START;
    ShutdownState.CountdownState = COUNTDOWN_IDLE;
    ShutdownState.ShutdownReason = REASON_NONE;
    ShutdownState.ShutdownDevice = NO_INDEX;
    ShutdownState.ShutdownGroup = NO_INDEX;
    ShutdownState.CountdownCancelled = 0;
    ShutdownState.CountdownStart = 0;
    ShutdownState.CountdownTick = 0;
    ShutdownState.CountdownSeconds = 0;
    DeviceShutdownTime = 0xFFFF;
    // With 0 here the next cycle works even in a second that already had one.
    LastCycleTime = 0;
}
