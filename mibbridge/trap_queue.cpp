/*
 * Pairs a first-in, first-out queue with an eventfd: a raise adds a code and then signals, so a
 * host woken once can take codes until TakeTrap returns false.
 */
#include "mibbridge/trap_queue.h"

#include <cstdint>
#include <deque>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

std::deque<std::uint16_t> PendingTrap;
int TrapEvent = -1;

} // namespace

int CreateTrapEvent() {
    // A repeated call returns the descriptor that is already open.
    if (TrapEvent < 0) TrapEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return TrapEvent;
}

void CloseTrapEvent() {
    if (TrapEvent >= 0) ::close(TrapEvent);
    TrapEvent = -1;
    PendingTrap.clear();
}

void RaiseTrap(int code) {
    if (TrapEvent < 0) return;
    // For example, code 2003 is queued as 3.
    PendingTrap.push_back(static_cast<std::uint16_t>(code - 2000));
    std::uint64_t one = 1;
    (void)!::write(TrapEvent, &one, sizeof one);
}

bool TakeTrap(std::uint16_t& code) {
    if (PendingTrap.empty()) return false;
    code = PendingTrap.front();
    PendingTrap.pop_front();
    return true;
}
