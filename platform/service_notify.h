// State reports to the service manager that started us (the notify socket protocol), so that
// systemd knows when the agent is ready, that it is alive, and that it is stopping.
#pragma once

// Sends one state line such as "READY=1", "WATCHDOG=1" or "STOPPING=1" to $NOTIFY_SOCKET.
// Returns 0 when sent, -1 when no service manager listens (the variable is not set), else the
// errno of the failed step.
int NotifyServiceManager(const char* state);

// The service manager's watchdog interval in microseconds ($WATCHDOG_USEC, meant for this
// process when $WATCHDOG_PID is unset or ours); 0 when no watchdog is asked for.
unsigned long long ServiceWatchdogInterval();
