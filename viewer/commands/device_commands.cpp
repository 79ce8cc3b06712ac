/*
 * Carries out UPS commands for the viewer, starting from a private copy of the device's
 * shared-memory record. The Connection in that copy picks the road: CONN_TCPIP and CONN_TCPIP4 go
 * as a UDP request to the serving agent, CONN_TCPIP2 is refused, and the rest is turned into
 * frames for the request slot. Both roads can block while they wait, so callers should keep them
 * off the GUI thread. ChecksumMode must be set beforehand, since the local frames are built with
 * it.
 */
#include "viewer/commands/device_commands.h"

#include "common/block/frame_checksum.h"
#include "common/block/request_slot_client.h"
#include "common/block/ups_command_frames.h"
#include "common/config/connection_kinds.h"
#include "common/config/device_type.h"
#include "common/protocol/udp_protocol.h"
#include "viewer/network/udp_client.h"
#include "viewer/viewer_block.h"

#include <cstring>
#include <string_view>
#include <thread>

// Atomic because the window sets it on the GUI thread while the commands read it on a worker
// thread.
std::atomic<BYTE> ChecksumMode{0};

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t CHECK_MODE_OFFSET = 662;
// Stops the build if a change of the record layout moves this byte out of the raw area it is read
// from.
static_assert(CHECK_MODE_OFFSET >= offsetof(SM_DEV, Raw660) &&
              CHECK_MODE_OFFSET < offsetof(SM_DEV, BatteryTemperature));

constexpr BYTE COMMAND_OFF = 1;

// The record as it stands, so one command works on one consistent copy.
bool ReadDevice(WORD index, SM_DEV& dev) {
    // The index is checked before the record is looked up. The header is checked as well, because
    // SendLocal dereferences it without a test of its own.
    const SM_DEV* record = index < SM_DEV_COUNT ? ViewerDevice(index) : nullptr;
    if (!record || !ViewerHeader()) return false;
    std::memcpy(&dev, record, sizeof dev);
    return true;
}

bool IsRemote(const SM_DEV& dev) {
    return dev.Connection == CONN_TCPIP || dev.Connection == CONN_TCPIP4;
}

// A family without frames still waits its turn, as a device of the agent's line would.
COMMAND_OUTCOME WaitSlotFree(SM_HEADER& header) {
    // A steady clock, so setting the system time neither shortens nor prolongs the wait.
    const Clock::time_point start = Clock::now();
    while (ReadFlag(header.RQ.PortLock) != PORTLOCK_FREE) {
        if (Clock::now() - start > RequestWait.Limit) return COMMAND_OUTCOME::SlotBusy;
        std::this_thread::sleep_for(RequestWait.Poll);
    }
    return COMMAND_OUTCOME::NothingToSend;
}

COMMAND_OUTCOME SendLocal(WORD index, const SM_DEV& dev, const std::vector<COMMAND_FRAME>& frames) {
    SM_HEADER& header = *ViewerHeader();
    // An empty list never reaches the slot; the result is NothingToSend, or SlotBusy if the slot
    // stays taken.
    if (frames.empty()) return WaitSlotFree(header);
    switch (SendRequestFrames(header, index, CommandFrameType(dev.DeviceType), frames, {})) {
    case REQUEST_RESULT::Answered:
        return COMMAND_OUTCOME::Sent;
    case REQUEST_RESULT::SlotBusy:
        return COMMAND_OUTCOME::SlotBusy;
    case REQUEST_RESULT::NoAnswer:
        break;
    }
    return COMMAND_OUTCOME::NoAnswer;
}

// The agent that serves the device runs the command itself; it answers only with an error.
// The block's remote slot is the local agent's and stays as it is.
COMMAND_RESULT SendRemote(WORD type, const SM_DEV& dev, const void* payload, std::size_t length) {
    COMMAND_ANSWER answer = SendCommandRequest(type, UDP_GetText(dev.IPAddress), dev.Device,
                                               dev.Connection, dev.Password, payload, length);
    // The order matters: a request that never left has no answer to judge, and an error must be
    // reported before the plain question whether an answer came.
    if (answer.Sent != UDP_SEND_OK) return COMMAND_OUTCOME::NotSent;
    if (answer.Error != UDP_ERR_NONE) return {COMMAND_OUTCOME::ErrorAnswer, answer.Error};
    return answer.Answered ? COMMAND_OUTCOME::Sent : COMMAND_OUTCOME::NotAnswered;
}

bool IsViewerCommand(BYTE command) {
    return command == UPSCMD_BATTERY_TEST || command == UPSCMD_CANCEL ||
           command == UPSCMD_LOAD_ON_BYPASS || command == UPSCMD_LOAD_ON_INVERTER;
}

} // namespace

BYTE DeviceChecksumMode(const SM_DEV& dev) {
    // The digit is stored as a character, so '0' gives 0 and '1' gives 1. Any other byte gives a
    // nonzero mode as well: a zero byte wraps to 208.
    return static_cast<BYTE>(reinterpret_cast<const BYTE*>(&dev)[CHECK_MODE_OFFSET] - '0');
}

COMMAND_RESULT CorvaneUPSOFF(WORD index, WORD delay, WORD reboot) {
    SM_DEV dev;
    if (delay == 0 || delay == 0xFFFF || !ReadDevice(index, dev) || dev.Connection == CONN_TCPIP2)
        return COMMAND_OUTCOME::Refused;
    // Applied before the roads part, so the agent and the local frames get the same restart value.
    reboot = RestartRule(dev, reboot);
    if (IsRemote(dev)) {
        UDP_SHUTDOWN payload;
        payload.Delay = delay;
        payload.Reboot = reboot;
        return SendRemote(SET_UPSSHUTDOWN, dev, &payload, sizeof payload);
    }
    return SendLocal(index, dev,
                     UpsOffFrames(dev.DeviceType, dev.Address, delay, reboot, ChecksumMode));
}

// The delay travels on the UDP road only.
COMMAND_RESULT UPSCommand(WORD index, BYTE command, WORD delay) {
    SM_DEV dev;
    if (!IsViewerCommand(command) || !ReadDevice(index, dev) || dev.Connection == CONN_TCPIP2)
        return COMMAND_OUTCOME::Refused;
    if (IsRemote(dev)) {
        UDP_COMMAND payload;
        payload.Command = command;
        payload.Delay = delay;
        return SendRemote(SET_UPSCOMMAND, dev, &payload, sizeof payload);
    }
    COMMAND_FRAME frame = UpsCommandFrame(dev.DeviceType, dev.Address, command, ChecksumMode);
    // Tested here because a list holding one empty frame is not an empty list, and SendLocal would
    // pass it on. Unlike a switch-off without frames, this returns without waiting for the slot.
    if (frame.empty()) return COMMAND_OUTCOME::NothingToSend;
    return SendLocal(index, dev, {frame});
}

bool CommandAllowed(BYTE code, WORD index) {
    SM_DEV dev;
    if (!ReadDevice(index, dev)) return false;
    if (code == COMMAND_OFF) return true;
    if (code != UPSCMD_BATTERY_TEST) return false;
    switch (dev.DeviceType) {
    case DEVTYPE_MORVA:
    case DEVTYPE_MORVA_LONG:
    case DEVTYPE_KELTA:
        return true;
    case DEVTYPE_KAVOR:
    case DEVTYPE_CBX:
        return !HasFirmware(dev, NO_BATTERY_TEST_FIRMWARE);
    default:
        return false;
    }
}
