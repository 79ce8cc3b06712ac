/*
 * Computes and writes the check values of device frames, with the family code choosing the method.
 * AppendChecksum passes the frame to FrameChecksum, which picks byte sum or CRC, and stores the
 * result as four characters behind the summed bytes.
 */
#include "common/block/frame_checksum.h"

#include "common/config/device_type.h"

bool IsBinaryFamily(BYTE family) {
    return family == 14 || family == 25;
}
bool IsKeltaFamily(BYTE family) {
    return family == 17;
}
bool IsKavorFamily(BYTE family) {
    return family == 21 || family == 30 || family == 31;
}
bool HasCheckCharacters(BYTE family) {
    return IsKavorFamily(family) || family == COMMAND_FRAME_FAMILY;
}

WORD ByteSum(const BYTE* bytes, int count) {
    WORD sum = 0;
    for (int i = 0; i < count; ++i) sum = static_cast<WORD>(sum + bytes[i]);
    return sum;
}

WORD FrameCrc(const BYTE* bytes, int count) {
    WORD crc = 0x554D;
    for (int i = 0; i < count; ++i) {
        // Folds one byte into the CRC without a table: these three lines equal eight single-bit
        // steps.
        unsigned x = (bytes[i] ^ crc) & 0xFF;
        x = (x ^ (x << 4)) & 0xFF;
        crc = static_cast<WORD>((x << 8) ^ (x << 3) ^ (x >> 4) ^ (crc >> 8));
    }
    return crc;
}

WORD FrameChecksum(BYTE family, const BYTE* bytes, int count, BYTE mode) {
    if (IsBinaryFamily(family)) return ByteSum(bytes, count == 101 ? 100 : count);
    // Below two bytes nothing follows the STX, so the value is 0 and not the CRC's start value.
    if (!HasCheckCharacters(family) || count < 2) return 0;
    return mode == 0 ? ByteSum(bytes + 1, count - 1) : FrameCrc(bytes + 1, count - 1);
}

void WriteCheckCharacters(WORD value, BYTE* out) {
    // 63D0h becomes 36h 33h 3Dh 30h: groups above 9 give the characters 3Ah to 3Fh, not the
    // letters A to F.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(((value >> (12 - 4 * i)) & 0x0F) + 0x30);
}

WORD ReadCheckCharacters(const BYTE* in) {
    WORD value = 0;
    for (int i = 0; i < 4; ++i) value = static_cast<WORD>((value << 4) + (in[i] - 0x30));
    return value;
}

void AppendChecksum(BYTE family, BYTE* frame, int position, BYTE mode) {
    if (!HasCheckCharacters(family)) return;
    // The frame buffer needs room for four more bytes from position on.
    WriteCheckCharacters(FrameChecksum(family, frame, position, mode), frame + position);
}
