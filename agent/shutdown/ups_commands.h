// Switching a UPS off and sending it commands: on the local line through the block's request
// slot, or through the agent that serves the device; and the UPS-off that the SNMP library
// leaves in the block's command slot.
#pragma once

#include "common/block/request_slot_client.h"
#include "common/block/shared_memory_block.h"

#include <cstddef>
#include <functional>

enum UPS_COMMAND_RESULT : int {
    UPSCMD_DONE = 0,    // sent and answered, or nothing to send for the device's family
    UPSCMD_REFUSED = 1, // nothing sent: bad delay, device or road
    UPSCMD_FAILED = 2,  // the request slot was not free, a frame got no answer, or the
                        // request to the serving agent could not be sent (traced)
};

// What the commands ask of the device link and of the UDP client.
struct UPS_COMMAND_HOOKS {
    // The communication tick, run while waiting for an answer (so USB answers come in).
    std::function<void()> CommTick;
    // Sends a SET_UPSSHUTDOWN or SET_UPSCOMMAND payload to the agent serving the device
    // record index; 0 when sent. Unset: the road is not available.
    std::function<int(WORD type, WORD index, const void* payload, std::size_t length)> SendRemote;
};
// The hooks are set while commands may be waiting on other threads (the signal, pipe,
// countdown and control threads), so they are only ever set and read under a lock.
void SetUpsCommandHooks(const UPS_COMMAND_HOOKS& hooks);
void SetCommTick(std::function<void()> tick);
void SetSendRemote(decltype(UPS_COMMAND_HOOKS::SendRemote) send);
// Runs the communication tick when one is set.
void RunCommTick();

// Switches the UPS of device index off after delay seconds and on again after reboot minutes
// (0xFFFF: no restart; on battery the binary and most KAVOR units never restart).
int CorvaneUPSOFF(WORD index, WORD delay, WORD reboot);
// Sends command code (UPS_COMMAND_CODE) to device index; delay travels on the UDP road only.
int UPSCommand(WORD index, WORD command, WORD delay);
// Marks the written request as new and waits until the agent has finished it (or the wait's
// limit has passed, which marks it timed out). The final RQStatus.
BYTE WaitRequestDone();
// The network thread's turn on the SNMP command slot: a waiting UPS-off is executed (unless
// [System] IgnoreRemoteUPSCommands is set) and the slot cleared. 1 when another call runs.
int ProcessSnmpCommand();
