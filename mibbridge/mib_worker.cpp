#include "mibbridge/mib_worker.h"

#include "mibbridge/block_link.h"
#include "mibbridge/control_timers.h"
#include "mibbridge/mib_trace.h"
#include "mibbridge/mib_values.h"
#include "mibbridge/snmp_extension.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

constexpr auto PASS = std::chrono::milliseconds(250);
constexpr WORD SERVED_DEVICE = 0;

std::atomic<std::uint32_t> TimeZeroReference{0};
// A pointer, so that no static destructor can meet a running thread at unload.
std::thread* Worker = nullptr;
std::mutex StopLock;
std::condition_variable StopSignal;
bool StopFlag = false;

// Hundredths of a second since SnmpExtensionInit.
std::int32_t Uptime() {
    return static_cast<std::int32_t>((SnmpExtensionTicks() - TimeZero()) / 10);
}

// The image also ends every countdown without a command, so none acts when the agent is back.
void ServeNotConnected(bool incompatible) {
    std::lock_guard lock(MibLock);
    AgentRunning = false;
    SetNotConnectedValues(incompatible);
    ResetControlTimers();
}

void ServeAgent(SM_HEADER& header, const SM_DEV& device, std::uint32_t now) {
    std::lock_guard lock(MibLock);
    AgentRunning = true;
    UpdateMibValues(device, now, Uptime());
    RunControlTimers(header, SERVED_DEVICE, now);
}

void PassConnected(std::uint32_t now) {
    SM_HEADER& header = *BlockHeader();
    std::int64_t age = std::int64_t(now) - __atomic_load_n(&header.Heartbeat, __ATOMIC_ACQUIRE);
    // An agent that stopped without clearing Running is gone once its heartbeat is stale.
    if (age > HEARTBEAT_LIMIT_MIBBRIDGE) WriteFlag(header.Running, 0);
    if (!ReadFlag(header.Running)) {
        MibTrace("~");
        ServeNotConnected(false);
        return;
    }
    MibTrace(".");
    if (ReadFlag(header.DebugMode)) TraceConsole = true;
    if (ReadFlag(header.DebugLog)) TraceLog = true;
    ServeAgent(header, *BlockDevice(SERVED_DEVICE), now);
}

// Sleeps one pass; false when the stop flag is set.
bool WaitPass() {
    std::unique_lock lock(StopLock);
    return !StopSignal.wait_for(lock, PASS, [] { return StopFlag; });
}

void ThreadProc() {
    MibTrace("\nThreadProc started.\n");
    {
        std::lock_guard lock(MibLock);
        ResetMibValues();
    }
    while (WaitPass()) {
        std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr));
        if (Connected()) {
            PassConnected(now);
        } else {
            MibTrace("*");
            ServeNotConnected(Incompatible());
            ConnectSharedMemory();
        }
    }
}

} // namespace

void SetTimeZero(std::uint32_t reference) {
    TimeZeroReference = reference;
}
std::uint32_t TimeZero() {
    return TimeZeroReference;
}

bool StartWorker() {
    if (Worker) return true;
    {
        std::lock_guard lock(StopLock);
        StopFlag = false;
    }
    try {
        Worker = new std::thread(ThreadProc);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void StopWorker() {
    if (!Worker) return;
    {
        std::lock_guard lock(StopLock);
        StopFlag = true;
    }
    StopSignal.notify_all();
    Worker->join();
    delete Worker;
    Worker = nullptr;
}

bool WorkerRunning() {
    return Worker != nullptr;
}
