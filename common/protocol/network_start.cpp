/*
 * Traces the properties of the sockets layer once, with State remembering that it was done, and
 * supplies a sleep and a decimal reader; no socket is opened here.
 */
#include "common/protocol/network_start.h"

#include "common/debug_print.h"
#include "platform/local_host.h"

#include <chrono>
#include <thread>

namespace {

enum WinsockState { WINSOCK_NEVER = 0, WINSOCK_STARTED = 1, WINSOCK_READY = 2 };
WinsockState State = WINSOCK_NEVER;

// The version the programs ask for; BSD sockets give it without negotiation.
constexpr unsigned VERSION_MAJOR = 1;
constexpr unsigned VERSION_MINOR = 1;
// Largest UDP payload over IPv4.
constexpr unsigned MAX_UDP_DATAGRAM = 65507;

} // namespace

int InitWinsock() {
    if (State == WINSOCK_READY) return 0;
    State = WINSOCK_STARTED;
    DebugPrint("\nOpen WINSOCK.DLL ... ");
    DebugPrintf("   \nVersion: %u.%u", VERSION_MAJOR, VERSION_MINOR);
    DebugPrintf("   \nStatus: %s", "Running");
    DebugPrintf("   \nMax.sockets: %u", OpenFileLimit());
    DebugPrintf("   \nMax.UDP datagram size: %u", MAX_UDP_DATAGRAM);
    std::string host = LocalHostName();
    DebugPrintf("   \nLocal IP address: %s %s", FirstAddressOf(host).c_str(), host.c_str());
    DebugPrint("\n\n");
    // Set only after the whole trace, since this is the one value that makes later calls return
    // early.
    State = WINSOCK_READY;
    return 0;
}

void SleepMs(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int ParseNumber(const char* text, WORD* value) {
    WORD number = 0;
    int digits = 0;
    // The cast wraps at each digit: "70000" gives 4464 with 5 digits counted. Null text ends the
    // loop at once, leaving 0 and 0.
    for (const char* p = text; p && *p >= '0' && *p <= '9'; ++p, ++digits)
        number = static_cast<WORD>(number * 10 + (*p - '0'));
    if (value) *value = number;
    // A return of 0 tells "no number" apart from a real "0", which returns 1.
    return digits;
}
