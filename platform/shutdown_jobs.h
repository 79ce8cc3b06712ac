// The jobs that systemd has queued, from its manager on the system bus (ListJobs): a system
// shutdown that the agent did not start shows there as the start job of its target.
// DBUS_SYSTEM_BUS_ADDRESS, when set, names the bus, as for the logind layer.
#pragma once

#include <string>
#include <vector>

struct SYSTEMD_JOB {
    std::string Unit;  // "poweroff.target", ...
    std::string Type;  // "start", "stop", ...
    std::string State; // "waiting" or "running"
};

// 0 and the queued jobs, or an errno with errorText saying what the bus answered.
int ListSystemdJobs(std::vector<SYSTEMD_JOB>& jobs, std::string& errorText);
