// Shared pieces of the decoder tests: state messages "t0" .. "t19" in StatusTexts, a decoding
// context, and record fields named by their offsets in a device record.
#pragma once

#include "agent/link/decoder_state.h"
#include "common/language_texts.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Entry n of the state messages reads "t" and n.
inline void LoadTestStateTexts() {
    // snprintf cuts at STATUS_TEXT_SIZE and terminates, so an entry cannot run into the next one.
    for (int i = 0; i < STATUS_TEXTS; ++i)
        std::snprintf(StatusTexts[i], STATUS_TEXT_SIZE, "t%d", i);
}

// Each call rewrites the shared StatusTexts, so a text a test has put there itself is gone once a
// context is built.
inline DECODE_CONTEXT Context(DWORD now, BYTE delay = 0) {
    LoadTestStateTexts();
    return DECODE_CONTEXT{now, delay};
}

// A zeroed device record.
inline std::unique_ptr<SM_DEV> NewRecord() {
    auto dev = std::make_unique<SM_DEV>();
    // Clearing by bytes covers padding and any default member values as well, which matters
    // because the tests look at the record by raw offset.
    std::memset(dev.get(), 0, sizeof(SM_DEV));
    return dev;
}

// A record field by its offset and width in bytes (1 or 2).
struct FIELD {
    const char* Name;
    int Offset;
    int Width;
};
// Puts the value together low byte first, whatever the byte order of the machine: bytes 34h 12h at
// the offset read as 1234h. A width other than 1 is read as two bytes, and the offset is not
// checked against the record size.
inline unsigned ReadField(const SM_DEV& dev, FIELD f) {
    const auto* b = reinterpret_cast<const BYTE*>(&dev);
    return f.Width == 1 ? b[f.Offset] : unsigned(b[f.Offset] | b[f.Offset + 1] << 8);
}
// The low byte is written in either case, the high byte just for width 2. Writing 1234h to a
// one-byte field stores 34h and leaves the neighbour as it was.
inline void WriteField(SM_DEV& dev, FIELD f, unsigned value) {
    auto* b = reinterpret_cast<BYTE*>(&dev);
    b[f.Offset] = BYTE(value);
    if (f.Width == 2) b[f.Offset + 1] = BYTE(value >> 8);
}
// The text at a record offset, up to its terminator or size bytes.
inline std::string ReadText(const SM_DEV& dev, int offset, int size) {
    // strnlen stops at size, so a field without a terminator gives exactly size characters and the
    // read stays inside it.
    const char* p = reinterpret_cast<const char*>(&dev) + offset;
    return std::string(p, strnlen(p, size));
}

struct EXPECT_FIELD {
    FIELD Field;
    unsigned Value;
};
struct EXPECT_TEXT {
    int Offset;
    int Size;
    std::string Text;
};

// Uses EXPECT rather than ASSERT, so one run reports each field and text that differs, with its
// name or offset.
inline void ExpectFields(const SM_DEV& dev, const std::vector<EXPECT_FIELD>& fields,
                         const std::vector<EXPECT_TEXT>& texts = {}) {
    for (const auto& e : fields)
        EXPECT_EQ(ReadField(dev, e.Field), e.Value) << e.Field.Name << " at " << e.Field.Offset;
    for (const auto& t : texts)
        EXPECT_EQ(ReadText(dev, t.Offset, t.Size), t.Text) << "text at " << t.Offset;
}

// Record fields (offsets in a device record).
namespace rec {
// The offsets are plain numbers, not taken from SM_DEV, so a change of its layout has to be
// repeated here. Status and StatusBits are neighbours of one byte each; width 2 on the first would
// mix in the second.
constexpr FIELD Status{"Status", 0, 1};
constexpr FIELD StatusBits{"StatusBits", 1, 1};
constexpr FIELD NominalCode{"nominal code", 216, 2};
constexpr FIELD Firmware{"firmware number", 246, 2};
constexpr FIELD V248{"248", 248, 2};
constexpr FIELD Vin1{"Vin1", 250, 2}, Vin2{"Vin2", 252, 2}, Vin3{"Vin3", 254, 2};
constexpr FIELD Iin1{"Iin1", 256, 2}, Iin2{"Iin2", 258, 2}, Iin3{"Iin3", 260, 2};
constexpr FIELD Fin{"Fin", 262, 2};
constexpr FIELD Vout1{"Vout1", 264, 2}, Vout2{"Vout2", 266, 2}, Vout3{"Vout3", 268, 2};
constexpr FIELD Iout1{"Iout1", 270, 2}, Iout2{"Iout2", 272, 2}, Iout3{"Iout3", 274, 2};
constexpr FIELD Load1{"Load1", 276, 2}, Load2{"Load2", 278, 2}, Load3{"Load3", 280, 2};
constexpr FIELD Ioutpk1{"Ioutpk1", 282, 2}, Ioutpk2{"Ioutpk2", 284, 2}, Ioutpk3{"Ioutpk3", 286, 2};
constexpr FIELD Fout{"Fout", 288, 2};
constexpr FIELD Runtime{"Runtime", 290, 2};
constexpr FIELD Charge{"Charge", 292, 2};
constexpr FIELD Vbat{"Vbat", 294, 2};
constexpr FIELD Ibat{"Ibat", 296, 2};
constexpr FIELD SignFlags{"sign flags", 298, 2};
constexpr FIELD V300{"300", 300, 2};
constexpr FIELD V328{"328", 328, 2};
constexpr FIELD Temperature{"Temperature", 330, 2};
constexpr FIELD V332{"332", 332, 2}, V334{"334", 334, 2}, V336{"336", 336, 2};
constexpr FIELD V356{"356", 356, 2};
constexpr FIELD V386{"386", 386, 2}, V388{"388", 388, 2};
constexpr FIELD Vbypass1{"Vbypass1", 390, 2}, Vbypass2{"Vbypass2", 392, 2},
    Vbypass3{"Vbypass3", 394, 2};
constexpr FIELD Fbypass{"Fbypass", 396, 2};
constexpr FIELD RawStatus{"raw status", 398, 2};
constexpr FIELD NompowerKVA{"NompowerKVA", 548, 2};
constexpr FIELD NompowerKW{"NompowerKW", 550, 2};
constexpr FIELD NomVbat{"NomVbat", 552, 2};
constexpr FIELD V554{"554", 554, 2};
constexpr FIELD NomVout{"NomVout", 622, 2};
constexpr FIELD V648{"648", 648, 2}, V650{"650", 650, 2};
constexpr FIELD IOConf{"IOConf", 658, 1};
constexpr FIELD UPSType{"UPSType", 659, 1};
constexpr FIELD ModelDigit{"664", 664, 1};
constexpr FIELD V670{"670", 670, 2};
constexpr FIELD CommStatus{"CommStatus", 743, 1};
constexpr FIELD PendingStatusBits{"PendingStatusBits", 852, 1};
constexpr FIELD FrameVariant{"FrameVariant", 1008, 1};
constexpr FIELD StatusWord{"StatusWord", 1024, 2};
constexpr FIELD Battime{"Battime", 1032, 2};
constexpr FIELD Batcap{"Batcap", 1034, 2};
constexpr FIELD SecondsOnBattery{"SecondsOnBattery", 1036, 2};
constexpr FIELD BatteryCount{"BatteryCount", 1038, 2};
// One byte at an offset.
constexpr FIELD Byte(int offset) {
    return FIELD{"byte", offset, 1};
}
constexpr FIELD Word(int offset) {
    return FIELD{"word", offset, 2};
}
} // namespace rec

// Record texts: offset and field size.
namespace text {
// Some texts lie back to back: StatusTimeText takes 36 to 65 and StateText starts at 66,
// AnswerTimeText takes 792 to 821 and CurrentStateText starts at 822. A text written too long
// would show at the start of its neighbour.
constexpr int StatusText = 2, StateText = 66, StatusTimeText = 36, AnswerTimeText = 792,
              CurrentStateText = 822;
constexpr int StateTextSize = 30;
} // namespace text
