/*
 * Decides whether the current process may save the configuration, by reading its effective uid
 * from the /proc status file. CheckAdministrator turns the answer into 0 or 5, and the skip flag
 * bypasses the lookup.
 */
#include "common/config/admin_check.h"

#include "common/debug_print.h"

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

bool SkipCheck = false;

} // namespace

int IsProcessAdmin(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        // The Uid line lists the real uid first, then the effective one: "1000 0" counts as
        // administrator, "0 1000" does not.
        unsigned long real, effective;
        return (fields >> real >> effective) && effective == 0 ? 1 : 0;
    }
    return 0;
}

int IsShellUserAdmin() {
    pid_t self = getpid();
    DebugPrintf("process %u", static_cast<unsigned>(self));
    return IsProcessAdmin(self);
}

int CheckAdministrator() {
    if (SkipCheck) return 0;
    if (IsShellUserAdmin()) {
        DebugPrint("\n\rLogged user are an administrator ");
        return 0;
    }
    DebugPrint("\n\rLogged user are not an administrator ");
    return 5;
}

void SetAdministratorCheckSkipped(bool skip) {
    SkipCheck = skip;
}
