/*
 * Connects the UPS-MIB subagent to the system's snmpd and disconnects it again. RegisterSnmpAgent
 * changes the configuration fragment first and touches the services only when that succeeded. Both
 * the fragment's path and the test for systemd start from InstallRoot, so a staged root without
 * run/systemd/system gets its file but no systemctl call.
 */
#include "common/config/snmp_registration.h"

#include "platform/atomic_file.h"
#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

// The closing '/' lets callers append relative paths: "/tmp/stage" leads to
// "/tmp/stage/etc/snmp/snmpd.conf.d/kestrel.conf".
std::string InstallRoot() {
    const char* root = std::getenv("KESTREL_INSTALL_ROOT");
    std::string path = (root && *root) ? root : "/";
    if (path.back() != '/') path += '/';
    return path;
}

bool SystemdRuns() {
    std::error_code ec;
    // With the error code argument a folder that is missing or cannot be examined answers false
    // instead of throwing.
    return std::filesystem::is_directory(InstallRoot() + "run/systemd/system", ec);
}

// 0 when systemctl ran and ended with 0.
int Systemctl(std::vector<std::string> args) {
    const char* program = std::getenv("KESTREL_SYSTEMCTL");
    args.insert(args.begin(), (program && *program) ? program : "systemctl");
    PROCESS_RESULT result = RunProcess(args, true);
    if (result.Error) return result.Error;
    return result.ExitStatus == 0 ? 0 : EIO;
}

// Runs the steps in order, all of them; the first failure is the answer.
int Steps(std::initializer_list<std::vector<std::string>> steps, int error) {
    // Without systemd the steps are skipped and the caller's error comes back unchanged, so a
    // registration that only wrote the file still returns 0.
    if (!SystemdRuns()) return error;
    for (const std::vector<std::string>& step : steps) {
        int result = Systemctl(step);
        if (!error) error = result;
    }
    return error;
}

} // namespace

std::string SnmpFragmentPath() {
    return InstallRoot() + "etc/snmp/snmpd.conf.d/kestrel.conf";
}

// No community is enabled and snmpd's listening address is left as it is: who may read the
// UPS-MIB, and who may switch the UPS off, is the administrator's choice below.
std::string SnmpFragment() {
    // The socket named here has to be the one mibbridged connects to, hence the shared constant.
    // The control view is a subtree of the UPS-MIB view, so reading and switching can be granted
    // separately.
    return std::string("# Written by Kestrel: snmpd serves the Kestrel UPS-MIB subagent.\n"
                       "master agentx\n"
                       "agentXSocket ") +
           SNMP_AGENTX_SOCKET +
           "\n"
           "# The socket for root and the kestrel group only, where mibbridged runs; snmpd gives\n"
           "# its folder no group, so the folder stays open for the way in.\n"
           "agentXPerms 0660 0755 root kestrel\n"
           "view kestrelUpsMib included .1.3.6.1.2.1.33\n"
           "view kestrelUpsControl included .1.3.6.1.2.1.33.1.8\n"
           "# To let managers in, choose community names of your own and uncomment:\n"
           "# reading the UPS-MIB,\n"
           "#com2sec kestrelRead localhost READ-COMMUNITY\n"
           "#group kestrelReaders v2c kestrelRead\n"
           "#access kestrelReaders \"\" any noauth exact kestrelUpsMib none none\n"
           "# and switching the UPS off through upsControl.\n"
           "#com2sec kestrelWrite localhost WRITE-COMMUNITY\n"
           "#group kestrelWriters v2c kestrelWrite\n"
           "#access kestrelWriters \"\" any noauth exact kestrelUpsMib kestrelUpsControl none\n";
}

int RegisterSnmpAgent(int flag) {
    std::string path = SnmpFragmentPath();
    if (!flag) {
        // A fragment that cannot be removed ends the call here, with both services left as they
        // are.
        int error = ::unlink(path.c_str()) == 0 ? 0 : errno;
        if (error) return error;
        return Steps({{"disable", "--now", "--quiet", MIBBRIDGE_UNIT}, {"restart", SNMPD_UNIT}}, 0);
    }
    std::error_code ec;
    // The answer is judged by ec, since create_directories also returns false when the folder
    // already exists.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) return ec.value();
    if (int error = WriteFileAtomically(path, SnmpFragment(), 0644)) return error;
    // snmpd restarts first so that it has read the fragment and become AgentX master before the
    // subagent is started. Removal goes the other way round and stops the subagent first.
    return Steps({{"restart", SNMPD_UNIT}, {"enable", "--now", "--quiet", MIBBRIDGE_UNIT}}, 0);
}
