/*
 * Turns the configured jobs into rows of event state, then moves those rows on as conditions come
 * and go. Building a device's rows gives them jobs, texts and start flags according to its family.
 * After that an evaluation takes two steps in order: UpdateEventActivity sets the active state,
 * the start time and the partner's flag, and RunDueActions reads them to decide which actions are
 * due. The group code reads the same tables, and both steps use their indexes unchecked.
 */
#include "agent/events/event_tables.h"

#include "agent/events/event_recorder.h"
#include "agent/events/ups_events.h"
#include "common/block/shared_memory.h"
#include "common/config/device_type.h"

#include <cstring>

EVENT_STATE DeviceEvents[DEVICE_COUNT][EVENT_COUNT];
EVENT_STATE CbxEvents[DEVICE_COUNT][EVENT_COUNT];
GROUP_EVENT_STATE GroupEvents[MAX_GROUP][MAX_GROUP_EVENT];
EVENT_HOOKS EventHooks;

namespace {

// Texts of the eight sensor events, which every family shares.
constexpr WORD SENSOR_TEXT = 155;
constexpr int SENSOR_EVENTS = 8;

// Per family: events paired as 2k / 2k+1, and the first sensor event (-1 none).
struct FAMILY_LAYOUT {
    int Paired;
    int FirstSensor;
};
// For a UPS, events 0-21 are eleven pairs and 22-29 the sensor events; 30-35 belong to neither, so
// they have no partner and start unblocked.
constexpr FAMILY_LAYOUT LAYOUTS[FAMILY_COUNT] = {
    {22, 22}, // UPS
    {24, 24}, // STS
    {28, 28}, // DBX
    {12, -1}, // CBX
};
// The CBX row of a UPS-family device starts with the UPS row's pairs, without sensors.
constexpr FAMILY_LAYOUT CBX_ROW_FLAGS = {22, -1};

// Sensor events relative to the first: high and low lead to their back-to-normal event.
constexpr int SENSOR_PARTNER[SENSOR_EVENTS] = {2, 2, -1, 5, 5, -1, 7, -1};
// The back-to-normal sensor events start blocked.
constexpr BYTE SENSOR_BLOCKED[SENSOR_EVENTS] = {0, 0, 1, 0, 0, 1, 0, 1};

// A run numbers its texts consecutively: UPS event 10 lies in the run 8-21 and gets 30 + 10 - 8 =
// 32. Events outside the runs keep 0, so they have no default text.
constexpr EVENT_TEXT_TABLE MakeTextSlots() {
    EVENT_TEXT_TABLE t{};
    auto run = [&](int family, int from, int to, WORD text) {
        for (int e = from; e <= to; ++e) t[family][e] = static_cast<WORD>(text + e - from);
    };
    run(FAMILY_UPS, 0, 7, 15);
    run(FAMILY_UPS, 8, 21, 30);
    run(FAMILY_UPS, 22, 29, SENSOR_TEXT);
    run(FAMILY_STS, 0, 0, 197);
    run(FAMILY_STS, 1, 1, 198);
    run(FAMILY_STS, 2, 23, 163);
    run(FAMILY_STS, 24, 31, SENSOR_TEXT);
    run(FAMILY_DBX, 0, 27, 199);
    run(FAMILY_DBX, 28, 35, SENSOR_TEXT);
    run(FAMILY_CBX, 0, 11, 185);
    return t;
}

// The place 0-7 among the sensor events, or -1. FirstSensor is tested too because a family without
// sensors has -1 there, and event 0 would otherwise come out as place 1.
int SensorOffset(const FAMILY_LAYOUT& layout, int event) {
    int offset = event - layout.FirstSensor;
    return layout.FirstSensor >= 0 && offset >= 0 && offset < SENSOR_EVENTS ? offset : -1;
}

void SetAction(ACTION_STATE& action, WORD enabled, WORD delay, WORD interval) {
    action.Enabled = static_cast<BYTE>(enabled);
    action.Delay = delay;
    action.Interval = interval;
}

void ActionsFromJob(const INI_JOB& job, ACTION_STATE* actions) {
    SetAction(actions[ACTION_LOG], job.Log, job.LogDelay, 0);
    SetAction(actions[ACTION_EXECUTE], job.Execute, job.ExecuteDelay, job.ExecuteInterval);
    SetAction(actions[ACTION_LOCAL_MESSAGE], job.LocalMessage, job.LocalMessageDelay,
              job.LocalMessageInterval);
    SetAction(actions[ACTION_NET_MESSAGE], job.NetMessage, job.NetMessageDelay,
              job.NetMessageInterval);
    SetAction(actions[ACTION_SHUTDOWN], job.Shutdown, job.ShutdownDelay, 0);
    SetAction(actions[ACTION_EMAIL], job.Email, job.EmailDelay, 0);
    SetAction(actions[ACTION_SMS], job.SMS, job.SMSDelay, 0);
}

// The initial flags: the odd event of a pair is the inverted one and starts blocked, as do the
// back-to-normal sensor events.
void SetInitialFlags(EVENT_STATE& event, const FAMILY_LAYOUT& layout, int e) {
    if (e < layout.Paired) {
        event.Inverted = event.Blocked = static_cast<BYTE>(e % 2);
    } else if (int sensor = SensorOffset(layout, e); sensor >= 0) {
        event.Blocked = SENSOR_BLOCKED[sensor];
    }
}

// One row: its initial flags, and jobs and texts for its first jobCount events.
void FillRow(EVENT_STATE* row, const FAMILY_LAYOUT& flags, EVENT_FAMILY texts, const INI_JOB* jobs,
             int jobCount) {
    std::memset(row, 0, sizeof(EVENT_STATE) * EVENT_COUNT);
    for (int e = 0; e < EVENT_COUNT; ++e) SetInitialFlags(row[e], flags, e);
    for (int e = 0; e < jobCount; ++e) {
        ActionsFromJob(jobs[e], row[e].Actions);
        row[e].TextSlot = EventTextSlots[texts][e];
    }
}

void FillDeviceRows(int device, BYTE type) {
    EVENT_STATE* row = DeviceEvents[device];
    EVENT_STATE* cbx = CbxEvents[device];
    switch (EventFamily(type)) {
    case FAMILY_STS:
        FillRow(row, LAYOUTS[FAMILY_STS], FAMILY_STS, INI.JobsSTS, MAX_JOBS_STS);
        return FillRow(cbx, {}, FAMILY_CBX, nullptr, 0);
    case FAMILY_DBX:
        FillRow(row, LAYOUTS[FAMILY_DBX], FAMILY_DBX, INI.JobsDBX, MAX_JOBS_DBX);
        return FillRow(cbx, {}, FAMILY_CBX, nullptr, 0);
    default:
        FillRow(row, LAYOUTS[FAMILY_UPS], FAMILY_UPS, INI.Jobs, MAX_JOBS);
        bool system = type == DEVTYPE_CBX;
        return FillRow(cbx, CBX_ROW_FLAGS, FAMILY_CBX, INI.JobsCBX, system ? MAX_JOBS_CBX : 0);
    }
}

// All groups are reset, whichever device is being built, so running group delays start over as
// well. SetAction does not touch LastRun, hence the extra loop.
void ResetGroupEvents() {
    for (int g = 0; g < MAX_GROUP; ++g) {
        for (int e = 0; e < MAX_GROUP_EVENT; ++e) {
            GROUP_EVENT_STATE& event = GroupEvents[g][e];
            event.Active = 0;
            event.StartTime = 0;
            ActionsFromJob(INI.Group[g].Event[e].Job, event.Actions);
            for (ACTION_STATE& action : event.Actions) action.LastRun = 0;
        }
    }
}

EVENT_STATE& TableEvent(EVENT_TABLE table, int device, int event) {
    return table == TABLE_CBX ? CbxEvents[device][event] : DeviceEvents[device][event];
}

EVENT_FAMILY TableFamily(EVENT_TABLE table, int device) {
    if (table == TABLE_CBX) return FAMILY_CBX;
    return SMDevices[device] ? EventFamily(SMDevices[device]->DeviceType) : FAMILY_UPS;
}

bool IsUpsFamily(int device) {
    return !SMDevices[device] || EventFamily(SMDevices[device]->DeviceType) == FAMILY_UPS;
}

} // namespace

// The difference is unsigned: with since 100 and now 40 it would wrap to a huge number and a delay
// would look long over. The correction is written back to the caller's field, so later calls count
// from there too.
DWORD SecondsSince(DWORD& since, std::uint32_t now) {
    if (since > now) since = now;
    return now - since;
}

const EVENT_TEXT_TABLE EventTextSlots = MakeTextSlots();

EVENT_FAMILY EventFamily(BYTE deviceType) {
    switch (deviceType) {
    case DEVTYPE_STS:
        return FAMILY_STS;
    case DEVTYPE_DBX:
        return FAMILY_DBX;
    default:
        return FAMILY_UPS;
    }
}

// Pairs point at each other, 6 to 7 and 7 to 6. Sensor events point one way: UPS event 25 is
// sensor place 3, whose partner is place 5, so the result is 22 + 5 = 27, while 27 itself gives
// -1.
int EventPartner(EVENT_FAMILY family, int event) {
    const FAMILY_LAYOUT& layout = LAYOUTS[family];
    if (event < 0) return -1;
    if (event < layout.Paired) return event ^ 1;
    int sensor = SensorOffset(layout, event);
    if (sensor < 0 || SENSOR_PARTNER[sensor] < 0) return -1;
    return layout.FirstSensor + SENSOR_PARTNER[sensor];
}

void BuildEventTables(int device) {
    if (EventHooks.ResetSensorStates) EventHooks.ResetSensorStates();
    ResetDataLogSamples();
    ResetGroupEvents();
    // The shared states are reset before this check, so an index outside the table still resets
    // sensors, samples and groups but fills no rows.
    if (device < 0 || device >= DEVICE_COUNT) return;
    ForgetLastRuntime(device);
    FillDeviceRows(device, SMDevices[device] ? SMDevices[device]->DeviceType : BYTE(DEVTYPE_NONE));
}

void UpdateEventActivity(EVENT_TABLE table, int device, int event, bool condition,
                         std::uint32_t now) {
    EVENT_STATE& state = TableEvent(table, device, event);
    state.Active = state.Inverted ? !condition : condition;
    // StartTime is not cleared here; RunDueActions does that, so it has to be called for inactive
    // events as well.
    if (!state.Active) return;
    // A back-to-normal event is already active after the start, when nothing has gone wrong yet;
    // its block is lifted here once its counterpart has been active. Refilling the row sets the
    // flag again.
    int partner = EventPartner(TableFamily(table, device), event);
    if (partner >= 0) TableEvent(table, device, partner).Blocked = 0;
    if (state.StartTime == 0 || state.StartTime > now) state.StartTime = now;
}

namespace {

void RunAction(EVENT_TABLE table, int device, int event, int action, bool ups) {
    if (EventHooks.ExecuteAction) EventHooks.ExecuteAction(event, action, table == TABLE_CBX);
    if (action == ACTION_SHUTDOWN && ups && SMDevices[device] &&
        SMDevices[device]->UPSOffState == UPSOFF_ASKED)
        HoldUpsOffMark(device);
}

} // namespace

void RunDueActions(EVENT_TABLE table, int device, int event, std::uint32_t now) {
    EVENT_STATE& state = TableEvent(table, device, event);
    if (ForgetTimingWhenInactive(state)) return;
    const bool ups = IsUpsFamily(device);
    const bool fold = ups && FoldsShutdownTime(device);
    // Folding comes before the DisableJobs and Blocked tests, so the battery shutdown time is
    // folded even when the jobs may not run.
    if (fold) FoldBatteryShutdownTime(device, now);
    if (INI.System.DisableJobs) return;
    const DWORD active = SecondsSince(state.StartTime, now);
    for (int i = 0; i < ACTION_COUNT; ++i) {
        ACTION_STATE& action = state.Actions[i];
        if (!action.Enabled) continue;
        if (state.Blocked) return;
        if (active < action.Delay) {
            if (i == ACTION_SHUTDOWN && fold) FoldShutdownTime(action.Delay - active);
            continue;
        }
        DWORD since = SecondsSince(action.LastRun, now);
        // Interval 0 means once: LastRun 0 lets the first run through and a set LastRun stops the
        // next. With 60, the action repeats when 60 s have passed since its last run.
        if (since < action.Interval || (action.Interval == 0 && action.LastRun != 0)) continue;
        // A group member whose shutdown the groups decide never runs its own.
        if (i != ACTION_SHUTDOWN || !ups || fold) RunAction(table, device, event, i, ups);
        // Set even when the shutdown was left to the groups, so it counts as done for this
        // activation.
        action.LastRun = now;
    }
}
