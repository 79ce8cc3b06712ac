// PendingTrap: the UPS-MIB traps raised and not yet fetched, oldest first, and the trap event
// that tells the host to fetch them. Callers hold MibLock.
#pragma once

#include <cstdint>

// Creates the trap event (an eventfd, reset by the host's read); -1 when it cannot be made.
int CreateTrapEvent();
void CloseTrapEvent();
// Queues code - 2000 and signals the event; dropped while there is no event.
void RaiseTrap(int code);
// The oldest pending specific trap code, false when none is left.
bool TakeTrap(std::uint16_t& code);
