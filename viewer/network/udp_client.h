// The viewer's client of the agent protocol: its one UDP socket, the poll of the directly
// addressed device, the password probe, the browse requests and the command requests for
// devices that other agents serve. Every answer is checked against what was asked of whom and
// goes only to the one that asked.
#pragma once

#include "common/block/shared_memory_block.h"
#include "common/protocol/udp_datagram.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string_view>

// The client's waits. Tests shorten them; the shipped values are these.
struct UDP_CLIENT_TIMING {
    std::chrono::milliseconds AnswerTimeout{4000}; // a direct request counts as missed
    std::chrono::milliseconds ProbeLimit{5000};
    std::chrono::milliseconds ProbeStep{250};
    std::chrono::milliseconds CheckRate{0};             // 0: [Network] CheckRate seconds
    std::chrono::milliseconds CommandAnswerLimit{5000}; // for the agent to show it heard
    std::chrono::milliseconds CommandErrorGrace{1000};  // then for an error to the command
};
extern UDP_CLIENT_TIMING UdpClientTiming;

// Datagrams one ReceiveAll takes at most, so that a flood cannot hold the poll thread.
constexpr int RECEIVE_BATCH = 64;
// Attempts at a free client port, from Port + 2 up.
constexpr int OPEN_PORT_ATTEMPTS = 20;
// ReceiveAll while another thread receives.
constexpr int RECEIVE_BUSY = 200;

// 0 when none.
extern std::atomic<int> ViewerSocket;

// Opens the client socket on Port + 2 or the next free port above it (Port + 3 and up when
// the local agent has remote devices and so binds Port + 2 itself) and writes both ports into
// the block's header. 0 open, 1 no free port.
int ViewerOpenUdpPort();
void ViewerCloseUdpPort();

// Receives what waits on the socket, at most RECEIVE_BATCH datagrams: the number taken, or
// RECEIVE_BUSY when another thread is receiving.
int ReceiveAll();

// Stores a parsed answer from `from` into record (the direct device's or the probe's).
void UDP_HandleResponse(const UDP_DATAGRAM& answer, const UDP_PEER& from, SM_DEV& record);

// The direct-address request step of the poll thread (RemoteHost, RemoteDeviceNumber).
void DirectPollStep();
// Forgets the direct poll's requests and counts: a new remote device is selected.
void ResetDirectPoll();

enum PROBE_RESULT { PROBE_ACCEPTED = 0, PROBE_REFUSED = 1, PROBE_NO_ANSWER = 2 };
// Asks device of host for its data with the password checksum and waits for the answer.
PROBE_RESULT ProbePassword(std::string_view host, WORD device, WORD checksum);

// Browse requests: GET_BROWSEDATA to the limited broadcast (target empty) or GET_BROWSEDATA_TO
// to target. From the first send until EndBrowseAnswers their answers go to the browse table.
int SendBrowseRequest(WORD type, std::string_view target);
void EndBrowseAnswers();

// What came of a command request.
struct COMMAND_ANSWER {
    int Sent = 0;          // UDP_SEND_RESULT of the command's datagram
    bool Answered = false; // the agent answered within the wait
    WORD Error = 0;        // the code of its error answer (UDP_ERR_NONE: none)
};
// Sends a SET_UPSSHUTDOWN or SET_UPSCOMMAND request with its payload for device of the agent at
// host (by connection kind 3 or 5), carrying the password checksum, and waits for what the
// agent makes of it. An agent answers a command only with an error, so a GET_STATUS goes just
// before it: its answer shows that the agent is there, and an error to the command follows it.
COMMAND_ANSWER SendCommandRequest(WORD type, std::string_view host, WORD device, BYTE kind,
                                  WORD password, const void* payload, std::size_t length);
