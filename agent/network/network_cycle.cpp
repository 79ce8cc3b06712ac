/*
 * Opens the agent's two UDP sockets, takes datagrams off them and hands each one on by its
 * direction. A datagram passes from ReceiveSome through UDP_Receive and ReceiveOne to
 * HandleDatagram, which parses it and gives a request to UDP_HandleRequest or an answer to
 * UDP_HandleAnswer. NetworkCycle receives first and polls afterwards, so answers already waiting
 * get their chance before the poll counts a miss. A socket variable of 0 means closed, and the
 * receive and poll steps then skip it.
 */
#include "agent/network/network_cycle.h"

#include "agent/agent_threads.h"
#include "agent/network/remote_devices.h"
#include "agent/network/udp_server.h"
#include "agent/shutdown/ups_commands.h"
#include "common/block/shared_memory.h"
#include "common/config/connection_kinds.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"
#include "common/protocol/network_start.h"
#include "common/protocol/udp_protocol.h"
#include "platform/udp_socket.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

int ActiveSocket = 0;
int PassiveSocket = 0;
int RemoteDeviceCount = 0;

namespace {

// Counts handled datagrams for each socket, so a busy socket cannot hold up the other one and the
// periodic work.
constexpr int RECEIVES_PER_STEP = 6;
// Junk is cheap to drop, so a step drains it all; the cap only keeps a flood from holding the
// thread for good.
constexpr int DROPS_PER_STEP_MAX = 10000;

// Set while UDP_Receive is at work. Handling a request can last for seconds; another UDP_Receive
// made meanwhile, from this thread or another, gets UDP_RECEIVE_BUSY.
std::atomic<bool> Receiving{false};

int CountRemoteDevices() {
    int count = 0;
    for (const SM_DEV* dev : SMDevices)
        if (dev && dev->Name[0] && dev->Connection >= CONN_TCPIP && dev->Connection <= CONN_TCPIP4)
            ++count;
    return count;
}

// Opens one socket with its traces; 0 when it fails.
int OpenPort(WORD port, const char* title) {
    DebugPrintf(title, port);
    int socket = UDP_OpenSocket(port);
    DebugPrint(socket ? "OK \n" : "Error !!!\n");
    return socket;
}

// A result of 1 means answer holds a datagram to send. Commands return 0, and so does a browse
// request, which has already sent its own answers on socket.
void HandleRequest(int socket, const UDP_DATAGRAM& request, const UDP_PEER& from) {
    UdpTrace(1, "UDP  : Receive REQUEST from [%s] ... OK ", UDP_AddrToText(from.Addr));
    UDP_BUFFER answer;
    if (UDP_HandleRequest(request, answer, from, socket) == 1)
        UDP_SendResponse(socket, from, answer);
}

// A request of a type the server does not know still has a header worth an error answer; any
// other datagram that fails its checks is dropped, and so is an answer nobody asked for: false.
bool HandleDatagram(int socket, const UDP_RECEIVED& received) {
    UDP_DATAGRAM datagram;
    const UDP_BUFFER& d = received.Datagram;
    UDP_PARSE_RESULT result = UDP_ParseDatagram(d.Data, d.Length, datagram);
    bool unknownRequest = result == UDP_PARSE_UNKNOWN_TYPE && datagram.Header.RR == UDP_RR_REQUEST;
    if (result != UDP_PARSE_OK && !unknownRequest) {
        UdpTrace(1, "UDP  : dropped %u bytes from [%s]: %s ", unsigned(d.Length),
                 UDP_AddrToText(received.From.Addr), UDP_ParseResultText(result));
        return false;
    }
    UDP_TraceHeader(datagram.Header);
    // The return value decides how the datagram is counted: an answer that no record took is a
    // drop, while a request counts as handled even when it gets an error answer.
    if (datagram.Header.RR == UDP_RR_ANSWER)
        return UDP_HandleAnswer(datagram, received.From, NetworkNow());
    HandleRequest(socket, datagram, received.From);
    return true;
}

int ReceiveOne(int socket, int timeoutMs) {
    if (socket <= 0) return UDP_RECEIVE_NO_SOCKET;
    UDP_RECEIVED received;
    int result = UDP_ReceiveDatagram(socket, received, timeoutMs);
    if (result != 0) return result == 1 ? UDP_RECEIVE_NOTHING : UDP_RECEIVE_ERROR;
    return HandleDatagram(socket, received) ? UDP_RECEIVE_DONE : UDP_RECEIVE_DROPPED;
}

// True when it took a datagram.
bool ReceiveSome(int socket) {
    if (socket <= 0) return false;
    int handled = 0;
    int dropped = 0;
    // Junk does not use up the six: with 20 bad datagrams ahead of 3 requests, dropped reaches 20,
    // handled 3, and the empty socket ends the loop. An error or a busy result ends it too.
    while (handled < RECEIVES_PER_STEP && dropped < DROPS_PER_STEP_MAX) {
        int result = UDP_Receive(socket);
        if (result == UDP_RECEIVE_DONE)
            ++handled;
        else if (result == UDP_RECEIVE_DROPPED)
            ++dropped;
        else
            break;
        KeepThreadAlive(); // a forwarded request may have waited long for its answer
    }
    return handled + dropped > 0;
}

} // namespace

DWORD NetworkNow() {
    DWORD now = AgentTime;
    return now != 0 ? now : SetAgentTime();
}

void UdpTrace(int level, const char* format, ...) {
    if (UdpTraceLevel < level) return;
    char text[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut, and vsnprintf still ends it with a null.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugPrint(text);
}

int UDP_OpenPorts() {
    RemoteDeviceCount = CountRemoteDevices();
    UdpTraceLevel = Debug.NetLevel;
    if (RemoteDeviceCount == 0) DebugPrint("\nDevice(s) have only passive TCP/IP connection !\n");
    if (InitWinsock() != 0) return 1;
    int result = 0;
    // A socket that is already open is kept, so a call after a partial failure tries just what is
    // still closed.
    if (!ActiveSocket && SMHeader->UdpActivePort != 0) {
        ActiveSocket = OpenPort(SMHeader->UdpActivePort, "Open TCP/IP active port [%u] ... ");
        if (!ActiveSocket) result = 1;
    }
    if (result == 0 && !PassiveSocket && INI.Network.Server) {
        PassiveSocket = OpenPort(SMHeader->UdpPassivePort, "Open TCP/IP pasive port [%u] ... ");
        if (!PassiveSocket) result = 2;
    }
    // With neither console nor log, level 0 makes the traces of level 1 and 2 return before they
    // format anything.
    if (!Debug.Console && !Debug.Log) UdpTraceLevel = 0;
    SetSendRemote(UDP_SendRemoteCommand);
    return result;
}

void UDP_ClosePorts() {
    // The variables must go back to 0 as well, because UDP_OpenPorts opens a socket only when its
    // variable is 0.
    for (int* socket : {&ActiveSocket, &PassiveSocket}) {
        if (*socket) UDP_CloseSocket(*socket);
        *socket = 0;
    }
    UDP_ForgetRequests();
}

int UDP_Receive(int socket) {
    if (Receiving.exchange(true)) return UDP_RECEIVE_BUSY;
    int result = ReceiveOne(socket, 0);
    Receiving = false;
    return result;
}

// Runs while the outer UDP_Receive still holds Receiving, so it goes straight to ReceiveOne. A
// request that arrives here is handled too; ServingRQ in the server keeps a second SET_RQ from
// starting inside the first.
int UDP_ReceiveNested(int socket, int timeoutMs) {
    return ReceiveOne(socket, timeoutMs);
}

bool NetworkReceive() {
    // Both calls are made before their results are joined. In a single || expression, a datagram
    // on the passive socket would leave the active one unread in this step.
    bool passive = ReceiveSome(PassiveSocket);
    bool active = ReceiveSome(ActiveSocket);
    return passive || active;
}

// Repeats the conditions of NetworkCycle, so the two must be changed together.
bool NetworkPeriodicWork() {
    return !NoComm && ((RemoteDeviceCount > 0 && ActiveSocket) || INI.Network.SNMP);
}

bool UDP_WaitForDatagram(int timeoutMs) {
    const int sockets[] = {PassiveSocket, ActiveSocket};
    if (PassiveSocket <= 0 && ActiveSocket <= 0) return false;
    return UdpSocketsWait(sockets, 2, timeoutMs);
}

void NetworkCycle() {
    NetworkReceive();
    if (NoComm) return;
    if (RemoteDeviceCount > 0 && ActiveSocket) UDP_PollRemote(NetworkNow());
    if (INI.Network.SNMP) ProcessSnmpCommand();
}
