/*
 * Counts the delays in MibValues down and turns them into commands for the agent. RunControlTimers
 * works on copies of the counts, keeps Start and Armed in ControlTimer between calls and writes
 * the counts back at the end. Run_command_stdmib translates a countdown into a delay and reboot
 * minutes, which SetSnmpCommand puts into the slot.
 */
#include "mibbridge/control_timers.h"

#include "mibbridge/mib_trace.h"
#include "mibbridge/mib_values.h"

#include <algorithm>

CONTROL_TIMER ControlTimer[CONTROL_TIMERS]{};

namespace {

constexpr BYTE ARMED = 2;
constexpr std::int32_t AUTO_RESTART_ON = 1;
constexpr WORD RESTART_MINUTES = 1;
// The agent's UPS-off refuses a delay of 0, so "at once" becomes the shortest delay it takes.
constexpr WORD SHORTEST_DELAY = 1;
constexpr int SECONDS_PER_MINUTE = 60;

// The header has to be the start of a whole SM_BLOCK and device a valid index: neither is checked.
SM_DEV& Device(SM_HEADER& header, WORD device) {
    return reinterpret_cast<SM_BLOCK&>(header).Devices[device];
}

} // namespace

void RunControlTimers(SM_HEADER& header, WORD device, std::uint32_t now) {
    UPS_MIB_VALUES& v = MibValues;
    std::int32_t count[CONTROL_TIMERS] = {v.ShutdownAfterDelay, v.StartupAfterDelay,
                                          v.RebootWithDuration, 0};
    // Kept because the count itself is 0 by the time the command goes out.
    const std::int32_t shutdownAtStart = v.ShutdownAfterDelay;
    for (int k = 0; k < CONTROL_TIMERS; ++k) {
        CONTROL_TIMER& timer = ControlTimer[k];
        std::int32_t& c = count[k];
        if (c > 0) {
            // The first step only marks the start. A count of 10 set at 1000 is still 10 then, 9
            // at 1001, and 6 if the next step comes at 1004.
            if (!timer.Start) {
                timer.Start = now;
                timer.Armed = ARMED;
            }
            // The reboot command goes out when its countdown starts; the count is only shown.
            if (k == CONTROL_REBOOT && timer.Armed > 1) {
                Run_command_stdmib(header, device, CONTROL_REBOOT, v.RebootWithDuration);
                timer.Armed = 0;
            }
            if (timer.Start < now) {
                // Signed 64 bits let a late step go below 0 before the clamp: 3 left and 5 seconds
                // gone give -2, stored as 0.
                c = std::max<std::int64_t>(0, std::int64_t(c) - (now - timer.Start));
                timer.Start = now;
            }
        }
        // Reached in this step, or set to 0 by a manager.
        if (c == 0) {
            // An idle countdown rests at 0 unarmed, and a reboot has already sent its command:
            // neither sends here.
            if (timer.Armed) Run_command_stdmib(header, device, k, shutdownAtStart);
            timer = {};
        } else if (c < 0) {
            // A negative count cancels: idle again, no command.
            timer = {};
        }
    }
    v.ShutdownAfterDelay = count[CONTROL_SHUTDOWN];
    v.StartupAfterDelay = count[CONTROL_STARTUP];
    v.RebootWithDuration = count[CONTROL_REBOOT];
}

void Run_command_stdmib(SM_HEADER& header, WORD device, int kind, std::int32_t value) {
    MibTrace("\nRun_command_stdmib ");
    const UPS_MIB_VALUES& v = MibValues;
    switch (kind) {
    case CONTROL_SHUTDOWN:
        SetSnmpCommand(header, device,
                       static_cast<WORD>(std::max<std::int32_t>(value, SHORTEST_DELAY)),
                       v.AutoRestart == AUTO_RESTART_ON ? RESTART_MINUTES : SNMP_REBOOT_NONE);
        break;
    case CONTROL_STARTUP:
        if (Device(header, device).UPSShutStatus.StatusWord & ST_OUTPUT_OFF)
            SetSnmpCommand(header, device, SHORTEST_DELAY,
                           static_cast<WORD>(static_cast<WORD>(value) / SECONDS_PER_MINUTE));
        break;
    case CONTROL_REBOOT:
        // Whole minutes, rounded down: 180 seconds give 3, 90 give 1.
        SetSnmpCommand(header, device, SHORTEST_DELAY,
                       static_cast<WORD>(static_cast<WORD>(value) / SECONDS_PER_MINUTE));
        break;
    default:
        break;
    }
}

void SetSnmpCommand(SM_HEADER& header, WORD device, WORD delay, WORD reboot) {
    SM_SNMP_CMD& slot = header.SNMP;
    slot.SnmpDevice = device;
    slot.SnmpDelay = delay;
    slot.SnmpReboot = reboot;
    WriteFlag(slot.SnmpCommand, 1);
    MibTracef("\nSNMP command [%u] - Device: %u  Delay: %u  Reboot: %u", 1u, device, delay, reboot);
}

// The counts in MibValues stay: one still above 0 starts afresh at the next step, and a reboot
// then sends its command again.
void ResetControlTimers() {
    std::fill(std::begin(ControlTimer), std::end(ControlTimer), CONTROL_TIMER{});
}
