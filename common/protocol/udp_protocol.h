// The agent protocol's socket and send routines that the agent and the viewer share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/protocol/udp_datagram.h"

// Trace level of the UDP routines: 2 and above the sends, 3 the bytes, 4 the header fields.
extern int UdpTraceLevel;

// Port rule. A server listens on its configured Port; the agent's client socket and a viewer
// bind Port + 2 (a viewer the next free one above it when that is taken); a request goes to
// the serving agent's Port, Port - 2 or Port - 4 by the device's connection kind, Port being
// the sender's own. 0 when the result is no port (outside 1-65535, or not a kind 3-5).
WORD UDP_ClientPort(WORD port);
WORD UDP_RequestPort(WORD port, BYTE kind);

// A non-blocking UDP socket with SO_BROADCAST, bound to INADDR_ANY:port, or 0. Also looks up
// this host's first address for UDP_HostIP.
int UDP_OpenSocket(WORD port);
void UDP_CloseSocket(int socket);
// The port a socket is bound to (0 when it cannot be told).
WORD UDP_SocketPort(int socket);
// This host's first address as dotted text, as found by the last UDP_OpenSocket.
std::string UDP_HostIP();

// The first address of a host name; none, without any lookup, for an empty name or one made
// only of digits and dots.
std::optional<DWORD> UDP_GetHost(std::string_view name);
// "%d.%d.%d.%d" of an address in network order, in a buffer of this thread that the next
// call overwrites.
const char* UDP_AddrToText(DWORD addr);

enum UDP_SEND_RESULT {
    UDP_SEND_OK = 0,
    UDP_SEND_BAD_ADDRESS = 1, // unusable address or port: nothing sent
    UDP_SEND_BAD_PAYLOAD = 2, // the payload does not fit the packet type: nothing sent
    UDP_SEND_FAILED = 3,      // sendto failed (traced)
    UDP_SEND_NO_SOCKET = 9,
};

// Sends one request. Types 1, 3, 4, 16 and 200 carry the marker (payload must be empty),
// SET_RQ a UDP_RQ, SET_UPSSHUTDOWN a UDP_SHUTDOWN, SET_UPSCOMMAND a UDP_COMMAND. The address
// is a host name or dotted text; GET_BROWSEDATA goes to the limited broadcast and
// GET_BROWSEDATA_TO, as 16, to the (directed broadcast) address given; both to port itself
// and with password 0. Other requests go to UDP_RequestPort(port, kind), port being the
// sender's own configured Port. When asked is given it receives what was asked of whom.
int UDP_SendRequest(int socket, WORD type, std::string_view address, WORD dev, const void* payload,
                    std::size_t length, BYTE kind, WORD password, WORD port,
                    UDP_ASKED* asked = nullptr);
// Sends a built datagram (an answer goes back to the request's sender). Returns UDP_SEND_OK,
// UDP_SEND_FAILED or UDP_SEND_NO_SOCKET.
int UDP_SendDatagram(int socket, const UDP_PEER& to, const UDP_BUFFER& datagram);

struct UDP_RECEIVED {
    UDP_BUFFER Datagram;
    UDP_PEER From;
};
// Takes one datagram, waiting up to timeoutMs (0: only looks). A zero-length datagram is
// taken like any other. Returns 0 taken, 1 nothing waiting, 2 receive error, 9 no socket.
int UDP_ReceiveDatagram(int socket, UDP_RECEIVED& received, int timeoutMs);

// Header fields, one a line (level 4 and above).
void UDP_TraceHeader(const UDP_HEADER& header);
