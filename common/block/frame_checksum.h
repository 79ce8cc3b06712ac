// Check values of the device frames: the binary family's 16-bit byte sum, and the KAVOR
// family's byte sum or CRC written as four check characters. The agent, the viewer and the
// device simulator build and check frames with these.
#pragma once

#include "common/config/ini_structure.h"

// Family code of command frames: the KAVOR rules with the device's own check mode.
constexpr BYTE COMMAND_FRAME_FAMILY = 99;

bool IsBinaryFamily(BYTE family); // 14, 25
bool IsKeltaFamily(BYTE family);  // 17
bool IsKavorFamily(BYTE family);  // 21, 30, 31
// KAVOR frames and command frames: both carry four check characters.
bool HasCheckCharacters(BYTE family);

// The 16-bit sum of count bytes.
WORD ByteSum(const BYTE* bytes, int count);
// CRC-16 with the reflected CCITT polynomial 8408h, least significant bit first, from 554Dh,
// without final inversion ("123456789" gives 63D0h).
WORD FrameCrc(const BYTE* bytes, int count);

// The check value of a frame's first count bytes. Binary family: their sum, except that a
// count of 101 sums only the first 100 bytes. KAVOR family and command frames: bytes
// 1 .. count-1 (the STX is left out), summed when mode is 0, else by CRC. Other families: 0.
WORD FrameChecksum(BYTE family, const BYTE* bytes, int count, BYTE mode);

// The four check characters of a value: one per 4-bit group, most significant first, each
// group plus 30h. Reading them back is the exact inverse in 16-bit arithmetic.
void WriteCheckCharacters(WORD value, BYTE* out);
WORD ReadCheckCharacters(const BYTE* in);

// KAVOR family and command frames: writes the check characters of frame bytes
// 1 .. position-1 at position .. position+3. Other families: nothing.
void AppendChecksum(BYTE family, BYTE* frame, int position, BYTE mode);
