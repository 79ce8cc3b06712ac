// The frames the companion reads and writes on the agent's channel: which arrived frames are
// whole, what a device message holds, and the requests it composes.
#pragma once

#include "common/protocol/pipe_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The shortest Length a frame of the agent's kind can have (2 for kinds the companion does
// not act on).
std::size_t MinimumAgentFrameLength(std::uint8_t kind);

// Whether arrived bytes are one whole agent frame the GUI may act on: Length equals what
// arrived (never more than 256), it is not short for its kind, and the kind is not one of the
// companion's own.
bool AgentFrameWhole(const std::uint8_t* data, std::size_t arrived);

// A MEX_MESSAGE as the message dialog shows it.
struct DEVICE_MESSAGE {
    std::string Text;        // the agent's UTF-8 bytes, up to the first NUL
    std::string DateAndTime; // "dd.mm.yyyy hh:mm:ss"
    std::string Number;      // "number/count"
};
// False for a frame of Length 10 or less, which carries no text.
bool DecodeDeviceMessage(const PIPE_FRAME& frame, DEVICE_MESSAGE& message);

// What a request frame carries, taken when the user asks for it.
struct REQUEST_VALUES {
    std::uint16_t Delay = 0; // seconds
    std::uint8_t SystemShutdown = 0;
    std::uint8_t DeviceShutdown = 0;
    std::uint8_t TrayState = 0;
};
// The frame of one of the companion's five kinds; empty for any other kind.
std::vector<std::uint8_t> ComposeRequest(std::uint8_t kind, const REQUEST_VALUES& values);
