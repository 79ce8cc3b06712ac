// The events of a UPS-family device (every type but STS and DBX): its status-word events, the
// system events of a CBX device, and the seconds until the device requires the system
// shutdown, which feed the countdown candidate and the shutdown request.
#pragma once

#include "common/block/shared_memory_block.h"

#include <cstdint>

// Events of the status word; with an attached sensor also the eight sensor events.
constexpr int UPS_EVENT_COUNT = 22;
constexpr int UPS_SENSOR_EVENT_COUNT = 30;
constexpr int CBX_EVENT_COUNT = 12;
constexpr int FIRST_SENSOR_EVENT = 22;

enum UPS_EVENT : int {
    EVENT_COMM_LOST = 0,
    EVENT_ON_BATTERY = 2,
    EVENT_LOW_BATTERY = 4,
    EVENT_ON_BYPASS = 8,
    EVENT_OFF_BYPASS = 9,
};

// Which rule gave the device's shutdown time; printed with the on-battery shutdown reason.
enum SHUTDOWN_TIME_REASON : BYTE {
    SHUTTIME_BY_DELAY = 0,
    SHUTTIME_BY_RUNTIME = 1,
    SHUTTIME_LOW_BATTERY = 3,
};
extern BYTE ShutdownTimeReason;

// Seconds until the shutdown by each rule; a rule that is off leaves its value as it was.
struct SHUTDOWN_TIMES {
    std::int32_t ByDelay = 0xFFFF;
    std::int32_t ByRuntime = 0xFFFF;
};

// A sensor is attached when the state of the device's first sensor record is not absent.
bool SensorAttached(const SM_DEV& dev);
// The condition of status-word event 0-21 of the device.
bool UpsEventCondition(const SM_DEV& dev, int event);
// The condition of CBX system event 0-11 of a CBX device.
bool CbxEventCondition(const SM_DEV& dev, int event);

// The events of EventDevice at agent time now: conditions, actions, and the device's shutdown
// time in DeviceShutdownTime. 1 for a group member whose actions the groups run, 2 for one
// whose shutdown the groups decide, else 0.
int UpsDeviceEvents(std::uint32_t now);
// 1 when the device is a member of any named group, else 0.
int IsGroupMember(int device);
// The device's seconds until the shutdown by the delay and the runtime rules (into times) and
// their minimum, 0-65535; 65535 when its [UPS_NN] SystemShutdown is off.
WORD CalculateShutdownTime(int device, std::uint32_t now, SHUTDOWN_TIMES& times);

// Whether a UPS-family device folds its waiting shutdowns into the countdown: a group member
// does not while [System] DisableShutdownForSingleUPS is set.
bool FoldsShutdownTime(int device);
// A waiting shutdown in seconds lowers the countdown candidate and DeviceShutdownTime, and
// starts the block's Countdown when none runs.
void FoldShutdownTime(std::int32_t seconds);
// Folds the device's rule-based shutdown time while it is on battery with SystemShutdown.
void FoldBatteryShutdownTime(int device, std::uint32_t now);

// Drops the runtime the device last reported on battery (its event tables are new).
void ForgetLastRuntime(int device);

// A job's Shutdown action marked the device to be switched off: the mark stays until the
// shutdown procedure has used it, or the shutdown it came with was cancelled.
void HoldUpsOffMark(int device);
void ReleaseUpsOffMarks();
