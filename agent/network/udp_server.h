// The agent's server side of the UDP agent protocol: answers peers' requests from the device
// records of the block, runs their raw requests through the request slot and their UPS
// commands, and answers a browse with one datagram per device.
#pragma once

#include "common/protocol/udp_datagram.h"

#include <chrono>
#include <optional>

// The record index (Dev - 1) of the SET_RQ being served; 0xFFFF before the first.
extern WORD RemoteTarget;

// How long a SET_RQ waits for the request slot, looking every Poll: Limit when set, else the
// local line's answer time-out ([Serial] CheckRate + 4 s) and 5 s more.
struct UDP_LOCK_WAIT {
    std::chrono::milliseconds Poll{250};
    std::optional<std::chrono::milliseconds> Limit;
};
extern UDP_LOCK_WAIT UdpLockWait;

// Handles one request that passed its checks (for UDP_PARSE_UNKNOWN_TYPE only the header is
// read) from `from` on socket. Builds the answer into answer and returns 1 when it is to be
// sent; 0 when nothing is sent or, for a browse, the datagrams went out already.
int UDP_HandleRequest(const UDP_DATAGRAM& request, UDP_BUFFER& answer, const UDP_PEER& from,
                      int socket);

// Sends an answer back to the requester. 0 sent (a send error is traced), 1 nothing to send,
// 9 no socket.
int UDP_SendResponse(int socket, const UDP_PEER& to, const UDP_BUFFER& answer);
