// A raw request for a device that another agent serves: the request slot SM_RQ is carried
// through the remote slot SM_REMOTE_RQ to that agent as a SET_RQ and its answer copied back.
#pragma once

#include "common/protocol/udp_records.h"

#include <chrono>

// The waits of a forwarded request, looking every Poll: for the remote slot to be free and for
// the answer, each at most Limit.
struct REMOTE_REQUEST_WAIT {
    std::chrono::milliseconds Poll{250};
    std::chrono::milliseconds Limit{14000};
};
extern REMOTE_REQUEST_WAIT RemoteRequestWait;

// Forwards the request in SM_RQ to the agent serving record RemoteTarget and waits for its
// answer, receiving on the client socket meanwhile; then copies the result back into SM_RQ.
// Returns the final status (3 when no answer came or the request could not be sent).
BYTE RemoteRequest();
// Stores a SET_RQ answer into the remote slot, which ends the wait of RemoteRequest.
void UDP_StoreRQAnswer(const UDP_RQ_ANSWER& answer);
