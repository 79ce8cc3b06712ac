/*
 * Turns the state of a SIM_DEVICE into the bytes of its answers, in three framings. The binary
 * builders start from a zeroed frame, fill fields at fixed offsets and write the checksum last,
 * because it is computed over the bytes before it. KELTA answers are text lines of fixed-width
 * columns closed by CR. For the KAVOR family, KavorRecord picks a data builder by record code and
 * KavorFrame wraps the result in header, length, check characters and ETX. The functions keep no
 * state between calls, so a changed device shows in the next frame built from it.
 */
#include "tools/upssim/answer_frames.h"

#include "common/block/frame_checksum.h"
#include "common/config/device_type.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr BYTE STX = 0x02;
constexpr BYTE ETX = 0x03;
constexpr BYTE NAK = 0x15;
constexpr BYTE CR = 0x0D;

int Clamp(int value, int low, int high) {
    return std::min(std::max(value, low), high);
}

// Low byte first: 1234 (04D2h) is stored as D2h 04h. Bits above the sixteenth are dropped, and at
// + 1 must lie inside the frame.
void Put16(FRAME& b, int at, int value) {
    b[at] = static_cast<BYTE>(value & 0xFF);
    b[at + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
}

int Phases(const SIM_DEVICE& d) {
    return d.ThreePhase ? 3 : 1;
}

// Status byte b[31] and the alarm bytes b[32] .. b[34].
void PutBinaryStatus(const SIM_DEVICE& d, FRAME& b) {
    b[20] = 0x02; // the normal-state bit
    BYTE status = 0;
    if (d.Overload) status |= 0x80;
    if (d.OnBattery) status |= 0x08;
    if (d.LowBattery) status |= 0x10;
    if (d.Bypass) status |= 0x02;
    b[31] = status;
    if (d.Fault) b[32] = 0x04;
    // Raw[0] .. Raw[15] land on b[19] .. b[34], so Raw[12] reaches the status byte b[31]. They are
    // ORed in after the flags are set: raw bits can add to the state but not clear it.
    for (int i = 0; i < 16; ++i) b[19 + i] |= d.Raw[i];
}

// Bytes 0 .. 100, common to both frames; halves says whether the battery voltage travels as
// two halves (b[43], b[44]), as the F0h- and B0h-framed answers carry it.
void PutBinaryCommon(const SIM_DEVICE& d, FRAME& b, BYTE first, BYTE second, bool halves) {
    b[0] = first;
    b[1] = second;
    Put16(b, 2, BinaryNominalCode(d));
    Put16(b, 4, 1234); // firmware 12.34
    Put16(b, 6, Clamp(d.Runtime, 0, 32767));
    b[8] = static_cast<BYTE>(Clamp(d.Charge, 0, 255));
    const BYTE clock[] = {30, 20, 10, 12, 3, 19}; // 12.03.19 10:20:30
    std::memcpy(&b[12], clock, sizeof clock);
    PutBinaryStatus(d, b);
    // Vbat counts tenths, the frame whole units: 273 becomes 27. The limit 510 is twice 255, the
    // most that two one-byte halves can hold.
    int vbat = Clamp(d.Vbat / 10, 0, halves ? 510 : 65535);
    for (int p = 0; p < Phases(d); ++p) {
        // Input voltage as a percentage of 230: 230 gives 100 and 253 gives 110.
        b[35 + p] = static_cast<BYTE>(Clamp(d.Vin * 100 / 230, 0, 255));
        b[38 + p] = static_cast<BYTE>(Clamp(d.Load, 0, 255));
        b[59 + p] = static_cast<BYTE>(Clamp(d.Vout / 2, 0, 255)); // doubled by b[79] bit 7
        b[62 + p] = static_cast<BYTE>(Clamp(d.Load, 0, 255));
        b[65 + p] = static_cast<BYTE>(Clamp(d.Load, 0, 255));
        // The phases sit two bytes apart in both forms. Framing F0h puts half the voltage in the
        // first byte of each pair and leaves the second zero; other framings use the pair for the
        // full value.
        if (first == 0xF0)
            b[51 + 2 * p] = static_cast<BYTE>(Clamp(d.Vin / 2, 0, 255));
        else
            Put16(b, 51 + 2 * p, d.Vin);
    }
    Put16(b, 41, d.Fin);
    if (halves) {
        // Both halves are equal, so an odd value loses one: 27 is sent as 13 and 13.
        b[43] = b[44] = static_cast<BYTE>(vbat / 2);
    } else {
        Put16(b, 43, vbat);
    }
    b[48] = b[49] = b[50] = static_cast<BYTE>(Clamp(d.Temperature, 0, 255));
    Put16(b, 57, d.Fin);
    Put16(b, 68, d.Fout);
    b[73] = 230;     // output voltage for the current estimate
    Put16(b, 74, 9); // battery capacity, Ah
    b[79] = 0x80;    // output voltage bytes are halves
    std::memcpy(&b[91], "2019", 4);
    std::memcpy(&b[96], "03", 2);
    b[99] = '1';
    b[100] = d.Variant == 2 ? '1' : '2'; // bit 0 of the day's last digit: frame variant 2
}

// The attribute lets the compiler check the arguments against the format string. The text is cut
// at 127 characters, the buffer size less the terminator.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

FRAME FromText(const std::string& text) {
    FRAME frame(text.begin(), text.end());
    frame.push_back(CR);
    return frame;
}

char Flag(bool on) {
    return on ? '1' : '0';
}

// The power is padded on the left with '#' to seven characters, so 20 becomes "#####20". The clamp
// to 9999999 keeps the number within seven digits; a longer one would make the unsigned 7 - size()
// wrap.
std::string KeltaRatings(const SIM_DEVICE& d) {
    std::string power = std::to_string(Clamp(d.Kva, 0, 9999999));
    power.insert(0, 7 - power.size(), '#');
    return Text("(%-15.15s %s 80 1/1 230 230 16 12.0", "UPSSIM KELTA", power.c_str());
}

// Frequencies, current and battery voltage are kept in tenths and split into whole part and
// decimal: Fin 500 prints as "50.0", Iout 43 as "004.3". The clamps stop a large or negative value
// from widening its column and shifting the fields after it.
std::string KeltaStatus(const SIM_DEVICE& d) {
    int fin = Clamp(d.Fin, 0, 999), fout = Clamp(d.Fout, 0, 999);
    int iout = Clamp(d.Iout, 0, 9999), vbat = Clamp(d.Vbat, 0, 9999);
    std::string text = Text("(%03d.0 %02d.%d %03d.0 %02d.%d %03d.%d %03d 000.0 000.0 %03d.%d 000.0 "
                            "%03d.0 ",
                            Clamp(d.Vin, 0, 999), fin / 10, fin % 10, Clamp(d.Vout, 0, 999),
                            fout / 10, fout % 10, iout / 10, iout % 10, Clamp(d.Load, 0, 999),
                            vbat / 10, vbat % 10, Clamp(d.Temperature, 0, 999));
    text += d.Bypass ? "01" : "10";
    // Ten flag characters follow the two-character code directly, with no space; the last six stay
    // '0'.
    const bool flags[] = {d.OnBattery, d.LowBattery, d.Bypass, d.Fault, false,
                          false,       false,        false,    false,   false};
    for (bool f : flags) text += Flag(f);
    return text;
}

std::string KeltaBattery(const SIM_DEVICE& d) {
    int vbat = Clamp(d.Vbat, 0, 9999), runtime = Clamp(d.Runtime, 0, 99999);
    std::string text = Text("(%03d.%d 16 01 %03d ", vbat / 10, vbat % 10, Clamp(d.Charge, 0, 999));
    // The runtime takes three digits up to 999 and five above it, so 1000 is written "01000". It
    // is the last field, so the wider form moves no other column.
    text += runtime > 999 ? Text("%05d", runtime) : Text("%03d", runtime);
    return text;
}

// Clamps to what the digits can hold before writing: with 3 digits 5000 becomes 4095, where
// Nibbles alone would drop the high bits. Use 1 to 7 digits; with 8 the shift would reach the full
// width of a 32-bit unsigned.
std::string Hex(int value, int digits) {
    unsigned max = (1u << (4 * digits)) - 1;
    return Nibbles(static_cast<unsigned>(Clamp(value, 0, static_cast<int>(max))), digits);
}

// Values 10 to 15 become ':' to '?', not the letters A to F, so 230 (0E6h) in three digits reads
// "0>6".
char Nibble(int value) {
    return static_cast<char>(0x30 + (value & 0x0F));
}

BYTE IoConf(const SIM_DEVICE& d) {
    return d.ThreePhase ? '4' : '1';
}

// The widths must hold, since the fields are found by position: 16 characters of serial text, 16
// of model, 12 of firmware and 12 flags, 56 in all. The precision in "%-12.12s" cuts a long
// firmware text as well as padding a short one.
std::string GiData(const SIM_DEVICE& d) {
    const char* model = d.Type == DEVTYPE_STS   ? "UPSSIM STS"
                        : d.Type == DEVTYPE_DBX ? "UPSSIM DBX"
                                                : "UPSSIM KAVOR";
    char kind = d.Type == DEVTYPE_STS ? '6' : d.Type == DEVTYPE_DBX ? '7' : '1';
    std::string data = Text("UPSSIM%010u", static_cast<unsigned>(d.Address));
    data += Text("%-16.16s%-12.12s", model, (d.Firmware + " 1.00").c_str());
    // Characters 658 .. 669 of the record: phases, kind, check mode at 662, digit 665.
    data += {static_cast<char>(IoConf(d)),
             kind,
             '0',
             '0',
             d.Crc ? '1' : '0',
             '0',
             '1',
             '1',
             '0',
             '0',
             '0',
             '0'};
    return data;
}

// Power and 80 percent of it, in units a hundred times finer for a three-phase device: Kva 10
// gives 1000 and 800 there, 10 and 8 on a single phase.
std::string GnData(const SIM_DEVICE& d) {
    int scale = IoConf(d) == '1' ? 1 : 100;
    return Hex(d.Kva * scale, 5) + Hex(d.Kva * 8 / 10 * scale, 5) + Hex(192, 3) + Hex(9, 3) +
           Hex(d.Vout, 3) + Hex(0, 3);
}

// The KAVOR status characters (30h + flag bits) that begin an RS record.
std::string StatusNibbles(const SIM_DEVICE& d, int count) {
    // Room for the longest request, 12 characters; count must not exceed it.
    int s[12] = {};
    if (d.Type == DEVTYPE_KAVOR) {
        s[0] = 0x08 | (d.OnBattery ? 0x02 : 0) | (d.LowBattery ? 0x01 : 0);
        s[1] = d.Bypass ? 0x08 : 0;
    }
    if (d.Type != DEVTYPE_DBX) s[4] = (d.Overload ? 0x04 : 0) | (d.Fault ? 0x08 : 0);
    std::string text;
    // Raw bits are ORed onto the flags, and Nibble keeps only the low four bits of the result. Raw
    // entries from count upwards have no effect here.
    for (int i = 0; i < count; ++i) text += Nibble(s[i] | d.Raw[i]);
    return text;
}

// Values after the single-phase block: input phases 2 and 3, then output phases 2 and 3.
std::string ThreePhaseValues(const SIM_DEVICE& d) {
    // Empty for a single-phase device, so RsData can append the result without a test; otherwise
    // it adds 22 characters.
    if (!d.ThreePhase) return "";
    std::string out = Hex(d.Vin, 3) + Hex(d.Vin, 3);
    for (int p = 0; p < 2; ++p) out += Hex(d.Vout, 3) + Hex(d.Load, 2) + Hex(d.Vin, 3);
    return out;
}

// The field order and widths are the record's layout, as no separators are sent. A single-phase
// KAVOR record and the record of the types other than KAVOR and DBX both come to 36 characters;
// DBX gives 47.
std::string RsData(const SIM_DEVICE& d) {
    if (d.Type == DEVTYPE_DBX) {
        std::string out = StatusNibbles(d, 12) + Hex(d.Fin, 3) + Hex(d.Vin, 3) + Hex(d.Iout, 3);
        for (int i = 0; i < 6; ++i) out += Hex(d.Iout, 3); // output and peak currents
        return out + Hex(d.Vout, 3) + Hex(0, 3) + Hex(d.Temperature, 2);
    }
    std::string out = StatusNibbles(d, d.Type == DEVTYPE_KAVOR ? 5 : 12) + Hex(d.Fin, 3) +
                      Hex(d.Vin, 3) + Hex(d.Fout, 3) + Hex(d.Vout, 3) + Hex(d.Load, 2) +
                      Hex(d.Fin, 3) + Hex(d.Vin, 3);
    if (d.Type == DEVTYPE_KAVOR)
        out += Hex(d.Vbat, 4) + Hex(d.Charge, 2) + Hex(d.Runtime, 3);
    else
        out += Hex(0, 2); // synchronisation angle
    return out + Hex(d.Temperature, 2) + ThreePhaseValues(d);
}

std::string ReData(const SIM_DEVICE& d) {
    // Starts as 28 zero characters; each replacement is as wide as the part it covers, so the
    // length stays 28. Currents for the further phases stay 0 on a single-phase device.
    std::string out(28, '0');
    int i2 = d.ThreePhase ? d.Iout : 0;
    if (d.Type == DEVTYPE_KAVOR) {
        out.replace(16, 4, Hex(d.Iout, 4));
        out.replace(20, 4, Hex(i2, 4));
        out.replace(24, 4, Hex(i2, 4));
    } else if (d.Type == DEVTYPE_STS) {
        out.replace(3, 3, Hex(d.Iout, 3));
        out.replace(6, 3, Hex(i2, 3));
        out.replace(15, 3, Hex(i2, 3));
    }
    return out;
}

} // namespace

// Bits above the requested digits are dropped: 123h in two digits gives "23". Hex clamps first to
// avoid that.
std::string Nibbles(unsigned value, int digits) {
    std::string out;
    for (int i = digits - 1; i >= 0; --i) out += Nibble(static_cast<int>(value >> (4 * i)));
    return out;
}

// Ten times the power, plus 4 for a non-zero variant and 3000 for three phases: Kva 20, variant 2,
// three-phase gives 200 + 4 + 3000 = 3204.
WORD BinaryNominalCode(const SIM_DEVICE& d) {
    int code = d.Kva * 10 + (d.Variant == 0 ? 0 : 4) + (d.ThreePhase ? 3000 : 0);
    return static_cast<WORD>(code);
}

FRAME BinaryStatusFrame(const SIM_DEVICE& d, BYTE first) {
    FRAME b(BINARY_FRAME_SIZE, 0);
    PutBinaryCommon(d, b, first, 0x67, first == 0xF0);
    // The checksum covers bytes 0 .. 100 and fills 101 and 102, the last two of the 103. A field
    // written after this line would not be covered.
    Put16(b, 101, FrameChecksum(d.Type, b.data(), 101, 0));
    return b;
}

// Extends the common bytes with values of finer scale, such as Vin 230 sent as 2300. Bytes 101 and
// 102 stay zero here, as the checksum moves to the end and covers bytes 0 .. 161.
FRAME BinaryLongFrame(const SIM_DEVICE& d) {
    FRAME b(BINARY_LONG_FRAME_SIZE, 0);
    PutBinaryCommon(d, b, 0xB0, 0xA4, true);
    for (int p = 0; p < Phases(d); ++p) {
        Put16(b, 117 + 2 * p, d.Vin * 10);
        Put16(b, 123 + 2 * p, d.Iout);
        Put16(b, 129 + 2 * p, d.Vin * 10);
        Put16(b, 135 + 2 * p, d.Vout * 10);
        Put16(b, 141 + 2 * p, d.Iout);
    }
    Put16(b, 162, FrameChecksum(d.Type, b.data(), 162, 0));
    return b;
}

FRAME KeltaAnswer(const SIM_DEVICE& d, int kind) {
    switch (kind) {
    case 11:
        return FromText(KeltaRatings(d));
    case 12:
        return FromText(KeltaStatus(d));
    case 13:
        return FromText("(" + std::string(64, '0'));
    case 14:
        return FromText(KeltaBattery(d));
    default:
        // An unknown kind gives an empty frame, without even the CR.
        return {};
    }
}

// Reads exactly two characters of code, so it needs no terminator. Data must stay within 255
// characters, the most two nibble characters can count; 28 characters are announced as "1<" (1Ch).
FRAME KavorFrame(BYTE address, const char* code, const std::string& data, BYTE mode) {
    FRAME f = {STX, static_cast<BYTE>(address + 0x21), 0x20, static_cast<BYTE>(code[0]),
               static_cast<BYTE>(code[1])};
    std::string length = Nibbles(static_cast<unsigned>(data.size()), 2);
    f.insert(f.end(), length.begin(), length.end());
    f.insert(f.end(), data.begin(), data.end());
    // Makes room for the check characters before AppendChecksum writes them; the length passed on
    // leaves out these four. ETX is added afterwards and so is not counted either.
    f.resize(f.size() + 4);
    AppendChecksum(DEVTYPE_KAVOR, f.data(), static_cast<int>(f.size()) - 4, mode);
    f.push_back(ETX);
    return f;
}

FRAME KavorRecord(const SIM_DEVICE& d, const char* code) {
    std::string data;
    if (std::strcmp(code, "GI") == 0)
        data = GiData(d);
    else if (std::strcmp(code, "GN") == 0)
        data = GnData(d);
    else if (std::strcmp(code, "RS") == 0)
        data = RsData(d);
    else if (std::strcmp(code, "RE") == 0)
        data = ReData(d);
    else if (std::strcmp(code, "RC") == 0)
        data = std::string(44, '0');
    else
        return {};
    return KavorFrame(d.Address, code, data, KavorCheckMode(d, code));
}

FRAME KavorNak(BYTE address, BYTE mode) {
    const char code[] = {static_cast<char>(NAK), ' '};
    return KavorFrame(address, code, "", mode);
}

// GI stays at mode 0 even with Crc on; its own data carries the character that reports the Crc
// setting.
BYTE KavorCheckMode(const SIM_DEVICE& d, const char* code) {
    return (code[0] == 'G' && code[1] == 'I') || !d.Crc ? 0 : 1;
}
