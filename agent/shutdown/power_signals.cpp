/*
 * Listens to logind on one thread and, when OEMMode asks for it, switches the local UPS off if the
 * system is being powered off by something other than the agent. A shutdown signal that names its
 * type is decided at once; one without a type stays pending until SystemShutdownBeforeStop looks
 * into systemd's job queue. The three atomic flags carry this state between the watcher and the
 * stopping thread, and a shutdown called off clears them.
 */
#include "agent/shutdown/power_signals.h"

#include "agent/events/event_recorder.h"
#include "agent/shutdown/shutdown_procedure.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"
#include "platform/logind.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int SIGNAL_WAIT_MS = 250;

struct SHUTDOWN_NAME {
    const char* Name;
    SYSTEM_SHUTDOWN_KIND Kind;
};
// Logind's types and the matching systemd targets.
constexpr SHUTDOWN_NAME SHUTDOWN_TYPES[] = {
    {"poweroff", SYSTEM_SHUTDOWN_KIND::PowerOff},  {"reboot", SYSTEM_SHUTDOWN_KIND::Reboot},
    {"soft-reboot", SYSTEM_SHUTDOWN_KIND::Reboot}, {"kexec", SYSTEM_SHUTDOWN_KIND::Reboot},
    {"halt", SYSTEM_SHUTDOWN_KIND::Other},
};

std::jthread watcher;
std::atomic<bool> recorded{false}; // "System shutdown detected" is in the event log
std::atomic<bool> pending{false};  // the UPS decision waits for systemd's job queue
std::atomic<bool> decided{false};  // the UPS decision is taken

bool OemUpsOff() {
    return INI.System.OEMMode & OEM_UPS_OFF_AT_SYSTEM_SHUTDOWN;
}

void RecordDetected() {
    // Both the watcher and the agent's stop can get here; the exchange lets the first one write
    // the event.
    if (recorded.exchange(true)) return;
    DebugPrint("\n\rControlHandler - CTRL_SHUTDOWN_EVENT ");
    LogEvent("System shutdown detected", AGENT_EVENT_CODE, false);
}

void Decide(SYSTEM_SHUTDOWN_KIND kind, const char* source) {
    // Reboots and halts count as decided too, so the later stop does not look at the job queue
    // again.
    decided = true;
    pending = false;
    if (kind != SYSTEM_SHUTDOWN_KIND::PowerOff) {
        DebugPrintf("\n\rShutdown: not a power-off (%s), the UPS stays on", source);
        return;
    }
    DebugPrint("\n\rHandler - OEMMode > 128 => start UPS Shutdown");
    SwitchLocalUpsOff(0);
}

void ForgetShutdown() {
    recorded = false;
    pending = false;
    decided = false;
}

// A shutdown called off: the watch starts afresh.
void Forget(Logind& logind) {
    ForgetShutdown();
    // The inhibitor was released when the shutdown was announced, so the next one needs a new one
    // to be held back.
    logind.TakeDelayInhibitor();
}

void OnShutdown(Logind& logind, bool start, const std::string& type) {
    if (!start) return Forget(logind);
    if (!SystemShutdownUnderWay()) {
        RecordDetected();
        SYSTEM_SHUTDOWN_KIND kind = ShutdownKindOfType(type);
        if (OemUpsOff() && !decided && kind != SYSTEM_SHUTDOWN_KIND::Unknown)
            Decide(kind, "logind");
        else if (OemUpsOff() && !decided)
            pending = true; // decided at the stop, from systemd's queue
    }
    // Logind delays the shutdown while the inhibitor is held, so it is released after the UPS
    // decision, and also when the agent itself asked for the shutdown.
    logind.ReleaseDelayInhibitor();
}

void OnSleep(Logind& logind, bool start) {
    if (start) {
        logind.ReleaseDelayInhibitor();
        return;
    }
    logind.TakeDelayInhibitor();
    NotifyResume();
}

void Watch(std::stop_token token, std::unique_ptr<Logind> logind) {
    // A failed call may return without waiting; the pause keeps the loop from spinning on a broken
    // bus.
    while (!token.stop_requested())
        if (logind->ProcessSignals(SIGNAL_WAIT_MS) < 0) std::this_thread::sleep_for(250ms);
}

} // namespace

SYSTEM_SHUTDOWN_KIND ShutdownKindOfType(const std::string& type) {
    // A missing type can still be settled from the job queue, while a name outside the table
    // becomes Other and leaves the UPS on.
    if (type.empty()) return SYSTEM_SHUTDOWN_KIND::Unknown;
    for (const SHUTDOWN_NAME& known : SHUTDOWN_TYPES)
        if (type == known.Name) return known.Kind;
    return SYSTEM_SHUTDOWN_KIND::Other;
}

SYSTEM_SHUTDOWN_KIND ShutdownKindOfJobs(const std::vector<SYSTEMD_JOB>& jobs) {
    for (const SYSTEMD_JOB& job : jobs) {
        // A queued start of poweroff.target gives PowerOff; a stop job for the same target says
        // nothing about a shutdown. The first match wins.
        if (job.Type != "start") continue;
        for (const SHUTDOWN_NAME& known : SHUTDOWN_TYPES)
            if (job.Unit == std::string(known.Name) + ".target") return known.Kind;
    }
    return SYSTEM_SHUTDOWN_KIND::Unknown;
}

int StartPowerSignals() {
    if (watcher.joinable()) return 0;
    int error = 0;
    std::unique_ptr<Logind> logind = Logind::Connect(error);
    if (!logind) {
        DebugPrintf("\nPower signals: no system bus (%s)", std::strerror(error));
        return error;
    }
    // The callbacks take a plain pointer because the unique_ptr moves into the thread below; the
    // object itself keeps its address.
    Logind* bus = logind.get();
    error = logind->WatchPowerSignals(
        [bus](bool start) { OnSleep(*bus, start); },
        [bus](bool start, const std::string& type) { OnShutdown(*bus, start, type); });
    if (error) {
        DebugPrintf("\nPower signals: not heard (%s)", logind->ErrorText().c_str());
        return error;
    }
    if (logind->TakeDelayInhibitor())
        DebugPrintf("\nPower signals: no delay inhibitor (%s)", logind->ErrorText().c_str());
    // Cleared before the watcher starts, so that no signal it handles is wiped out.
    ForgetShutdown();
    watcher = std::jthread(Watch, std::move(logind));
    return 0;
}

void StopPowerSignals() {
    // Assigning an empty jthread requests the stop and joins the old thread, which destroys the
    // Logind object as it ends.
    watcher = std::jthread();
}

void SystemShutdownBeforeStop() {
    if (!OemUpsOff() || decided || SystemShutdownUnderWay()) return;
    std::vector<SYSTEMD_JOB> jobs;
    std::string error;
    SYSTEM_SHUTDOWN_KIND kind = ListSystemdJobs(jobs, error) == 0 ? ShutdownKindOfJobs(jobs)
                                                                  : SYSTEM_SHUTDOWN_KIND::Unknown;
    if (kind != SYSTEM_SHUTDOWN_KIND::Unknown) {
        RecordDetected();
        return Decide(kind, "systemd job");
    }
    // An ordinary service stop also finds no shutdown job; the trace is kept for a shutdown that
    // logind had announced without a type.
    if (pending)
        DebugPrintf("\n\rShutdown: power-off or reboot cannot be told (%s), the UPS stays on",
                    error.empty() ? "no shutdown job queued" : error.c_str());
}
