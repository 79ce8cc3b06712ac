// The upsControl countdowns: seconds set by a manager count down once a second and, at their
// point, leave a UPS-off command in the block's SNMP command slot for the agent.
#pragma once

#include "common/block/shared_memory_block.h"

#include <cstdint>

struct CONTROL_TIMER {
    std::uint32_t Start; // seconds since 1970 of the last step; 0 while idle
    BYTE Armed;          // 2 from the start until the command is issued or cancelled
};

constexpr int CONTROL_TIMERS = 4; // shutdown, startup, reboot, and one that never acts
enum CONTROL_KIND { CONTROL_SHUTDOWN = 0, CONTROL_STARTUP = 1, CONTROL_REBOOT = 2 };

extern CONTROL_TIMER ControlTimer[CONTROL_TIMERS];

// One step of the countdowns for the device, now in seconds since 1970. Callers hold MibLock.
void RunControlTimers(SM_HEADER& header, WORD device, std::uint32_t now);
// Issues the command of a countdown kind; other kinds do nothing.
void Run_command_stdmib(SM_HEADER& header, WORD device, int kind, std::int32_t value);
// Fills the command slot; the command byte goes last so that the agent never sees old fields.
void SetSnmpCommand(SM_HEADER& header, WORD device, WORD delay, WORD reboot);
// Every countdown back to idle, without a command.
void ResetControlTimers();
