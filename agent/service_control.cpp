#include "agent/service_control.h"

#include "agent/agent_main.h"
#include "agent/control_cycle.h"
#include "agent/shutdown/countdown.h"
#include "agent/shutdown/power_signals.h"
#include "common/block/shared_memory_block.h"
#include "common/debug_print.h"
#include "platform/posix_shm.h"
#include "platform/service_notify.h"
#include "platform/signals.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <memory>
#include <thread>

namespace {

std::unique_ptr<SignalThread> signalThread;
std::atomic<int> faultBlock{-1};        // descriptor of the block whose Running a fault clears
std::atomic<bool> terminating{false};   // a fault is being handled
std::atomic<bool> stopRequested{false}; // later stop signals are ignored

void OnSignal(int signal) {
    // A service has no terminal whose closing the hang-up could mean.
    if (signal == SIGHUP && !Debug.ConsoleRun) return;
    bool stop = signal == SIGTERM || signal == SIGINT || signal == SIGHUP;
    if (stop && stopRequested.exchange(true)) return;
    switch (signal) {
    case SIGTERM:
        Handler(SERVICE_CONTROL_STOP);
        break;
    case SIGUSR1:
        Handler(CONTROL_START_COUNTDOWN);
        break;
    case SIGUSR2:
        Handler(CONTROL_ABORT_COUNTDOWN);
        break;
    case SIGINT:
        ControlHandler(CTRL_C_EVENT);
        break;
    case SIGHUP:
        ControlHandler(CTRL_CLOSE_EVENT);
        break;
    }
}

// Appends a number in the given base (digits in upper case) to text at pos.
void AppendNumber(char* text, int& pos, unsigned value, unsigned base) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value % base];
        value /= base;
    } while (value);
    while (n) text[pos++] = digits[--n];
}

// Only what is safe inside a signal handler: no locks, no allocation, no stdio.
void OnFault(int signal) {
    if (terminating.exchange(true)) return;
    char line[96] = "\n\rReceived termination signal ";
    int pos = sizeof("\n\rReceived termination signal ") - 1;
    AppendNumber(line, pos, static_cast<unsigned>(signal), 10);
    line[pos++] = ' ';
    line[pos++] = '[';
    AppendNumber(line, pos, static_cast<unsigned>(signal), 16);
    line[pos++] = 'X';
    line[pos++] = ']';
    line[pos] = '\0';
    if (Debug.Console) WriteSignalSafe(line);
    // Never through the mapping: a block truncated under us faults on every access, and a
    // second fault here would kill the process before it exits.
    ShmWriteByteSignalSafe(faultBlock.load(), SM_BLOCK_SIZE, offsetof(SM_HEADER, Running), 0);
    ExitSignalSafe(1);
}

void StopConsoleRun(const char* trace) {
    DebugPrint(trace);
    DebugPrint("\n\nStopping .\n\n");
    StopService();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    PostQuit();
}

} // namespace

void Handler(int control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        DebugPrint("\n\rHandler - SERVICE_CONTROL_STOP");
        DebugPrint("\n\rGet STOP signal..");
        NotifyServiceManager("STOPPING=1");
        SystemShutdownBeforeStop();
        DebugPrint("\n\rHandler - StopService()");
        StopService();
        PostQuit();
        break;
    case CONTROL_START_COUNTDOWN:
        DebugPrint("\n\rHandler - StartCountdown");
        // Without a countdown value the companions would be sent one of 65535 seconds.
        if (BlockCountdown() >= 0) BeginCountdown(0);
        break;
    case CONTROL_ABORT_COUNTDOWN:
        DebugPrint("\n\rHandler - AbortCountdown");
        if (BlockCountdown() >= 0 || CountdownThreadRunning()) CancelCountdown();
        break;
    }
}

void ControlHandler(int event) {
    switch (event) {
    case CTRL_C_EVENT:
        StopConsoleRun("\n\rControlHandler - CTRL_BREAK_EVENT ");
        break;
    case CTRL_CLOSE_EVENT:
        StopConsoleRun("\n\rControlHandler - CTRL_CLOSE_EVENT ");
        break;
    }
}

void BlockControlSignals() {
    BlockSignals({SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2});
}

bool InstallControlHandlers() {
    InstallFaultHandler(OnFault);
    signalThread = std::make_unique<SignalThread>(
        std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}, OnSignal);
    return signalThread->IsOk();
}

void RemoveControlHandlers() {
    signalThread.reset();
}

void SetBlockForFaults(int descriptor) {
    faultBlock = descriptor;
}
