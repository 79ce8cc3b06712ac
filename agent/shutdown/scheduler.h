// The scheduler: runs the [Schedule_NN] entries (UPS off with a restart at the next power-on
// entry, device tests, system shutdown) in their minute, once or every day, week or month.
// The control cycle gives it a tick at its end; it acts on ticks at seconds 0, 10, ... 50.
#pragma once

#include "common/config/ini_structure.h"

#include <cstdint>
#include <ctime>
#include <functional>

constexpr WORD NO_SCHEDULE = 0xFFFF; // LastMatched: no entry
constexpr WORD NO_POWER_ON = 0xFFFF; // MinutesToPowerOn: no restart
constexpr int POWER_ON_HORIZON = 31; // days MinutesToPowerOn looks ahead

enum SCHEDULE_ACTION : BYTE {
    SCHEDULE_UNUSED = 0,
    SCHEDULE_OFF_AND_SHUTDOWN = 1, // UPS off after its own delay, then system shutdown
    SCHEDULE_OFF = 2,              // UPS off after 1 s
    SCHEDULE_POWER_ON = 3,         // restart time of the UPS-off entries
    SCHEDULE_GENERAL_TEST = 4,
    SCHEDULE_BATTERY_TEST = 5,
    SCHEDULE_PANEL_TEST = 6,
    SCHEDULE_SHUTDOWN = 7, // system shutdown only
};

// What the entries do to the devices and the system; the agent's own functions unless a test
// records them instead.
struct SCHEDULER_ACTIONS {
    std::function<int(WORD index, WORD delay, WORD reboot)> UpsOff;
    std::function<int(WORD index, WORD command, WORD value)> UpsCommand;
    std::function<int(int mode)> ShutdownProcedure;
};
extern SCHEDULER_ACTIONS SchedulerActions;

// The entry matched last (NO_SCHEDULE none) and the copy MatchSchedule kept of it.
extern WORD LastMatched;
extern INI_SCHEDULE MatchedEntry;

// Gives the control cycle its scheduler tick.
void ConnectScheduler();

// The control cycle's tick at agent time now: RunSchedule when the local second is a
// multiple of 10.
void SchedulerTick(std::uint32_t now);
// Runs every entry due at t, in index order. 1 when an entry named a device that is not
// configured (that entry is skipped for its minute), else 0.
int RunSchedule(std::time_t t);
// 1 when entry i is due at t (local times compared) and has not run in t's local minute.
int MatchSchedule(std::time_t t, int i);
// Minutes from t to the first minute within 31 days at which a power-on entry for the device
// is due; NO_POWER_ON when none is.
WORD MinutesToPowerOn(std::time_t t, WORD device);
