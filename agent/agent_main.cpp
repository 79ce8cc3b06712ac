#include "agent/agent_main.h"

#include "agent/agent_threads.h"
#include "agent/communication_start.h"
#include "agent/error_message.h"
#include "agent/service_control.h"
#include "agent/service_install.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "common/ini_reader.h"
#include "platform/pid_file.h"
#include "platform/service_notify.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The companion pipe server's places; the pipe server fills these in.
void CreatePipeServer() {}                               // events, mutex, first instance
void StartCompanions(const std::vector<std::string>&) {} // direct, or in every session
void ListenOnPipes() {}                                  // every pipe instance listens
void SendAbortToCompanions() {}                          // MEX_ABORTAPP to every instance
void StopPipes() {}                                      // disconnect, end the pipe thread
void ClosePipeHandles() {}                               // instances, events, mutex
// The SMTP worker's place; the mail client fills it in.
void CloseMail() {}

std::mutex lifecycleMutex; // start-up steps and StopService never overlap
bool stopped = false;      // StopService has run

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

std::vector<std::string> CompanionCommandLine() {
    std::vector<std::string> argv{CompanionPath(), "-nt"};
    argv.push_back(Debug.Console && Debug.ConsoleRun ? "-m" : "-s");
    if (Debug.Console) argv.push_back("-debug");
    std::string traced;
    for (const std::string& arg : argv) traced += " " + arg;
    DebugPrintf("\n%s", traced.c_str() + 1);
    return argv;
}

// The steps from the pipe server to the threads; false when a stop came first.
bool StartWork() {
    std::lock_guard lock(lifecycleMutex);
    if (stopped) return false;
    if (INI.Network.SNMP) {
        DebugPrint("\nInitialize SNMP agent support ... ");
        DebugPrint("OK");
    }
    CreatePipeServer();
    return true;
}

bool StartCompanionsAndThreads() {
    std::lock_guard lock(lifecycleMutex);
    if (stopped) return false;
    StartCompanions(CompanionCommandLine());
    ListenOnPipes();
    StartThreads(THREAD_ALL);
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
    std::unique_ptr<PidFile> pidFile;
    if (!Debug.ConsoleRun) pidFile = std::make_unique<PidFile>(ServicePidFilePath());
    ApplyDebugSettings();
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
    DebugPrint("\n\rStopService - StopThreads");
    StopThreads(THREAD_ALL);
    DebugPrint("\n\rStopService - CloseComm");
    CloseComm();
    DebugPrint("\n\rStopService - StopPipe");
    StopPipes();
    DebugPrint("\n\rStopService - DisconnectHandle");
    ClosePipeHandles();
    DebugPrint("\n\rStopService - MapiClose");
    CloseMail();
    DebugPrint("\n\rStopService-end");
}

void PostQuit() {
    std::lock_guard lock(quitMutex);
    quitPosted = true;
    quitSignal.notify_all();
}

void ProbeStartupFiles() {}
void MarkAgentAlive() {}
void RecordThreadHang(int) {}
