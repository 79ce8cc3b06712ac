/*
 * Passes raw frames to the agent through the single request slot in shared memory.
 * SendRequestFrames claims the slot, then for each frame fills in the request, marks it new and
 * polls its status until the agent or the time limit ends the wait. The slot stays claimed between
 * frames and is released after the last.
 */
#include "common/block/request_slot_client.h"

#include <algorithm>
#include <cstring>
#include <thread>

REQUEST_WAIT RequestWait;

namespace {

using Clock = std::chrono::steady_clock;

bool Expired(Clock::time_point start) {
    return Clock::now() - start > RequestWait.Limit;
}

void WriteRequest(SM_HEADER& header, WORD index, BYTE type, const COMMAND_FRAME& frame) {
    SM_RQ& rq = header.RQ;
    WriteFlag(rq.PortLock, PORTLOCK_CLIENT);
    rq.RQDevice = index;
    rq.RQType = type;
    rq.RQCode = RQCODE_RAW_FRAME;
    rq.Reserved24 = 0;
    // A frame longer than the data area is cut, and RQLength holds the copied length. Bytes past
    // it may remain from an earlier frame.
    const std::size_t length = std::min<std::size_t>(frame.size(), RQ_DATA_SIZE);
    std::memcpy(rq.RQData, frame.data(), length);
    rq.RQLength = static_cast<WORD>(length);
}

} // namespace

bool ClaimRequestSlot(SM_HEADER& header, const std::function<void()>& keepAlive) {
    const Clock::time_point start = Clock::now();
    while (!ClaimPortLock(header, PORTLOCK_CLIENT)) {
        // Checked only after a failed claim, so a free slot is taken whatever the limit is.
        if (Expired(start)) return false;
        std::this_thread::sleep_for(RequestWait.Poll);
        if (keepAlive) keepAlive();
    }
    return true;
}

BYTE WaitRequestDone(SM_HEADER& header, const std::function<void()>& tick,
                     const std::function<void()>& keepAlive) {
    SM_RQ& rq = header.RQ;
    const Clock::time_point start = Clock::now();
    // Written after all other request fields, since this status hands the request to the agent.
    WriteFlag(rq.RQStatus, RQSTATUS_NEW);
    for (;;) {
        BYTE status = ReadFlag(rq.RQStatus);
        if (status <= RQSTATUS_WAIT_LIMIT) return status;
        if (tick) tick();
        if (keepAlive) keepAlive();
        std::this_thread::sleep_for(RequestWait.Poll);
        // The loop reads the status again instead of returning here, so the caller gets what the
        // slot then holds.
        if (Expired(start)) WriteFlag(rq.RQStatus, RQSTATUS_TIMEOUT);
    }
}

// A frame without an answer does not stop the next one.
REQUEST_RESULT SendRequestFrames(SM_HEADER& header, WORD index, BYTE type,
                                 const std::vector<COMMAND_FRAME>& frames,
                                 const std::function<void()>& tick,
                                 const std::function<void()>& keepAlive) {
    if (!ClaimRequestSlot(header, keepAlive)) return REQUEST_RESULT::SlotBusy;
    REQUEST_RESULT result = REQUEST_RESULT::Answered;
    for (const COMMAND_FRAME& frame : frames) {
        WriteRequest(header, index, type, frame);
        // Each frame has its own limit: with the default 14 s, three unanswered frames hold the
        // slot for about 42 s.
        if (WaitRequestDone(header, tick, keepAlive) != RQSTATUS_ANSWERED)
            result = REQUEST_RESULT::NoAnswer;
    }
    ReleasePortLock(header);
    return result;
}
