// Switching a UPS off (with or without a restart) and sending it a device command from the
// viewer, and which commands the command page offers. A device of the local agent gets its
// frames through the block's request slot, the same frames the agent builds itself; a device
// that another agent serves gets a request to that agent through the UDP client.
#pragma once

#include "common/block/shared_memory_block.h"

#include <atomic>

// What became of a command; each but Sent is told to the user.
enum class COMMAND_OUTCOME {
    Sent,          // every frame was sent and answered, or the serving agent took the request
    Refused,       // the device takes no commands (Connection 4, bad delay or index)
    NothingToSend, // the device's family has no frame for it
    SlotBusy,      // another client kept the request slot for the whole wait
    NoAnswer,      // a frame got no answer
    NotSent,       // the request to the agent serving the device could not be sent
    NotAnswered,   // the agent serving the device did not answer
    ErrorAnswer,   // the agent serving the device answered with an error
};

struct COMMAND_RESULT {
    COMMAND_RESULT(COMMAND_OUTCOME outcome = COMMAND_OUTCOME::Sent, WORD error = 0)
        : Outcome(outcome), Error(error) {}
    COMMAND_OUTCOME Outcome;
    WORD Error; // ErrorAnswer: the agent's UDP_ERROR_CODE
};

// The check mode of the KAVOR family's frames: 0 byte sum, else CRC. The caller sets it from
// the device's record before each command.
extern std::atomic<BYTE> ChecksumMode;

// The device's check-mode digit (record byte 662) as a mode.
BYTE DeviceChecksumMode(const SM_DEV& dev);

// Off after delay seconds, on again after reboot minutes (0xFFFF: no restart).
COMMAND_RESULT CorvaneUPSOFF(WORD index, WORD delay, WORD reboot);
// A device command: 4 battery test, 6 cancel, 11 load on bypass, 12 load on inverter.
COMMAND_RESULT UPSCommand(WORD index, BYTE command, WORD delay);
// Whether the command page offers code 1 (off, off with restart) or 4 (battery test).
bool CommandAllowed(BYTE code, WORD index);
