#include "agent/service_install.h"

#include "common/agent_utils.h"
#include "common/config/snmp_registration.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "platform/atomic_file.h"
#include "platform/detached_process.h"
#include "platform/pid_file.h"
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnitName = "warden.service";
constexpr const char* kDisplayName = "Warden - UPS Monitor";
constexpr int kStopWaitSeconds = 30;  // a stopping agent that takes longer has failed to stop
constexpr int kStartWaitSeconds = 10; // likewise for a start without systemd

void Pause(int seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

void PrintError(int error, bool show) {
    errno = error;
    PrintLastError(show);
}

void Print(const char* format, const char* value = kDisplayName) {
    std::printf(format, value);
    std::fflush(stdout);
}

int ProgramPath(std::string& path) {
    std::error_code ec;
    path = fs::read_symlink("/proc/self/exe", ec).string();
    return ec.value();
}

// Runs systemctl; true when it ran and ended with 0 (it reports its own failures).
bool Systemctl(std::vector<std::string> args) {
    const char* program = std::getenv("KESTREL_SYSTEMCTL");
    args.insert(args.begin(), (program && *program) ? program : "systemctl");
    PROCESS_RESULT result = RunProcess(args, true);
    if (result.Error) PrintError(result.Error, false);
    return result.Error == 0 && result.ExitStatus == 0;
}

// ExecStart= value: the program alone, quoted, with systemd's escapes and specifiers doubled
// (the program itself is not subject to variable expansion, so '$' stays as it is).
std::string UnitQuote(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '\\' || c == '"') quoted += '\\';
        if (c == '%') quoted += c;
        quoted += c;
    }
    return quoted + "\"";
}

// Exec= value of a desktop entry: one quoted argument; the quoting escapes are themselves
// escaped once more as the file's string escapes require, and field codes are doubled.
std::string DesktopQuote(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
        if (c == '\\') quoted += "\\\\\\";
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// Writes the shipped template with its "key=" line set to value.
int WriteFromTemplate(const char* name, const std::string& key, const std::string& value,
                      const std::string& target) {
    if (value.find_first_of("\r\n") != std::string::npos) return EINVAL;
    std::ifstream in(FindDataFile(name));
    if (!in) return ENOENT;
    std::ostringstream out;
    for (std::string line; std::getline(in, line);)
        out << (line.rfind(key + "=", 0) == 0 ? key + "=" + value : line) << '\n';
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    return ec ? ec.value() : WriteFileAtomically(target, out.str(), 0644);
}

// False (after "OpenService failed - ") when the unit is not installed.
bool UnitInstalled() {
    std::error_code ec;
    if (fs::exists(ServiceUnitPath(), ec)) return true;
    PrintError(ENOENT, false);
    Print("OpenService failed - ");
    return false;
}

// Waits while the process that holds the pid file is still pid, printing a dot a second.
bool WaitForExit(const std::string& pidFile, int pid) {
    for (int waited = 0; LockedPid(pidFile) == pid; ++waited) {
        if (waited == kStopWaitSeconds) return false;
        Print(".");
        Pause(1);
    }
    return true;
}

// Stops the service when it runs; nothing is printed when it does not (the stop is refused).
void StopRunningService() {
    bool stopped = false;
    if (SystemdRuns()) {
        if (!UnitInstalled() || !Systemctl({"is-active", "--quiet", kUnitName})) return;
        Print("Stopping %s\n");
        stopped = Systemctl({"stop", kUnitName});
    } else {
        std::string pidFile = ServicePidFilePath();
        int pid = LockedPid(pidFile);
        if (pid == 0 || SignalProcess(pid, SIGTERM) != 0) return;
        Print("Stopping %s\n");
        Pause(1);
        stopped = WaitForExit(pidFile, pid);
        if (!stopped) PrintError(ETIMEDOUT, false);
    }
    Print(stopped ? "%s stopped.\n" : "%s failed to stop.\n");
}

// Without systemd: the agent as a service run of its own, which is up once it holds its pid
// file. 0, or the errno of the failure.
int StartDetached() {
    std::string pidFile = ServicePidFilePath();
    if (LockedPid(pidFile)) return 0;
    std::string program;
    int error = ProgramPath(program);
    if (!error) error = StartDetachedProcess({program});
    for (int waited = 0; !error && LockedPid(pidFile) == 0; ++waited) {
        if (waited == kStartWaitSeconds * 10) return ETIMEDOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return error;
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

} // namespace

std::string InstallRoot() {
    const char* root = std::getenv("KESTREL_INSTALL_ROOT");
    return WithSlash((root && *root) ? root : "/");
}

std::string ServiceUnitPath() {
    return InstallRoot() + "etc/systemd/system/" + kUnitName;
}

std::string AutostartEntryPath() {
    return InstallRoot() + "etc/xdg/autostart/wardusr.desktop";
}

std::string ServicePidFilePath() {
    return RuntimeFolder() + "wardsvc.pid";
}

bool SystemdRuns() {
    std::error_code ec;
    return fs::is_directory(InstallRoot() + "run/systemd/system", ec);
}

std::string CompanionPath() {
    return ProgramFolder() + "wardusr";
}

int CmdInstallService(bool demand) {
    std::string program;
    if (int error = ProgramPath(program)) {
        PrintError(error, true);
        Print("Unable to install %s\n");
        Print("....press any key to delete old installation and repeat.\n");
        std::getchar();
        return 1;
    }
    DebugPrint("\n\rCreateService");
    int error = WriteFromTemplate("systemd/warden.service", "ExecStart", UnitQuote(program),
                                  ServiceUnitPath());
    if (error) {
        PrintError(error, true);
        return error;
    }
    Print("%s installed.\n");
    if (SystemdRuns()) {
        Systemctl({"daemon-reload"});
        if (!demand) Systemctl({"enable", "--quiet", kUnitName});
    }
    Pause(1);
    return 0;
}

void CmdRemoveService() {
    if (UnitInstalled()) {
        StopRunningService();
        if (SystemdRuns()) Systemctl({"disable", "--quiet", kUnitName});
        Print("\nDelete service\n");
        if (std::remove(ServiceUnitPath().c_str()) == 0) {
            Print("%s removed.\n");
        } else {
            PrintLastError(false);
            Print("DeleteService failed - ");
        }
        if (SystemdRuns()) Systemctl({"daemon-reload"});
    }
    RegisterSnmpAgent(0);
    Pause(1);
}

void CmdStartService() {
    DebugPrint("\nStart service (CmdStartService)\n");
    if (SystemdRuns() && !UnitInstalled()) return;
    // systemctl reports its own failures; the errno of our own start is printed here.
    int error = SystemdRuns() ? (Systemctl({"start", kUnitName}) ? 0 : -1) : StartDetached();
    if (error) {
        CmdStopService();
        if (error > 0) PrintError(error, true);
        Print("%s failed to start.\n");
    }
    Pause(1);
}

void CmdStopService() {
    DebugPrint("\n\rCmdStopService-start");
    DebugPrint("\n\rCmdStopService SERVICE_CONTROL_STOP");
    StopRunningService();
    Pause(1);
    DebugPrint("\n\rCmdStopService-end");
}

int CreateLogonTask(const std::string& companionPath) {
    int error = WriteFromTemplate("xdg/wardusr.desktop", "Exec", DesktopQuote(companionPath),
                                  AutostartEntryPath());
    if (error) {
        DebugPrintf("\nError saving the Task : %x", static_cast<unsigned>(error));
        return 1;
    }
    DebugPrint("\n Success! Task successfully registered. ");
    return 0;
}

void DeleteRunValue() {
    std::remove(AutostartEntryPath().c_str());
}
