// The system's own power events as logind announces them: a system shutdown that the agent
// did not start (recorded, and with [System] OEMMode bit 0x80 a power-off switches the first
// serial UPS off, a reboot does not), and the resume after a hibernation. A delay inhibitor
// gives the agent its moment before logind goes ahead.
#pragma once

#include "platform/shutdown_jobs.h"

#include <string>
#include <vector>

constexpr unsigned OEM_UPS_OFF_AT_SYSTEM_SHUTDOWN = 0x80;

enum class SYSTEM_SHUTDOWN_KIND {
    Unknown, // logind did not say, and systemd has no shutdown queued (yet)
    PowerOff,
    Reboot,
    Other, // halt, kexec, ...: the machine does not power off
};
// The kind from the "type" of logind's PrepareForShutdownWithMetadata ("" when not sent).
SYSTEM_SHUTDOWN_KIND ShutdownKindOfType(const std::string& type);
// The kind from the start job of a shutdown target in systemd's queue.
SYSTEM_SHUTDOWN_KIND ShutdownKindOfJobs(const std::vector<SYSTEMD_JOB>& jobs);

// Starts the thread that listens to logind (traced when there is no system bus: the agent
// goes on without). 0 or the errno.
int StartPowerSignals();
void StopPowerSignals();

// The agent is being stopped: when a system shutdown that the agent did not start is under way
// and logind did not say of which kind, systemd's job queue now holds its target, so the UPS
// decision is taken here, while the threads still run.
void SystemShutdownBeforeStop();
