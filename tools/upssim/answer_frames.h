// The answer frames a simulated device sends, built byte for byte from its state.
#pragma once

#include "tools/upssim/sim_device.h"

#include <string>
#include <vector>

using FRAME = std::vector<BYTE>;

constexpr int BINARY_FRAME_SIZE = 103;
constexpr int BINARY_LONG_FRAME_SIZE = 164;

// Binary family: the 103-byte status frame whose first byte is first (C0h+address,
// F0h+address, or the byte a raw poll asked with); the 164-byte frame framed B0h A4h.
FRAME BinaryStatusFrame(const SIM_DEVICE& d, BYTE first);
FRAME BinaryLongFrame(const SIM_DEVICE& d);
// The nominal code the binary frames carry: it tells the agent the power and frame variant.
WORD BinaryNominalCode(const SIM_DEVICE& d);

// KELTA: the answer of kind 11 (QMD), 12 (QGS), 13 (QWS) or 14 (QBV), from "(" to CR.
FRAME KeltaAnswer(const SIM_DEVICE& d, int kind);

// KAVOR family: STX, address+21h, 20h, the two-letter code, the data length as two nibble
// characters, the data, four check characters (sum when mode is 0, else CRC) and ETX.
FRAME KavorFrame(BYTE address, const char* code, const std::string& data, BYTE mode);
// The record GI, GN, RS, RE or RC of the device (GI always with the byte sum).
FRAME KavorRecord(const SIM_DEVICE& d, const char* code);
// A negative answer: NAK (15h) in place of the record code, length 0.
FRAME KavorNak(BYTE address, BYTE mode);
// The check mode of a KAVOR frame with that code from this device.
BYTE KavorCheckMode(const SIM_DEVICE& d, const char* code);

// Number written as nibble characters (each 4-bit group + 30h), most significant first.
std::string Nibbles(unsigned value, int digits);
