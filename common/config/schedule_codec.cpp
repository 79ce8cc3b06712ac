/*
 * Converts the scheduler entries of INI, in place, between their numeric fields and the
 * hexadecimal text in Data. Encode and Decode share one byte order, so a change to the layout has
 * to be made in both. Fields edited after decoding reach Data only through EncodeSchedules.
 */
#include "common/config/schedule_codec.h"

#include <cstring>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Digit pairs: Time (4 bytes, most significant first), UPS_index (2), Action_type, Repeat, Day.
constexpr int SCHEDULE_BYTES = 9;

unsigned DigitValue(char c) {
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - '0');
}

// Time 1, UPS_index 2, Action_type 3, Repeat 4 and Day 5 give "000000010002030405".
void Encode(INI_SCHEDULE& entry) {
    const BYTE bytes[SCHEDULE_BYTES] = {static_cast<BYTE>(entry.Time >> 24),
                                        static_cast<BYTE>(entry.Time >> 16),
                                        static_cast<BYTE>(entry.Time >> 8),
                                        static_cast<BYTE>(entry.Time),
                                        static_cast<BYTE>(entry.UPS_index >> 8),
                                        static_cast<BYTE>(entry.UPS_index),
                                        entry.Action_type,
                                        entry.Repeat,
                                        entry.Day};
    // Clears what an earlier, different text left behind the digits and ends the text with NUL.
    std::memset(entry.Data, 0, sizeof entry.Data);
    for (int i = 0; i < SCHEDULE_BYTES; ++i) {
        entry.Data[2 * i] = HexDigits[bytes[i] >> 4];
        entry.Data[2 * i + 1] = HexDigits[bytes[i] & 0x0F];
    }
}

void Decode(INI_SCHEDULE& entry) {
    BYTE bytes[SCHEDULE_BYTES];
    for (int i = 0; i < SCHEDULE_BYTES; ++i) bytes[i] = HexToByte(entry.Data + 2 * i);
    // The casts come before the shifts because a BYTE is promoted to int, where a first byte of
    // 0x80 or more would not fit after a shift by 24.
    entry.Time = static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
                 static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
    entry.UPS_index = static_cast<WORD>(bytes[4] * 256 + bytes[5]);
    entry.Action_type = bytes[6];
    entry.Repeat = bytes[7];
    entry.Day = bytes[8];
}

} // namespace

// Leaves room for a NUL after the digits and keeps Decode's fixed 18-character read inside Data.
static_assert(2 * SCHEDULE_BYTES < sizeof(INI_SCHEDULE::Data));

BYTE HexToByte(const char* digits) {
    return static_cast<BYTE>(16 * DigitValue(digits[0]) + DigitValue(digits[1]));
}

void EncodeSchedules() {
    for (INI_SCHEDULE& entry : INI.Schedule) {
        if (entry.Action_type == 0)
            std::memset(&entry, 0, sizeof entry); // padding too: records are compared as bytes
        else
            Encode(entry);
    }
}

// An entry with empty Data is passed over, so its fields keep what they held instead of becoming
// 0.
void DecodeSchedules() {
    for (INI_SCHEDULE& entry : INI.Schedule)
        if (entry.Data[0]) Decode(entry);
}
