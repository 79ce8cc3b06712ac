// The network thread's step: the agent's two UDP sockets, the receive of requests and answers
// on both, the poll of the devices that other agents serve and the SNMP command slot.
#pragma once

#include "common/block/shared_memory_block.h"
#include "common/protocol/udp_datagram.h"

// The client socket (bound to UdpActivePort) and the server socket (UdpPassivePort); 0 none.
extern int ActiveSocket;
extern int PassiveSocket;
// Configured devices with connection 3-5, counted when the ports open.
extern int RemoteDeviceCount;

// The agent clock (AgentTime; the system time until the timer thread has set it).
DWORD NetworkNow();

// A trace of the UDP modules, written when UdpTraceLevel is at least level.
void UdpTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Opens the client socket (when UdpActivePort is set) and the server socket (when [Network]
// Server is set), and gives the UPS commands their remote road. 0 ok, 1 client socket failure,
// 2 server socket failure.
int UDP_OpenPorts();
// Closes both sockets and forgets what was asked of peers.
void UDP_ClosePorts();

// One step: NetworkReceive; unless -nocomm, one remote poll and, with [Network] SNMP, the SNMP
// command slot.
void NetworkCycle();
// Up to six requests or awaited answers from each socket, dropping every datagram that fails
// its checks or answers nothing asked on the way (they do not count). True when it took any.
bool NetworkReceive();
// Whether the step has periodic work (remote polling or the SNMP slot) beside the receive.
bool NetworkPeriodicWork();
// Waits up to timeoutMs for a datagram on either socket: true when one waits. False at once
// when neither socket is open.
bool UDP_WaitForDatagram(int timeoutMs);

// UDP_Receive results.
constexpr int UDP_RECEIVE_DONE = 0;    // one request or awaited answer handled
constexpr int UDP_RECEIVE_NOTHING = 1; // nothing waiting
constexpr int UDP_RECEIVE_ERROR = 2;
constexpr int UDP_RECEIVE_DROPPED = 3; // one datagram that failed its checks, or unasked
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
