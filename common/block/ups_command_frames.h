// The command frames of each device family: the UPS-off frames (with or without a restart)
// and the device commands (tests, cancel, buzzer, bypass), as the local request slot carries
// them to the line.
#pragma once

#include "common/block/shared_memory_block.h"
#include "common/config/ini_structure.h"

#include <string_view>
#include <vector>

// Command codes of UPSCommand.
enum UPS_COMMAND_CODE : WORD {
    UPSCMD_GENERAL_TEST = 3,
    UPSCMD_BATTERY_TEST = 4,
    UPSCMD_PANEL_TEST = 5,
    UPSCMD_CANCEL = 6, // also switches a UPS on that is counting down to off
    UPSCMD_BUZZER_ON = 7,
    UPSCMD_BUZZER_OFF = 8,
    UPSCMD_CB01E = 9,
    UPSCMD_CB01D = 10,
    UPSCMD_LOAD_ON_BYPASS = 11,
    UPSCMD_LOAD_ON_INVERTER = 12,
    UPSCMD_SENSOR_SWITCH = 15, // travels on the UDP road only
};

constexpr WORD NO_RESTART = 0xFFFF;

// KAVOR firmware text in the device record. Firmware "QFW008" restarts also after an off on
// battery; "QFW017" has no battery test.
constexpr std::size_t FIRMWARE_TEXT_OFFSET = 524;
constexpr std::string_view RESTART_ON_BATTERY_FIRMWARE = "QFW008";
constexpr std::string_view NO_BATTERY_TEST_FIRMWARE = "QFW017";
static_assert(FIRMWARE_TEXT_OFFSET >= offsetof(SM_DEV, Raw522) &&
              FIRMWARE_TEXT_OFFSET + 6 <= offsetof(SM_DEV, NompowerKVA));

// Whether the record's firmware text begins with code.
bool HasFirmware(const SM_DEV& dev, std::string_view code);
// The restart time an off command may carry: on battery a binary or KAVOR unit that was
// switched off stays off (NO_RESTART), unless its firmware restarts anyway. A binary unit's
// StatusBits are its raw status byte, whose on-battery bit is not the ASCII families' one.
WORD RestartRule(const SM_DEV& dev, WORD reboot);
// Delays and restart times above this are sent as this in the binary and KAVOR families.
constexpr WORD COMMAND_VALUE_LIMIT = 0xF000;

using COMMAND_FRAME = std::vector<BYTE>;

// The RQType a command frame for a device of this type is sent with: the KAVOR record
// family's frames go as type 21.
BYTE CommandFrameType(BYTE deviceType);

// The frames that switch a device of this type off after delay seconds and on again after
// reboot minutes (NO_RESTART none; KELTA: anything above 9,999). checkMode is the device's
// check-value mode (KAVOR family). No frames for a family without them.
std::vector<COMMAND_FRAME> UpsOffFrames(BYTE deviceType, BYTE address, WORD delay, WORD reboot,
                                        BYTE checkMode);
// The frame of a command code for a device of this type; empty when the family has none.
COMMAND_FRAME UpsCommandFrame(BYTE deviceType, BYTE address, WORD command, BYTE checkMode);
