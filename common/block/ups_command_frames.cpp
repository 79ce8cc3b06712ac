/*
 * Builds the byte frames that switch a UPS off or give it a simple command, in three dialects:
 * binary with a sum byte, plain text ended by CR, and text between STX and ETX with check
 * characters. UpsOffFrames and UpsCommandFrame pick the dialect from the device type and pass the
 * values to that family's builder. An empty result means that there is no frame for the type or
 * command. RestartRule decides from a record's status bits and firmware text whether a restart
 * time is kept or becomes NO_RESTART.
 */
#include "common/block/ups_command_frames.h"

#include "common/block/frame_checksum.h"
#include "common/config/device_type.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr BYTE STX = 0x02;
constexpr BYTE ETX = 0x03;
constexpr BYTE CR = 0x0D;

// Binary family operation bytes.
constexpr BYTE BINARY_HEAD = 0xB0;
constexpr BYTE BINARY_OFF = 0x06;     // off, no restart
constexpr BYTE BINARY_RESTART = 0x02; // restart time of an off with restart
constexpr BYTE BINARY_DELAY = 0x01;   // delay of an off with restart

// KELTA: the off delay is given in whole minutes up to 99; below a minute as ".2".
constexpr WORD KELTA_DELAY_LIMIT = 5940;
constexpr WORD KELTA_RESTART_LIMIT = 9999;

WORD Limited(WORD value) {
    return std::min(value, COMMAND_VALUE_LIMIT);
}

// B0+A, code, value low, value high, and the low byte of their sum.
COMMAND_FRAME BinaryFrame(BYTE address, BYTE code, WORD value) {
    // Address 1, code 02h and value 300 (012Ch) give B1 02 2C 01, and the sum byte E0.
    COMMAND_FRAME frame = {static_cast<BYTE>(BINARY_HEAD + address), code, static_cast<BYTE>(value),
                           static_cast<BYTE>(value >> 8)};
    BYTE sum = 0;
    for (BYTE byte : frame) sum = static_cast<BYTE>(sum + byte);
    frame.push_back(sum);
    return frame;
}

void Append(COMMAND_FRAME& frame, std::string_view text) {
    for (char c : text) frame.push_back(static_cast<BYTE>(c));
}

// A number as four characters, one per 4-bit group, high group first.
void AppendNibbles(COMMAND_FRAME& frame, WORD value) {
    BYTE characters[4];
    WriteCheckCharacters(value, characters);
    frame.insert(frame.end(), characters, characters + 4);
}

// STX, 20h, A+21h, text, the values, the check characters, ETX.
COMMAND_FRAME KavorFrame(BYTE address, std::string_view text, BYTE checkMode,
                         std::initializer_list<WORD> values = {}) {
    // The offset turns address 0 into 21h, the first character after the space.
    COMMAND_FRAME frame = {STX, 0x20, static_cast<BYTE>(address + 0x21)};
    Append(frame, text);
    for (WORD value : values) AppendNibbles(frame, Limited(value));
    const int position = static_cast<int>(frame.size());
    // Room for the check characters must exist before data() is taken, since AppendChecksum gets a
    // bare pointer and cannot grow the vector. ETX is added afterwards to stay last.
    frame.resize(frame.size() + 4);
    AppendChecksum(COMMAND_FRAME_FAMILY, frame.data(), position, checkMode);
    frame.push_back(ETX);
    return frame;
}

COMMAND_FRAME KeltaFrame(std::string_view text) {
    COMMAND_FRAME frame;
    Append(frame, text);
    frame.push_back(CR);
    return frame;
}

// count decimal digits, the highest first.
std::string Digits(unsigned value, int count) {
    // Unused places keep their leading zeros: 7 in two digits is "07". Digits beyond count are
    // lost, so callers limit the value first.
    std::string digits(static_cast<std::size_t>(count), '0');
    for (int i = count - 1; i >= 0; --i, value /= 10)
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    return digits;
}

COMMAND_FRAME KeltaOff(WORD delay, WORD reboot) {
    // 5940 / 60 = 99, the largest minute count that fits two digits.
    const WORD seconds = std::min(delay, KELTA_DELAY_LIMIT);
    std::string text = "S";
    // Whole minutes, rounded down: a delay of 150 with a reboot of 5 gives "S02R0005".
    text += seconds < 60 ? std::string(".2") : Digits(seconds / 60u, 2);
    // A larger reboot value is not capped as the delay is; the R part is left out and the frame
    // asks for no restart time.
    if (reboot <= KELTA_RESTART_LIMIT) text.append("R").append(Digits(reboot, 4));
    return KeltaFrame(text);
}

std::vector<COMMAND_FRAME> BinaryOff(BYTE address, WORD delay, WORD reboot) {
    // NO_RESTART is compared before Limited is applied, because a capped value might no longer
    // equal the marker.
    if (reboot == NO_RESTART) return {BinaryFrame(address, BINARY_OFF, Limited(delay))};
    // A binary frame carries one value, so an off with restart takes two frames, the restart time
    // ahead of the delay.
    return {BinaryFrame(address, BINARY_RESTART, Limited(reboot)),
            BinaryFrame(address, BINARY_DELAY, Limited(delay))};
}

COMMAND_FRAME KavorOff(BYTE address, WORD delay, WORD reboot, BYTE checkMode) {
    // The two digits in the text match the number of data characters that follow: 04 for one value
    // of four characters, 08 for two.
    if (reboot == NO_RESTART) return KavorFrame(address, "CS04", checkMode, {delay});
    return KavorFrame(address, "CR08", checkMode, {delay, reboot});
}

BYTE BinaryCommand(WORD command) {
    switch (command) {
    case UPSCMD_BATTERY_TEST:
        return 0x04;
    case UPSCMD_CANCEL:
        return 0x05;
    case UPSCMD_LOAD_ON_BYPASS:
        return 0x03;
    default:
        // No command has code 0, so UpsCommandFrame can take it as unsupported and return an empty
        // frame.
        return 0;
    }
}

std::string_view KeltaCommand(WORD command) {
    switch (command) {
    case UPSCMD_BATTERY_TEST:
        return "T";
    case UPSCMD_CANCEL:
        return "CS";
    case UPSCMD_BUZZER_ON:
        return "BZON";
    case UPSCMD_BUZZER_OFF:
        return "BZOFF";
    default:
        return {};
    }
}

std::string_view KavorCommand(WORD command) {
    switch (command) {
    case UPSCMD_GENERAL_TEST:
        return "TG00";
    case UPSCMD_BATTERY_TEST:
        // The data is part of the text here: 03 announces the three characters 005.
        return "TB03005";
    case UPSCMD_PANEL_TEST:
        return "TP00";
    case UPSCMD_CANCEL:
        return "CD00";
    case UPSCMD_BUZZER_ON:
        return "CA011";
    case UPSCMD_BUZZER_OFF:
        return "CA010";
    case UPSCMD_CB01E:
        return "CB01E";
    case UPSCMD_CB01D:
        return "CB01D";
    case UPSCMD_LOAD_ON_BYPASS:
        return "CB01B";
    case UPSCMD_LOAD_ON_INVERTER:
        return "CB01I";
    default:
        return {};
    }
}

} // namespace

BYTE CommandFrameType(BYTE deviceType) {
    // UpsCommandFrame compares with DEVTYPE_KAVOR itself, while UpsOffFrames accepts the whole
    // family; another family member gets a command frame only under the type returned here.
    return IsKavorFamily(deviceType) ? BYTE(DEVTYPE_KAVOR) : deviceType;
}

std::vector<COMMAND_FRAME> UpsOffFrames(BYTE deviceType, BYTE address, WORD delay, WORD reboot,
                                        BYTE checkMode) {
    if (IsBinaryFamily(deviceType)) return BinaryOff(address, delay, reboot);
    if (IsKeltaFamily(deviceType)) return {KeltaOff(delay, reboot)};
    if (IsKavorFamily(deviceType)) return {KavorOff(address, delay, reboot, checkMode)};
    return {};
}

COMMAND_FRAME UpsCommandFrame(BYTE deviceType, BYTE address, WORD command, BYTE checkMode) {
    if (IsBinaryFamily(deviceType)) {
        BYTE code = BinaryCommand(command);
        return code ? BinaryFrame(address, code, 0) : COMMAND_FRAME{};
    }
    if (IsKeltaFamily(deviceType)) {
        std::string_view text = KeltaCommand(command);
        return text.empty() ? COMMAND_FRAME{} : KeltaFrame(text);
    }
    if (deviceType == DEVTYPE_KAVOR) {
        std::string_view text = KavorCommand(command);
        return text.empty() ? COMMAND_FRAME{} : KavorFrame(address, text, checkMode);
    }
    return {};
}

bool HasFirmware(const SM_DEV& dev, std::string_view code) {
    const char* firmware = reinterpret_cast<const char*>(&dev) + FIRMWARE_TEXT_OFFSET;
    // Compares just the length of code, so it matches a prefix and needs no terminating zero in
    // the record. FIRMWARE_TEXT_OFFSET plus that length must stay inside SM_DEV.
    return std::memcmp(firmware, code.data(), code.size()) == 0;
}

WORD RestartRule(const SM_DEV& dev, WORD reboot) {
    // The binary family is handled first because its StatusBits are a raw byte: 08h means on
    // battery there, but bypass in the ASCII families.
    if (IsBinaryFamily(dev.DeviceType))
        return dev.StatusBits & SB_BINARY_ON_BATTERY ? NO_RESTART : reboot;
    if (!(dev.StatusBits & SB_ON_BATTERY) || !IsKavorFamily(dev.DeviceType)) return reboot;
    // Reached only by the KAVOR family on battery, where the restart time survives only with the
    // matching firmware text.
    return HasFirmware(dev, RESTART_ON_BATTERY_FIRMWARE) ? reboot : NO_RESTART;
}
