// The network thread's step: the agent's two UDP sockets, the receive of requests and answers
// on both, the poll of the devices that other agents serve and the SNMP command slot.
#pragma once

#include "common/shared_memory_block.h"
#include "common/udp_datagram.h"

#include <atomic>

// The client socket (bound to UdpActivePort) and the server socket (UdpPassivePort); 0 none.
extern int ActiveSocket;
extern int PassiveSocket;
// Configured devices with connection 3-5, counted when the ports open.
extern int RemoteDeviceCount;

// What the network step asks of the modules around it. An empty entry does nothing; the clock
// falls back on the system time.
struct NETWORK_HOOKS {
    // The agent clock, in seconds since 1970.
    DWORD (*Clock)() = nullptr;
    // Recomputes the status word of record index at the agent time now.
    void (*UpdateStatusWord)(int index, DWORD now) = nullptr;
    // The UPS commands: switch-off with restart, and a device command.
    int (*CorvaneUPSOFF)(WORD index, WORD delay, WORD reboot) = nullptr;
    int (*UPSCommand)(WORD index, WORD command, WORD delay) = nullptr;
    // Hands the request written into SM_RQ to the local polling engine and waits until it is
    // finished or timed out; the final RQStatus.
    BYTE (*WaitRequestDone)() = nullptr;
    // The turn of the SNMP command slot.
    int (*ProcessSnmpCommand)() = nullptr;
    // The communication tick, run while a forwarded request waits for its answer.
    void (*CommTick)() = nullptr;
};
extern NETWORK_HOOKS NetworkHooks;

// The agent clock through NetworkHooks.
DWORD NetworkNow();

// A trace of the UDP modules, written when UdpTraceLevel is at least level.
void UdpTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// -nocomm: the step serves peers but polls no device and leaves the SNMP slot alone.
extern std::atomic<bool> NetworkNoComm;

// Opens the client socket (when UdpActivePort is set) and the server socket (when [Network]
// Server is set). 0 ok, 1 client socket failure, 2 server socket failure.
int UDP_OpenPorts();
// Closes both sockets and forgets what was asked of peers.
void UDP_ClosePorts();

// One step: up to six datagrams from each socket, one remote poll, the SNMP slot.
void NetworkCycle();

// UDP_Receive results.
constexpr int UDP_RECEIVE_DONE = 0;    // one datagram handled (or dropped)
constexpr int UDP_RECEIVE_NOTHING = 1; // nothing waiting
constexpr int UDP_RECEIVE_ERROR = 2;
constexpr int UDP_RECEIVE_NO_SOCKET = 9;
constexpr int UDP_RECEIVE_BUSY = 200; // already inside a receive

// Takes one datagram from socket and handles it: a request is answered from the records, an
// answer is matched to what was asked. Datagrams that fail their checks are dropped with a
// trace.
int UDP_Receive(int socket);
// The same without the re-entry guard and waiting up to timeoutMs for the datagram: for the
// wait of a forwarded request, which runs inside a receive and takes its answer from the
// client socket.
int UDP_ReceiveNested(int socket, int timeoutMs);
