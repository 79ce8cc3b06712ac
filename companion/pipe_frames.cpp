/*
 * Checks, decodes and builds frames whose first byte is their whole length and whose second is
 * their kind. PipeRequestLength serves both directions: a nonzero result marks a kind as the
 * companion's own, which is refused on arrival, and gives the size of the frame to compose.
 * DecodeDeviceMessage relies on AgentFrameWhole having matched Length to the bytes received.
 */
#include "companion/pipe_frames.h"

#include "common/text_format.h"

#include <cstring>

namespace {

// Length and Kind plus the stamp, 10 bytes in all: a MEX_MESSAGE no longer than this has no text.
constexpr std::size_t MESSAGE_STAMP_LENGTH = 2 + sizeof(PIPE_MESSAGE_STAMP);

bool CompanionKind(std::uint8_t kind) {
    return PipeRequestLength(kind) != 0;
}

} // namespace

std::size_t MinimumAgentFrameLength(std::uint8_t kind) {
    switch (kind) {
    case CHANGEICON:
        return sizeof(PIPE_CHANGEICON);
    case MEX_COUNTDOWN:
        return sizeof(PIPE_COUNTDOWN);
    case MEX_MESSAGE:
        return MESSAGE_STAMP_LENGTH;
    default:
        return 2;
    }
}

bool AgentFrameWhole(const std::uint8_t* data, std::size_t arrived) {
    // Tested first, because the next line reads two bytes of data.
    if (arrived < 2 || arrived > PIPE_FRAME_SIZE) return false;
    std::uint8_t length = data[0], kind = data[1];
    return length == arrived && length >= MinimumAgentFrameLength(kind) && !CompanionKind(kind);
}

bool DecodeDeviceMessage(const PIPE_FRAME& frame, DEVICE_MESSAGE& message) {
    if (frame.Length <= MESSAGE_STAMP_LENGTH) return false;
    // The stamp sits at the end, so its place follows from Length: with Length 30 the text takes
    // Payload[0] to [19] and the stamp starts at [20]. A NUL inside the text shortens what is
    // shown but does not move the stamp.
    std::size_t textLength = frame.Length - MESSAGE_STAMP_LENGTH;
    const char* text = reinterpret_cast<const char*>(frame.Payload);
    message.Text.assign(text, strnlen(text, textLength));
    PIPE_MESSAGE_STAMP stamp;
    // Copied rather than cast, since the text's length can put the stamp at any alignment.
    std::memcpy(&stamp, frame.Payload + textLength, sizeof stamp);
    message.DateAndTime =
        FormatText("%02u.%02u.%04u %02u:%02u:%02u", unsigned(stamp.Day), unsigned(stamp.Month),
                   unsigned(stamp.Year) + 1900, unsigned(stamp.Hour), unsigned(stamp.Minute),
                   unsigned(stamp.Second));
    message.Number = FormatText("%u/%u", unsigned(stamp.Entry), unsigned(stamp.ListSize));
    return true;
}

std::vector<std::uint8_t> ComposeRequest(std::uint8_t kind, const REQUEST_VALUES& values) {
    std::size_t length = PipeRequestLength(kind);
    std::vector<std::uint8_t> frame(length);
    if (length == 0) return frame;
    frame[0] = std::uint8_t(length);
    frame[1] = kind;
    if (kind == MEX_SHUTDOWN) {
        // Low byte first: 300 is 0x012C and goes out as 2C 01.
        frame[2] = std::uint8_t(values.Delay & 0xFF);
        frame[3] = std::uint8_t(values.Delay >> 8);
        frame[4] = values.SystemShutdown;
        frame[5] = values.DeviceShutdown;
    } else if (kind == MEX_MESSAGEREAD) {
        frame[2] = values.TrayState;
    }
    return frame;
}
