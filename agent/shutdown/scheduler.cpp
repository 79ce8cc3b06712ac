/*
 * Turns a tick of the control cycle into the schedule entries due in that local minute.
 * RunSchedule walks INI.Schedule, MatchSchedule decides whether an entry is due, and RunEntry acts
 * on it through the replaceable SchedulerActions. The LastRun stamp keeps an entry from running
 * again at the later ticks of its minute, so a path that handles a due entry must set it. Power-on
 * entries send no command when due; MinutesToPowerOn turns them into the restart time of the
 * UPS-off commands.
 */
#include "agent/shutdown/scheduler.h"

#include "agent/control_cycle.h"
#include "agent/events/event_recorder.h"
#include "agent/shutdown/shutdown_procedure.h"
#include "agent/shutdown/ups_commands.h"
#include "common/block/shared_memory.h"
#include "common/debug_print.h"
#include "common/language_texts.h"

#include <string>
#include <vector>

SCHEDULER_ACTIONS SchedulerActions{CorvaneUPSOFF, UPSCommand, ShutdownProcedure};
WORD LastMatched = NO_SCHEDULE;
INI_SCHEDULE MatchedEntry{};

namespace {

constexpr int TEXT_SCHEDULED = 101;
constexpr int TEXT_OFF_AND_SHUTDOWN = 102; // 103-107 follow for actions 2-6
constexpr int TEXT_SHUTDOWN = 267;
constexpr WORD OFF_DELAY = 1; // seconds, SCHEDULE_OFF
constexpr WORD TEST_VALUE = 1;
constexpr std::int16_t UPS_SHUTDOWN_OFF = -1;
constexpr int TICK_SECONDS = 10;

std::tm LocalTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

// Local minutes, not seconds divided by 60: the repeated hour of a daylight-saving change
// shows the same minute twice, and an entry runs in it once.
bool SameLocalMinute(const std::tm& a, const std::tm& b) {
    // The date counts as well: without it, yesterday's run of a daily entry at 06:00 would pass
    // for today's and the entry would not run again.
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
           a.tm_hour == b.tm_hour && a.tm_min == b.tm_min;
}

bool TimeOfDayDue(const std::tm& now, const std::tm& at, const INI_SCHEDULE& entry) {
    if (now.tm_hour != at.tm_hour || now.tm_min != at.tm_min) return false;
    // Hour and minute match by now; Repeat decides what else must. The date in entry.Time counts
    // for a one-time entry alone, a weekly entry compares Day with tm_wday (0 is Sunday), and a
    // monthly entry with Day 31 is passed over in shorter months.
    switch (entry.Repeat) {
    case SCHED_ONETIME:
        return now.tm_year == at.tm_year && now.tm_mon == at.tm_mon && now.tm_mday == at.tm_mday;
    case SCHED_DAILY:
        return true;
    case SCHED_WEEKLY:
        return entry.Day == now.tm_wday;
    case SCHED_MONTHLY:
        return entry.Day == now.tm_mday;
    default:
        return false;
    }
}

bool RanInMinute(const INI_SCHEDULE& entry, const std::tm& now) {
    return entry.LastRun != 0 && SameLocalMinute(LocalTime(entry.LastRun), now);
}

bool Due(const std::tm& now, const INI_SCHEDULE& entry) {
    return entry.Action_type != SCHEDULE_UNUSED &&
           TimeOfDayDue(now, LocalTime(entry.Time), entry) && !RanInMinute(entry, now);
}

bool Configured(WORD device) {
    // The range check comes first because the device number of an entry is used as an array index.
    return device < SM_DEV_COUNT && SMDevices[device] && SMDevices[device]->Name[0] != '\0';
}

// The restart of a UPS-off entry: the next power-on entry of its device.
WORD RestartMinutes(std::time_t t, WORD device, std::string& text) {
    WORD minutes = MinutesToPowerOn(t, device);
    if (Debug.ConsoleRun && minutes != NO_POWER_ON) text += " [" + std::to_string(minutes) + "]";
    return minutes;
}

void SwitchOffWithOwnDelay(std::time_t t, WORD device, std::string& text) {
    WORD minutes = RestartMinutes(t, device, text);
    std::int16_t delay = SMDevices[device]->UPSShutdownDelay;
    // Just the UPS command is dropped here: RunEntry still records the event and starts the system
    // shutdown for this action.
    if (delay == UPS_SHUTDOWN_OFF) {
        DebugPrintf("\n\rScheduler: UPS shutdown is off for device %u, no UPS off", device);
        return;
    }
    SchedulerActions.UpsOff(device, static_cast<WORD>(delay), minutes);
}

// Carries out what the entry does to its device and returns the event text.
std::string RunAction(std::time_t t, const INI_SCHEDULE& entry) {
    std::string text = Text(TEXT_SCHEDULED);
    WORD device = entry.UPS_index;
    BYTE action = entry.Action_type;
    // Action 1 gives text 102 and action 6 text 107; a scheduled shutdown (7) lies outside this
    // run and adds text 267 below.
    if (action >= SCHEDULE_OFF_AND_SHUTDOWN && action <= SCHEDULE_PANEL_TEST)
        text += Text(TEXT_OFF_AND_SHUTDOWN + action - SCHEDULE_OFF_AND_SHUTDOWN);
    switch (action) {
    case SCHEDULE_OFF_AND_SHUTDOWN:
        SwitchOffWithOwnDelay(t, device, text);
        break;
    case SCHEDULE_OFF:
        SchedulerActions.UpsOff(device, OFF_DELAY, RestartMinutes(t, device, text));
        break;
    case SCHEDULE_GENERAL_TEST:
    case SCHEDULE_BATTERY_TEST:
    case SCHEDULE_PANEL_TEST:
        // Actions 4-6 are device commands 3-5.
        SchedulerActions.UpsCommand(device, action - 1, TEST_VALUE);
        break;
    case SCHEDULE_SHUTDOWN:
        text += Text(TEXT_SHUTDOWN);
        break;
    default:
        break;
    }
    return text;
}

void StartSystemShutdown(BYTE reason) {
    // Set before the call, because the procedure writes this reason into its first event.
    ShutdownState.ShutdownReason = reason;
    SchedulerActions.ShutdownProcedure(SHUTDOWN_MARKED_UPS);
}

void RunEntry(std::time_t t, int i) {
    INI_SCHEDULE& entry = INI.Schedule[i];
    std::string text = RunAction(t, entry);
    LogEvent(text.c_str(), AGENT_EVENT_CODE, false);
    entry.LastRun = static_cast<DWORD>(t);
    // The event and the run are recorded before the system goes down.
    if (entry.Action_type == SCHEDULE_OFF_AND_SHUTDOWN) StartSystemShutdown(REASON_SCHEDULED_OFF);
    if (entry.Action_type == SCHEDULE_SHUTDOWN) StartSystemShutdown(REASON_SCHEDULED);
}

} // namespace

void ConnectScheduler() {
    ControlHooks.SchedulerTick = SchedulerTick;
}

void SchedulerTick(std::uint32_t now) {
    // Up to six ticks of a minute pass, so an entry missed at second 0 is still found at second
    // 10.
    if (LocalTime(now).tm_sec % TICK_SECONDS != 0) return;
    RunSchedule(now);
}

int MatchSchedule(std::time_t t, int i) {
    t -= t % 60;
    LastMatched = NO_SCHEDULE;
    const INI_SCHEDULE& entry = INI.Schedule[i];
    if (!Due(LocalTime(t), entry)) return 0;
    LastMatched = static_cast<WORD>(i);
    // Copied before RunEntry stamps the entry, so the copy holds the LastRun of the previous run.
    // A failed match leaves the older copy in place, with LastMatched at NO_SCHEDULE.
    MatchedEntry = entry;
    return 1;
}

int RunSchedule(std::time_t t) {
    int result = 0;
    for (int i = 0; i < MAX_SCHEDULE; ++i) {
        // MinutesToPowerOn and later matches move LastMatched: the index stays here.
        if (INI.Schedule[i].Action_type == SCHEDULE_UNUSED || !MatchSchedule(t, i)) continue;
        INI_SCHEDULE& entry = INI.Schedule[i];
        if (Debug.Level > 0)
            DebugPrintf("\n\rScheduler action executed: UPS_index: %u , Action_type: %u ",
                        entry.UPS_index, entry.Action_type);
        if (!Configured(entry.UPS_index)) {
            // Marked run, so it neither returns in every tick of its minute nor holds back
            // the entries after it.
            DebugPrint("\n\rScheduler: no UPS found !");
            entry.LastRun = static_cast<DWORD>(t);
            result = 1;
            continue;
        }
        RunEntry(t, i);
    }
    return result;
}

WORD MinutesToPowerOn(std::time_t t, WORD device) {
    std::vector<const INI_SCHEDULE*> powerOn;
    for (const INI_SCHEDULE& entry : INI.Schedule)
        if (entry.Action_type == SCHEDULE_POWER_ON && entry.UPS_index == device)
            powerOn.push_back(&entry);
    if (powerOn.empty()) return NO_POWER_ON;
    // 31 days are 44640 minutes, which fits a WORD and stays below NO_POWER_ON (65535); 46 days
    // would not.
    constexpr int minutes = POWER_ON_HORIZON * 24 * 60;
    for (int m = 0; m < minutes; ++m) {
        // Steps are elapsed minutes converted to local time, so a clock change is counted in: from
        // 22:00 to a daily entry at 06:00 it is 480 minutes, but 420 in the night the clock goes
        // forward an hour.
        std::tm local = LocalTime(t + 60 * static_cast<std::time_t>(m));
        for (const INI_SCHEDULE* entry : powerOn)
            if (Due(local, *entry)) return static_cast<WORD>(m);
    }
    return NO_POWER_ON;
}
