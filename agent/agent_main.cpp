#include "agent/agent_main.h"

#include "agent/agent_threads.h"
#include "agent/companions/companion_channel.h"
#include "agent/error_message.h"
#include "agent/events/event_actions.h"
#include "agent/events/event_recorder.h"
#include "agent/events/parallel_groups.h"
#include "agent/events/sensor_events.h"
#include "agent/events/sts_dbx_events.h"
#include "agent/link/communication_start.h"
#include "agent/network/html_pages.h"
#include "agent/service_control.h"
#include "agent/service_install.h"
#include "agent/shutdown/countdown.h"
#include "agent/shutdown/power_signals.h"
#include "agent/shutdown/scheduler.h"
#include "agent/shutdown/shutdown_procedure.h"
#include "common/block/shared_memory.h"
#include "common/config/ini_reader.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "common/language_texts.h"
#include "common/messages/smtp_client.h"
#include "common/text_format.h"
#include "platform/pid_file.h"
#include "platform/posix_shm.h"
#include "platform/service_notify.h"
#include "platform/system_log.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr const char* kUserShutFile = "ups_shut.bat";

std::unique_ptr<TSharedMemory> sharedMemory; // the agent's block
std::mutex lifecycleMutex;                   // start-up steps and StopService never overlap
bool stopped = false;                        // StopService has run

std::mutex quitMutex;
std::condition_variable quitSignal;
bool quitPosted = false;

// Waits until PostQuit, or for at most the given time; true when quit was posted.
bool WaitForQuit(std::chrono::seconds limit = std::chrono::seconds::max()) {
    std::unique_lock lock(quitMutex);
    if (limit == std::chrono::seconds::max())
        quitSignal.wait(lock, [] { return quitPosted; });
    else
        quitSignal.wait_for(lock, limit, [] { return quitPosted; });
    return quitPosted;
}

// A block of the wrong size (truncated under a running agent, or left by another release)
// would end every start with exit 11: one that we own is removed, so it is made anew.
bool RemoveWrongSizeBlock() {
    std::string name = SharedMemoryName();
    int fd = ShmOpen(name);
    if (fd < 0) return false;
    long long size = ShmSize(fd);
    bool wrong = ShmOwnedSafely(fd) && size != SM_BLOCK_SIZE;
    ShmClose(fd);
    if (!wrong || ShmRemove(name) != 0) return false;
    std::string text = FormatText("Shared memory of %lld B (not %d B) removed and created again",
                                  size, SM_BLOCK_SIZE);
    DebugPrintf("\n%s\n", text.c_str());
    WriteSystemLog(EVENT_SOURCE, SYSTEM_LOG_WARNING, text.c_str());
    return true;
}

// Creates the block, or opens one that another program created. 0, or exit code 11.
int MapBlock() {
    auto block = std::make_unique<TSharedMemory>(SM_MODE_CREATE);
    bool created = block->IsOk();
    if (!created) block = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
    if (!created && !block->IsOk() && RemoveWrongSizeBlock()) {
        block = std::make_unique<TSharedMemory>(SM_MODE_CREATE);
        created = block->IsOk();
    }
    if (!block->IsOk()) {
        if (Debug.Level >= 1) DebugPrint("ERROR\n");
        block.reset();
        ShowErrorMessage(Text(23), Text(0));
        FreeText();
        return 11;
    }
    if (Debug.Level >= 1) DebugPrint(created ? "created OK\n" : "connected OK\n");
    sharedMemory = std::move(block);
    SetDebugLogReady(true);
    return 0;
}

void UnmapBlock() {
    SetBlockForFaults(-1);
    SetDebugLogReady(false);
    sharedMemory.reset();
}

// A heartbeat more than 5 s from now, in either direction, was left by an agent that is gone
// (the clock may have been set back since). True when a live agent holds the block.
bool AnotherAgentRuns(SM_HEADER& header) {
    std::int64_t age = static_cast<std::int64_t>(std::time(nullptr)) - header.Heartbeat;
    if (age > HEARTBEAT_LIMIT_AGENT || age < -HEARTBEAT_LIMIT_AGENT) WriteFlag(header.Running, 0);
    return ReadFlag(header.Running) == 1;
}

// Requests that an earlier run left half done are not carried out by this one: an SNMP
// command, a claimed request slot, a request that will never be answered.
void ResetControlSlots(SM_HEADER& header) {
    WriteFlag(header.SNMP.SnmpCommand, 0);
    BYTE status = ReadFlag(header.RQ.RQStatus);
    if (status == RQSTATUS_NEW || status == RQSTATUS_SENT)
        WriteFlag(header.RQ.RQStatus, RQSTATUS_TIMEOUT);
    ReleasePortLock(header);
}

void ClaimBlock(SM_HEADER& header) {
    ResetControlSlots(header);
    header.Heartbeat = static_cast<DWORD>(std::time(nullptr));
    WriteFlag(header.Running, 1);
    header.Countdown = COUNTDOWN_NONE;
    std::memset(header.Dir, 0, sizeof header.Dir);
    ProgramFolder().copy(header.Dir, sizeof header.Dir - 1);
    SetBlockForFaults(sharedMemory->Descriptor());
}

void PublishEventLog(SM_HEADER& header) {
    header.EventLog = INI.System.EventLog;
    std::memset(header.EventLogFile, 0, sizeof header.EventLogFile);
    std::strcpy(header.EventLogFile, EVENT_LOG_FILE_NAME);
}

// Said in the system log and, whatever the event-log switch (it may be what is missing), in
// event.log: the agent still runs, on defaults or without devices.
void ReportConfigurationGap(const char* text) {
    DebugPrintf("\n%s\n", text);
    WriteSystemLog(EVENT_SOURCE, SYSTEM_LOG_WARNING, text);
    WriteEventFile(EVENT_LOG_FILE_NAME, text, EVENT_LOG_LIMIT, NO_INDEX, AGENT_EVENT_CODE, NO_INDEX,
                   false);
}

void ReportConfigurationGaps() {
    if (!IniSectionRead(INIFILE_KESTREL, "System"))
        ReportConfigurationGap("kestrel.ini has no [System] section: its defaults are used");
    bool anyDevice = false;
    for (const INI_UPS& ups : INI.UPS) anyDevice = anyDevice || ups.Name[0] != '\0';
    if (!anyDevice) ReportConfigurationGap("kestrel.ini names no device: nothing is monitored");
    // That is the protocol without a password; the operator is to know it.
    if (INI.Network.Server && INI.System.PasswordProtection == 0) {
        std::string text = FormatText("The UDP server on port %u takes commands without a password",
                                      unsigned(INI.Network.Port));
        DebugPrintf("\n%s\n", text.c_str());
        WriteSystemLog(EVENT_SOURCE, SYSTEM_LOG_WARNING, text.c_str());
    }
}

// Texts and block, with the single-instance rule: 0, or the exit code.
int PrepareTextsAndBlock() {
    if (AllocTexts() != 0) {
        ShowErrorMessage("Low memory for strings !", "Error");
        return 4;
    }
    if (LoadTexts(TEXTS_WARDEN, INI.System.Language) != 0) {
        ShowErrorMessage("Cannot load language strings file !", "Error");
        FreeText();
        return 5;
    }
    if (int code = MapBlock()) return code;
    if (AnotherAgentRuns(*SMHeader)) {
        ShowErrorMessage(Text(100), Text(0));
        UnmapBlock();
        FreeText();
        return 12;
    }
    ClaimBlock(*SMHeader);
    return 0;
}

void ReleaseBlock() {
    if (!SMHeader) return;
    WriteFlag(SMHeader->Running, 0);
}

void PrepareFolders() {
    ProgramFolder();
    DataFolder();
    std::error_code ec;
    std::filesystem::create_directories(RuntimeFolder(), ec);
}

void ApplyDebugSettings() {
    if (INI.System.DebugLog) {
        Debug.Console = true;
        Debug.Log = true;
        Debug.Level = INI.System.DebugMode;
    }
    if (Debug.Console && Debug.Level < 3) {
        Debug.Level = 3;
        Debug.NetLevel = 2;
        Debug.NetTrace = true;
    }
}

// The steps from the pipe server to the threads; false when a stop came first.
bool StartWork() {
    std::lock_guard lock(lifecycleMutex);
    if (stopped) return false;
    if (INI.Network.SNMP) {
        DebugPrint("\nInitialize SNMP agent support ... ");
        DebugPrint("OK");
    }
    ConnectShutdownToCycle();
    ConnectHtmlPages();
    ConnectScheduler();
    StartCompanionChannel(*sharedMemory);
    StartPowerSignals();
    return true;
}

bool StartCompanionsAndThreads() {
    std::lock_guard lock(lifecycleMutex);
    if (stopped) return false;
    StartCompanionPrograms();
    StartThreads(THREAD_ALL);
    LogEvent(Text(1), AGENT_EVENT_CODE, false);
    return true;
}

} // namespace

int RunAgent() {
    BlockControlSignals();
    PrepareFolders();
    SetIniProgram(IniProgram::Wardsvc);
    if (LoadINI() != 0) {
        ShowErrorMessage("Cannot open initialization file!", "Error");
        return 2;
    }
    if (Debug.Console) DebugPrint("\nStart Service\n");
    if (int code = PrepareTextsAndBlock()) return code;
    std::unique_ptr<PidFile> pidFile;
    if (!Debug.ConsoleRun) pidFile = std::make_unique<PidFile>(ServicePidFilePath());
    ApplyDebugSettings();
    PublishEventLog(*SMHeader);
    ReportConfigurationGaps();
    InstallEventActions();
    InstallSensorEvents();
    InstallStsDbxEvents();
    InstallParallelGroups();
    if (!InstallControlHandlers()) DebugPrint("\n\rSetConsoleCtrlHandler error");
    bool running = StartWork() &&
                   !WaitForQuit(std::chrono::seconds(INI.Network.DelayApplication)) &&
                   StartCompanionsAndThreads();
    if (running) {
        NotifyServiceManager("READY=1");
        WaitForQuit();
        DebugPrint("\nStopped main cycle !");
    }
    RemoveControlHandlers();
    return 0;
}

void StopService() {
    std::lock_guard lock(lifecycleMutex);
    if (stopped) return;
    stopped = true;
    DebugPrint("\n\rStopService-start");
    SendAbortToCompanions();
    if (INI.Network.SNMP) {
        DebugPrint("\nDeinitialize SNMP agent support ... ");
        DebugPrint("OK");
    }
    StopPowerSignals(); // while the serial thread can still carry a UPS-off it sends
    ReleaseBlock();
    DebugPrint("\n\rStopService - StopThreads");
    StopThreads(THREAD_ALL);
    ReleaseBlock(); // the timer thread may have set it again before it ended
    DebugPrint("\n\rStopService - CloseComm");
    CloseComm();
    DebugPrint("\n\rStopService - StopPipe");
    StopCompanionChannel();
    StopCountdownThread(); // one a companion asked for after the threads had stopped
    DebugPrint("\n\rStopService - DisconnectHandle");
    CloseCompanionChannel();
    DebugPrint("\n\rStopService - MapiClose");
    MapiClose();
    if (sharedMemory) LogEvent(Text(5), AGENT_EVENT_CODE, false);
    DebugPrint("\n\rStopService - FreeText");
    FreeText();
    ReleaseBlock();
    DebugPrint("\n\rStopService - delete shared memory");
    UnmapBlock();
    DebugPrint("\n\rStopService-end");
}

void PostQuit() {
    std::lock_guard lock(quitMutex);
    quitPosted = true;
    quitSignal.notify_all();
}

std::string UserShutFilePath() {
    std::string name = kUserShutFile;
    return name.find('/') != std::string::npos ? name : DataFolder() + name;
}

void ProbeStartupFiles() {
    if (sharedMemory) {
        std::strcpy(sharedMemory->IniName, "kestrel.ini");
        DebugPrint("\n\n");
        DebugPrintf("Inifile: %s \n", sharedMemory->IniName);
    }
    std::string path = UserShutFilePath();
    DebugPrintf("UserShutFile: %s ... ", path.c_str());
    DebugPrint(std::ifstream(path).is_open() ? "OK\n" : "Non exist !!!\n");
}

void MarkAgentAlive() {
    if (!SMHeader) return;
    SMHeader->Heartbeat = AgentTime;
    WriteFlag(SMHeader->Running, 1);
}
