// A pseudo-terminal pair: the master side for a program that plays the devices, the slave
// side as the serial line that the agent opens.
#pragma once

#include <string>

struct PSEUDO_TERMINAL {
    int Master = -1;
    // Held open by the master's owner, so the master never sees a hang-up while the line's
    // user closes and reopens it.
    int Slave = -1;
    std::string SlavePath;
};

// Creates the pair, opens the slave in raw mode at 9600 baud and makes both non-blocking.
// False (and nothing left open) when any step fails.
bool OpenPseudoTerminal(PSEUDO_TERMINAL& pty);
void ClosePseudoTerminal(PSEUDO_TERMINAL& pty);
