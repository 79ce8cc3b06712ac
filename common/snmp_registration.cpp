/*
 * Creates or removes the snmpd configuration fragment that turns on its AgentX master, under an
 * install root taken from the environment.
 */
#include "common/snmp_registration.h"

#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr const char* FRAGMENT =
    "# Written by Kestrel: snmpd serves the Kestrel UPS-MIB subagent.\n"
    "master agentx\n";

std::string InstallRoot() {
    const char* root = std::getenv("KESTREL_INSTALL_ROOT");
    // An unset or empty variable means the real root.
    std::string path = (root && *root) ? root : "/";
    if (path.back() != '/') path += '/';
    return path;
}

} // namespace

std::string SnmpFragmentPath() {
    return InstallRoot() + "etc/snmp/snmpd.conf.d/kestrel.conf";
}

int RegisterSnmpAgent(int flag) {
    std::string path = SnmpFragmentPath();
    // A flag of 0 unregisters; if the fragment is already gone, the result is ENOENT, not 0.
    if (!flag) return ::unlink(path.c_str()) == 0 ? 0 : errno;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) return ec.value();
    return WriteFileAtomically(path, FRAGMENT, 0644);
}
