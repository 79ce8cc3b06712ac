// The run-time event tables that all event code shares: one row of 36 events per device (and
// a second row for the system events of a CBX device), the group events, their start values
// from the job files, and the rule by which an active event runs its actions.
#pragma once

#include "common/config/ini_structure.h"

#include <array>
#include <cstdint>
#include <functional>

constexpr int EVENT_COUNT = 36;
constexpr int ACTION_COUNT = 7;
constexpr int DEVICE_COUNT = MAX_UPS;

// Action kinds, in the order of ACTION_STATE and of the ExecuteAction argument.
enum ACTION_KIND : int {
    ACTION_LOG = 0,
    ACTION_EXECUTE = 1,
    ACTION_LOCAL_MESSAGE = 2,
    ACTION_NET_MESSAGE = 3,
    ACTION_SHUTDOWN = 4,
    ACTION_EMAIL = 5,
    ACTION_SMS = 6,
};

// Event families; a CBX device's second row is the CBX family.
enum EVENT_FAMILY : int { FAMILY_UPS = 0, FAMILY_STS = 1, FAMILY_DBX = 2, FAMILY_CBX = 3 };
constexpr int FAMILY_COUNT = 4;

enum EVENT_TABLE : int { TABLE_DEVICE = 0, TABLE_CBX = 1 };

struct ACTION_STATE {
    BYTE Enabled; // low byte of the job's action key
    BYTE Reserved[3];
    DWORD LastRun; // agent time of the last run since the event became active; 0 not yet
    WORD Interval; // seconds between repeated runs; 0 runs once
    WORD Delay;    // seconds the event must have been active before the first run
};

struct EVENT_STATE {
    BYTE Inverted; // active while the condition is absent (the back-to-normal event)
    BYTE Active;
    BYTE Blocked; // the actions may not run until the partner has been active
    BYTE Reserved;
    DWORD StartTime; // agent time at which the event became active; 0 while inactive
    ACTION_STATE Actions[ACTION_COUNT];
    WORD TextSlot; // language text of the default message; 0 none
};

struct GROUP_EVENT_STATE {
    DWORD StartTime;
    BYTE Reserved4[4];
    ACTION_STATE Actions[ACTION_COUNT];
    BYTE Active;
    BYTE Reserved1;
    BYTE MemberCount;
    BYTE InEventCount;
    BYTE CommLostCount;
    BYTE Reserved3[3];
};

extern EVENT_STATE DeviceEvents[DEVICE_COUNT][EVENT_COUNT];
extern EVENT_STATE CbxEvents[DEVICE_COUNT][EVENT_COUNT];
extern GROUP_EVENT_STATE GroupEvents[MAX_GROUP][MAX_GROUP_EVENT];

// Language text of each event's default message, by family.
using EVENT_TEXT_TABLE = std::array<std::array<WORD, EVENT_COUNT>, FAMILY_COUNT>;
extern const EVENT_TEXT_TABLE EventTextSlots;

// The family of a device's first row.
EVENT_FAMILY EventFamily(BYTE deviceType);
// The event whose Blocked flag an active event clears; -1 for none.
int EventPartner(EVENT_FAMILY family, int event);

// What the event code asks of the actions and the environment sensors. Each works on
// EventDevice; an unset hook does nothing (an unset condition never holds).
struct EVENT_HOOKS {
    // Runs one action of an event (cbx: the CBX row).
    std::function<void(int event, int action, bool cbx)> ExecuteAction;
    // The sensors' alarm states back to normal, when the tables are built.
    std::function<void()> ResetSensorStates;
    // Before the device's events: no sensor of it is in alarm yet.
    std::function<void()> ClearSensorAlarm;
    // Sensor condition 22-29 of the device (the UPS event numbers).
    std::function<bool(int condition)> SensorCondition;
    // After the device's events: switch the sensors' outputs.
    std::function<void()> SensorCommandSwitch;
    // Once the device's events are done: its sensor alarm for the status word.
    std::function<void()> PublishSensorAlarm;
};
extern EVENT_HOOKS EventHooks;

// Fills the device's rows from its family, the job files and the texts, resets the group
// events from the group files, the sensors' states and the data-log sample times.
void BuildEventTables(int device);

// One evaluated event of the device: Active from the condition, the partner's Blocked
// cleared and StartTime set while active.
void UpdateEventActivity(EVENT_TABLE table, int device, int event, bool condition,
                         std::uint32_t now);

// An event (EVENT_STATE or GROUP_EVENT_STATE) that is not active forgets when it started and
// when its actions ran, so its next activation starts afresh. True when it was inactive.
template <typename EVENT> bool ForgetTimingWhenInactive(EVENT& event) {
    if (event.Active) return false;
    event.StartTime = 0;
    for (ACTION_STATE& action : event.Actions) action.LastRun = 0;
    return true;
}

// Seconds from since to now; a since in the future (the clock was set back) is moved to now,
// so a waiting action waits again instead of running at once.
DWORD SecondsSince(DWORD& since, std::uint32_t now);

// Runs the event's due actions at agent time now: after their delay, once or every interval,
// never while the event is blocked or [System] DisableJobs is set. For a UPS-family device
// the shutdown time is folded in on the way.
void RunDueActions(EVENT_TABLE table, int device, int event, std::uint32_t now);
