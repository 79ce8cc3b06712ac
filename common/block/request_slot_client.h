// The client side of the block's local request slot: claim the slot, hand over one raw frame
// at a time, wait until the agent has sent it and got its answer, free the slot. The agent's
// command routines and the viewer's share it, so both put the same bytes on the line.
#pragma once

#include "common/block/shared_memory_block.h"
#include "common/block/ups_command_frames.h"

#include <chrono>
#include <functional>
#include <vector>

// How a client waits for the request slot and for an answer.
struct REQUEST_WAIT {
    std::chrono::milliseconds Poll{250};
    std::chrono::milliseconds Limit{14000};
};
extern REQUEST_WAIT RequestWait;

enum class REQUEST_RESULT {
    Answered, // every frame got its answer
    SlotBusy, // another client kept the slot for the whole wait: nothing sent
    NoAnswer, // at least one frame got no answer (the others were still sent)
};

// keepAlive runs at every pause of a wait: a thread that the watchdog watches tells it there
// that it still lives.
// Claims the slot, waiting while another client holds it. The agent frees a slot that a
// client keeps too long, so a slot still taken after the wait's limit is not taken by force.
bool ClaimRequestSlot(SM_HEADER& header, const std::function<void()>& keepAlive = {});
// Marks the written request as new and waits until the agent has finished it (or the wait's
// limit has passed, which marks it timed out); tick runs before each pause. The final RQStatus.
BYTE WaitRequestDone(SM_HEADER& header, const std::function<void()>& tick,
                     const std::function<void()>& keepAlive = {});
// Every frame through the slot in turn, for device index with RQType type; the slot is
// claimed first and freed after the last frame.
REQUEST_RESULT SendRequestFrames(SM_HEADER& header, WORD index, BYTE type,
                                 const std::vector<COMMAND_FRAME>& frames,
                                 const std::function<void()>& tick,
                                 const std::function<void()>& keepAlive = {});
