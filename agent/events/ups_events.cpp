#include "agent/events/ups_events.h"

#include "agent/control_cycle.h"
#include "agent/events/event_recorder.h"
#include "agent/events/event_tables.h"
#include "common/block/shared_memory.h"
#include "common/config/device_type.h"
#include "common/debug_print.h"

#include <algorithm>

BYTE ShutdownTimeReason = SHUTTIME_BY_DELAY;

namespace {

constexpr std::int32_t MAX_SHUTDOWN_TIME = 0xFFFF;

// The StatusWord bit of each pair of events 0-21.
constexpr WORD EVENT_BITS[UPS_EVENT_COUNT / 2] = {
    ST_COMM_LOST,   ST_ON_BATTERY, ST_LOW_BATTERY, ST_OVERLOAD,   ST_ON_BYPASS,         ST_FAULT,
    ST_TEMPERATURE, ST_OUTPUT_BAD, ST_BATTERY_BAD, ST_BYPASS_BAD, ST_SHUTDOWN_IMMINENT,
};

// Marks set by a job's Shutdown action, kept until the shutdown procedure has used them.
bool UpsOffHeld[SM_DEV_COUNT] = {};

// The runtime rule's last time from a reported runtime, in the battery period that began at
// Period (the on-battery StartTime): a lost link wipes the runtime, not the battery's drain.
struct LAST_RUNTIME {
    DWORD Period = 0;
    DWORD Seen = 0;
    std::int32_t Seconds = 0;
};
LAST_RUNTIME LastRuntime[SM_DEV_COUNT];

// The time left by the last runtime seen in this battery period, less the time since.
void RuntimeFromLastSeen(int device, DWORD period, std::uint32_t now, std::int32_t& seconds) {
    const LAST_RUNTIME& last = LastRuntime[device];
    if (period == 0 || last.Period != period) return;
    const std::int64_t since = now > last.Seen ? std::int64_t(now) - last.Seen : 0;
    seconds = static_cast<std::int32_t>(std::max<std::int64_t>(last.Seconds - since, 0));
}

// A KAVOR UPS of these kinds feeds its load from the bypass by design: that is no bypass event
// while its output is on.
bool BypassByDesign(const SM_DEV& dev) {
    WORD status = dev.UPSShutStatus.StatusWord;
    return dev.DeviceType == DEVTYPE_KAVOR && (dev.UPSType == '3' || dev.UPSType == '4') &&
           (status & ST_BYPASS_FEED) && !(status & ST_OUTPUT_OFF);
}

bool AnyCabinetAlarm(const SM_DEV& dev, BYTE mask) {
    return std::any_of(std::begin(dev.CbxCabinet), std::end(dev.CbxCabinet),
                       [mask](const CBX_CABINET& cabinet) { return cabinet.Alarms[4] & mask; });
}

bool DeviceCondition(const SM_DEV& dev, int event) {
    if (event < UPS_EVENT_COUNT) return UpsEventCondition(dev, event);
    return EventHooks.SensorCondition && EventHooks.SensorCondition(event);
}

void EvaluateEvent(int device, const SM_DEV& dev, int event, bool runActions, std::uint32_t now) {
    const bool system = dev.DeviceType == DEVTYPE_CBX;
    UpdateEventActivity(TABLE_DEVICE, device, event, DeviceCondition(dev, event), now);
    if (system) {
        bool condition = event < CBX_EVENT_COUNT && CbxEventCondition(dev, event);
        UpdateEventActivity(TABLE_CBX, device, event, condition, now);
    }
    if (!runActions) {
        // The groups run this member's actions; an event that ended still starts afresh.
        ForgetTimingWhenInactive(DeviceEvents[device][event]);
        if (system) ForgetTimingWhenInactive(CbxEvents[device][event]);
        return;
    }
    if (system) RunDueActions(TABLE_CBX, device, event, now);
    RunDueActions(TABLE_DEVICE, device, event, now);
}

std::int32_t Clamp(std::int64_t seconds) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, 0, MAX_SHUTDOWN_TIME));
}

// The device's own shutdown rules once its events have run: the battery rules, the low
// battery, the countdown candidate and the request.
void DeviceShutdownRules(int device, SM_DEV& dev, std::uint32_t now) {
    const bool system = INI.UPS[device].SystemShutdown;
    const bool onBattery = DeviceEvents[device][EVENT_ON_BATTERY].Active;
    const bool lowBattery = DeviceEvents[device][EVENT_LOW_BATTERY].Active;
    if (onBattery && system) {
        SHUTDOWN_TIMES times;
        CalculateShutdownTime(device, now, times);
        // At or below: the battery fold of the actions may have lowered the time to this
        // value already, and the reason must still name the rule.
        std::int32_t earliest = std::min(times.ByDelay, times.ByRuntime);
        if (earliest < MAX_SHUTDOWN_TIME && earliest <= DeviceShutdownTime) {
            bool byDelay = times.ByDelay < times.ByRuntime;
            DeviceShutdownTime = byDelay ? times.ByDelay : times.ByRuntime;
            ShutdownTimeReason = byDelay ? SHUTTIME_BY_DELAY : SHUTTIME_BY_RUNTIME;
        }
    }
    if (DeviceShutdownTime < 0) DeviceShutdownTime = 0;
    // Without a system shutdown of its own, a low battery starts no countdown that never ends.
    if (system && onBattery && lowBattery) {
        DeviceShutdownTime = 0;
        ShutdownTimeReason = SHUTTIME_LOW_BATTERY;
    }
    CycleState.CountdownCandidate = static_cast<WORD>(
        std::min<std::int32_t>(CycleState.CountdownCandidate, DeviceShutdownTime));
    if (system && DeviceShutdownTime == 0) {
        CycleState.ShutdownRequest = 1;
        if (onBattery)
            CycleState.ShutdownReasonCode = lowBattery ? REASON_LOW_BATTERY : REASON_ON_BATTERY;
        CycleState.ShutdownDeviceIndex = static_cast<WORD>(device);
        if (dev.UPSShutdownDelay != -1) dev.UPSOffState = UPSOFF_ASKED;
    } else if (!(UpsOffHeld[device] && dev.UPSOffState == UPSOFF_ASKED)) {
        UpsOffHeld[device] = false;
        dev.UPSOffState = UPSOFF_NONE;
    }
}

} // namespace

bool SensorAttached(const SM_DEV& dev) {
    return dev.SensorData[0].State != SENSOR_ABSENT;
}

bool UpsEventCondition(const SM_DEV& dev, int event) {
    if (event < 0 || event >= UPS_EVENT_COUNT) return false;
    if ((event == EVENT_ON_BYPASS || event == EVENT_OFF_BYPASS) && BypassByDesign(dev))
        return false;
    return dev.UPSShutStatus.StatusWord & EVENT_BITS[event / 2];
}

bool CbxEventCondition(const SM_DEV& dev, int event) {
    const BYTE system = dev.CbxAlarms[4];  // record byte 222
    const BYTE general = dev.CbxAlarms[5]; // record byte 223
    switch (event / 2) {
    case 0:
        return general & 0x10;
    case 1:
        return AnyCabinetAlarm(dev, 0x04);
    case 2:
        return AnyCabinetAlarm(dev, 0x08);
    case 3:
        return system & 0x40;
    case 4:
        return system & 0x80;
    case 5:
        return system & 0x34;
    default:
        return false;
    }
}

// Only a named group acts for its members: a member of an unnamed one keeps its own actions
// and shutdown.
int IsGroupMember(int device) {
    for (const INI_GROUP& group : INI.Group)
        if (group.Name[0] != '\0')
            for (WORD member : group.UPS)
                if (member != 0 && member == device + 1) return 1;
    return 0;
}

int UpsDeviceEvents(std::uint32_t now) {
    const WORD device = EventDevice;
    if (device >= SM_DEV_COUNT || !SMDevices[device]) return 0;
    SM_DEV& dev = *SMDevices[device];
    const bool member = IsGroupMember(device);
    const bool groupActions = member && INI.System.DeviceActions;
    const int count = SensorAttached(dev) ? UPS_SENSOR_EVENT_COUNT : UPS_EVENT_COUNT;
    for (int e = 0; e < count; ++e) EvaluateEvent(device, dev, e, !groupActions, now);
    if (!groupActions && EventHooks.SensorCommandSwitch) EventHooks.SensorCommandSwitch();
    // The groups track a member's events; its actions or its shutdown are theirs.
    if (groupActions) return 1;
    if (member && INI.System.DisableShutdownForSingleUPS) return 2;
    DeviceShutdownRules(device, dev, now);
    return 0;
}

WORD CalculateShutdownTime(int device, std::uint32_t now, SHUTDOWN_TIMES& times) {
    if (device < 0 || device >= SM_DEV_COUNT || !SMDevices[device] ||
        !INI.UPS[device].SystemShutdown)
        return MAX_SHUTDOWN_TIME;
    const UPS_SHUT_STATUS& status = SMDevices[device]->UPSShutStatus;
    const std::int64_t onBattery =
        std::int64_t(now) - std::int64_t(DeviceEvents[device][EVENT_ON_BATTERY].StartTime);
    const std::int32_t battime = status.Battime;
    const std::int32_t lead = status.ShutdownBattTime;
    if (status.ShutType & SHUTTYPE_DELAY_ALLOW)
        times.ByDelay = static_cast<std::int32_t>(WORD(status.BatteryLife) - onBattery);
    if ((status.ShutType & SHUTTYPE_LEAD_ALLOW) && battime != 0) {
        const DWORD period = DeviceEvents[device][EVENT_ON_BATTERY].StartTime;
        if (battime == VALUE_NOT_AVAILABLE) {
            if (status.StatusWord & ST_COMM_LOST)
                RuntimeFromLastSeen(device, period, now, times.ByRuntime);
        } else {
            times.ByRuntime = battime <= lead ? 0 : (battime - lead) * 60;
            if (period != 0) LastRuntime[device] = {period, now, times.ByRuntime};
        }
    }
    const std::int32_t result = Clamp(std::min(times.ByDelay, times.ByRuntime));
    if (Debug.Level > 5) {
        DebugPrintf("\n\rCalculateShutdownTime - Device:%d ShutType:%u BatteryLife:%u "
                    "OnBattery:%lld Battime:%d ShutdownBattTime:%d",
                    device, unsigned(status.ShutType), unsigned(WORD(status.BatteryLife)),
                    static_cast<long long>(onBattery), battime, lead);
        DebugPrintf("\n\rCalculateShutdownTime - ByDelay:%d ByRuntime:%d Result:%d", times.ByDelay,
                    times.ByRuntime, result);
    }
    return static_cast<WORD>(result);
}

bool FoldsShutdownTime(int device) {
    return !(IsGroupMember(device) && INI.System.DisableShutdownForSingleUPS);
}

void FoldShutdownTime(std::int32_t seconds) {
    const std::int32_t value = Clamp(seconds);
    CycleState.CountdownCandidate =
        static_cast<WORD>(std::min<std::int32_t>(CycleState.CountdownCandidate, value));
    DeviceShutdownTime = std::min(DeviceShutdownTime, value);
    if (BlockCountdown() == COUNTDOWN_NONE)
        SetBlockCountdown(static_cast<std::int16_t>(CycleState.CountdownCandidate));
}

void FoldBatteryShutdownTime(int device, std::uint32_t now) {
    // The events before the on-battery one run while its Active still tells the last cycle:
    // a device back on mains folds no battery time.
    const SM_DEV* dev = SMDevices[device];
    if (!dev || !UpsEventCondition(*dev, EVENT_ON_BATTERY)) return;
    if (!DeviceEvents[device][EVENT_ON_BATTERY].Active || !INI.UPS[device].SystemShutdown) return;
    SHUTDOWN_TIMES times;
    FoldShutdownTime(CalculateShutdownTime(device, now, times));
}

void ForgetLastRuntime(int device) {
    if (device >= 0 && device < SM_DEV_COUNT) LastRuntime[device] = {};
}

void HoldUpsOffMark(int device) {
    if (device >= 0 && device < SM_DEV_COUNT) UpsOffHeld[device] = true;
}

void ReleaseUpsOffMarks() {
    for (int device = 0; device < SM_DEV_COUNT; ++device) {
        if (!UpsOffHeld[device]) continue;
        UpsOffHeld[device] = false;
        if (SMDevices[device] && SMDevices[device]->UPSOffState == UPSOFF_ASKED)
            SMDevices[device]->UPSOffState = UPSOFF_NONE;
    }
}
