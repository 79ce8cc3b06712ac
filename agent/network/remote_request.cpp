/*
 * Carries one raw request from SM_RQ to another agent and brings the result back, blocking the
 * caller until it ends. RemoteRequest claims the shared remote slot, fills and sends it, then
 * receives datagrams itself while it waits, as it runs inside the receive that would otherwise
 * take the answer in. An accepted answer arrives through UDP_StoreRQAnswer, whose write of
 * RQStatus ends the loop in WaitForAnswer.
 */
#include "agent/network/remote_request.h"

#include "agent/agent_threads.h"
#include "agent/link/polling.h"
#include "agent/network/network_cycle.h"
#include "agent/network/remote_devices.h"
#include "agent/network/udp_server.h"
#include "agent/shutdown/ups_commands.h"
#include "common/block/shared_memory.h"
#include "common/protocol/udp_protocol.h"

#include <cstring>
#include <thread>

REMOTE_REQUEST_WAIT RemoteRequestWait;

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the remote slot; one held longer than the limit is taken over.
void ClaimRemoteSlot(SM_REMOTE_RQ& slot) {
    // Steady time, so a change of the system clock neither stretches nor cuts the wait. The
    // defaults give about 14000 / 250 = 56 looks.
    auto end = Clock::now() + RemoteRequestWait.Limit;
    while (ReadFlag(slot.Busy) && Clock::now() < end)
        std::this_thread::sleep_for(RemoteRequestWait.Poll);
    WriteFlag(slot.Busy, 1);
}

void CopyToRemote(const SM_RQ& rq, SM_REMOTE_RQ& slot) {
    slot.RQDevice = static_cast<BYTE>(rq.RQDevice);
    slot.RQType = rq.RQType;
    slot.RQCode = rq.RQCode;
    slot.Reserved590 = rq.Reserved24;
    slot.RQStatus = rq.RQStatus;
    std::memcpy(slot.RQData, rq.RQData, sizeof slot.RQData);
    slot.RQLength = rq.RQLength;
    std::memcpy(slot.RSData, rq.RSData, sizeof slot.RSData);
    slot.RSLength = rq.RSLength;
}

// The status is passed in because the slot's own may not be the result: with a target outside the
// table, the slot still holds the status copied from the caller.
void CopyFromRemote(const SM_REMOTE_RQ& slot, BYTE status, SM_RQ& rq) {
    rq.RQDevice = slot.RQDevice;
    rq.RQType = slot.RQType;
    rq.RQCode = slot.RQCode;
    rq.Reserved24 = slot.Reserved590;
    std::memcpy(rq.RQData, slot.RQData, sizeof rq.RQData);
    rq.RQLength = slot.RQLength;
    std::memcpy(rq.RSData, slot.RSData, sizeof rq.RSData);
    rq.RSLength = slot.RSLength;
    rq.RQStatus = status;
    // Busy is still set here, so PortLock stays taken and is left for whoever claimed it to
    // release.
    WriteFlag(rq.PortLock, ReadFlag(slot.Busy));
}

// The wire image of the slot from its busy flag on.
UDP_RQ RequestImage(const SM_REMOTE_RQ& slot) {
    UDP_RQ rq{};
    rq.Busy = slot.Busy;
    rq.DeviceIndex = slot.RQDevice;
    rq.RQType = slot.RQType;
    rq.RQCode = slot.RQCode;
    rq.RQByte24 = slot.Reserved590;
    rq.RQStatus = slot.RQStatus;
    std::memcpy(rq.RQData, slot.RQData, sizeof rq.RQData);
    rq.RQLength = slot.RQLength;
    std::memcpy(rq.AnswerArea, slot.RSData, sizeof rq.AnswerArea);
    return rq;
}

// Takes in datagrams on the client socket, where the answer arrives, until the status ends
// the wait or the limit has passed (status 3).
BYTE WaitForAnswer(SM_REMOTE_RQ& slot) {
    auto end = Clock::now() + RemoteRequestWait.Limit;
    int pollMs = static_cast<int>(RemoteRequestWait.Poll.count());
    // A status above the limit means still waiting. An answer that itself brings such a status
    // keeps the loop going until time runs out.
    while (ReadFlag(slot.RQStatus) > RQSTATUS_WAIT_LIMIT) {
        if (Clock::now() >= end) {
            WriteFlag(slot.RQStatus, RQSTATUS_TIMEOUT);
            break;
        }
        int received = UDP_ReceiveNested(ActiveSocket, pollMs);
        // Without a socket the receive returns at once, so the sleep keeps this loop from
        // spinning.
        if (received == UDP_RECEIVE_NO_SOCKET || received == UDP_RECEIVE_ERROR)
            std::this_thread::sleep_for(RemoteRequestWait.Poll);
        RunCommTick();
        KeepThreadAlive();
    }
    return ReadFlag(slot.RQStatus);
}

} // namespace

BYTE RemoteRequest() {
    SM_REMOTE_RQ& slot = SMHeader->RemoteRQ;
    ClaimRemoteSlot(slot);
    CopyToRemote(SMHeader->RQ, slot);
    MarkOwnPortLock(true);
    WriteFlag(SMHeader->RQ.PortLock, PORTLOCK_AGENT);
    int index = RemoteTarget;
    // Stays the result when RemoteTarget names no record, as with its initial 0xFFFF, or when the
    // send fails.
    BYTE status = RQSTATUS_TIMEOUT;
    if (index < SM_DEV_COUNT) {
        const SM_DEV& target = *SMDevices[index];
        std::memcpy(slot.RQRemoteAddress, target.IPAddress, sizeof slot.RQRemoteAddress);
        slot.RQRemoteDevice = target.Device;
        slot.RQDevice = static_cast<BYTE>(index);
        // Must come before the image and the send: the image carries this status, and
        // StoreRQAnswer accepts an answer only while it stands.
        WriteFlag(slot.RQStatus, RQSTATUS_SENT);
        UDP_RQ image = RequestImage(slot);
        if (UDP_SendDeviceRequest(index, SET_RQ, &image, sizeof image) == UDP_SEND_OK)
            status = WaitForAnswer(slot);
        else
            WriteFlag(slot.RQStatus, status);
    }
    CopyFromRemote(slot, status, SMHeader->RQ);
    // Freed after the copy back, since a request waiting in ClaimRemoteSlot may overwrite the slot
    // at once.
    WriteFlag(slot.Busy, 0);
    MarkOwnPortLock(false);
    return status;
}

void UDP_StoreRQAnswer(const UDP_RQ_ANSWER& answer) {
    SM_REMOTE_RQ& slot = SMHeader->RemoteRQ;
    std::memcpy(slot.RSData, answer.RSData, sizeof slot.RSData);
    slot.RSLength = answer.RSLength;
    // Written last, because it ends the wait and RemoteRequest then copies the data and length.
    WriteFlag(slot.RQStatus, answer.RQStatus);
}
