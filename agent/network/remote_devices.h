// The agent's client side of the UDP agent protocol: the poll of the devices that other
// agents serve (connections 3-5), the answers that fill their records, the bookkeeping of
// missed answers, and the requests that UPS commands and forwarded raw requests send.
#pragma once

#include "common/block/shared_memory_block.h"
#include "common/protocol/udp_datagram.h"

#include <cstddef>

// Index 0-31 of the record polled last.
extern int LastPolledDevice;

// Sends a request of type (GET_DEVDATA, SET_RQ, SET_UPSSHUTDOWN or SET_UPSCOMMAND) about
// record index to the agent that serves it: to its IPAddress, Device and Connection, with its
// Password, from the client socket. Only an answer to what was sent is later taken. Returns a
// UDP_SEND_ result, or UDP_SEND_BAD_ADDRESS for an index that names no remote device.
int UDP_SendDeviceRequest(int index, WORD type, const void* payload, std::size_t length);
// The remote road of the UPS commands: a SET_UPSSHUTDOWN or SET_UPSCOMMAND payload for
// record index. 0 when sent.
int UDP_SendRemoteCommand(WORD type, WORD index, const void* payload, std::size_t length);

// Takes an answer that passed its checks: every remote record whose request it answers (same
// peer, port, type, device and password) is updated; anything else is dropped with a trace.
// False when no record took it (a stranger's answer).
bool UDP_HandleAnswer(const UDP_DATAGRAM& answer, const UDP_PEER& from, DWORD now);
// Stores an accepted answer into record index; returns the record's CommStatus.
int UDP_HandleResponse(const UDP_DATAGRAM& answer, int index, DWORD now);

// UDP_PollRemote results.
constexpr int POLL_REMOTE_IDLE = 0;      // nothing due
constexpr int POLL_REMOTE_SENT = 1;      // a request sent, or a poll already running
constexpr int POLL_REMOTE_NO_SOCKET = 2; // no client socket
// Counts the overdue answers of the remote records and sends at most one GET_DEVDATA, to the
// next record whose CheckRate interval has passed.
int UDP_PollRemote(DWORD now);

// Forgets every request sent, so that no later answer is taken for it.
void UDP_ForgetRequests();
