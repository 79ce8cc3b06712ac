/*
 * Builds the pair step by step, each step running only when those before it succeeded; a failure
 * anywhere ends in the same close function that callers use.
 */
#include "platform/pseudo_terminal.h"

#include "platform/serial_port.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

bool OpenPseudoTerminal(PSEUDO_TERMINAL& pty) {
    pty.Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[PATH_MAX];
    bool ok = pty.Master >= 0 && grantpt(pty.Master) == 0 && unlockpt(pty.Master) == 0 &&
              ptsname_r(pty.Master, name, sizeof name) == 0;
    if (ok) {
        pty.SlavePath = name;
        pty.Slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // The slave became non-blocking at open; the master's flag is added to those it already
        // has.
        ok = pty.Slave >= 0 && SerialConfigure(pty.Slave, SERIAL_SETTINGS{}) &&
             fcntl(pty.Master, F_SETFL, fcntl(pty.Master, F_GETFL) | O_NONBLOCK) == 0;
    }
    if (!ok) ClosePseudoTerminal(pty);
    return ok;
}

void ClosePseudoTerminal(PSEUDO_TERMINAL& pty) {
    if (pty.Slave >= 0) close(pty.Slave);
    if (pty.Master >= 0) close(pty.Master);
    // Resets both descriptors to -1, so a second call closes nothing.
    pty = PSEUDO_TERMINAL{};
}
