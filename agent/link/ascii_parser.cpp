/*
 * Decodes one ASCII answer into the device records it belongs to and derives their status from the
 * raw bytes just stored. ParseAsciiAnswer works out the answering address, turns away NAK and
 * bad-checksum answers, then stamps each matching record and lets StoreAnswer recognise the kind
 * and fill the fields. For KELTA and KAVOR, UpdateAsciiStatus follows; it reads only the record,
 * so the storing must come first. Its two debounces keep their candidates and start times in the
 * DECODER_STATE at the record's index, so both spans must be ordered alike.
 */
#include "agent/link/ascii_parser.h"

#include "agent/link/answer_time.h"
#include "common/agent_utils.h"
#include "common/block/frame_checksum.h"
#include "common/block/status_word.h"
#include "common/config/device_type.h"
#include "common/debug_print.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr BYTE CR = 0x0D;

// Record offsets of the ASCII families' raw runs.
constexpr int R_IIN1_DBX = 256; // type 31: a value of the RS record
constexpr int R_STS_332 = 332;
constexpr int R_STS_334 = 334;
constexpr int R_GN_336 = 336;
constexpr int R_STATUS_LOW = 398; // low byte of the status word
constexpr int R_ALARM_405 = 405;  // 405-408: the alarm set
constexpr int R_STATE = 416;      // raw status bytes
constexpr int R_STATE_417 = 417;
constexpr int R_STATE_418 = 418;
constexpr int R_STATE_419 = 419;
constexpr int R_STATE_420 = 420;
constexpr int R_STATE_421 = 421;
constexpr int R_COUNTERS = 428; // KELTA QWS flags, KAVOR RC counters
constexpr int R_COUNTERS_2 = 429;
constexpr int R_COUNTER_END_1 = 451;
constexpr int R_COUNTER_END_2 = 452;
// Two writers share these eight bytes: AcceptAsciiStatus sets 472, 473, 474 and 477,
// DebounceAlarms sets 470, 471, 475 and 476.
constexpr int R_FLAGS = 470; // status flag bytes 470-477
constexpr int R_GI_CODE = 488;
constexpr int R_GI_CODE_END = 504;
constexpr int R_MODEL_END_1 = 521;
constexpr int R_MODEL_END_2 = 522;
constexpr int R_FIRMWARE_TEXT = 524;
constexpr int R_FIRMWARE_END = 536;
constexpr int R_RS_542 = 542;
constexpr int R_DIGIT_665_VALUE = 554;
constexpr int R_RS_648 = 648;
constexpr int R_RS_650 = 650;
// StoreKavorGi copies answer bytes 51-62 to this place, so the digits at 662, 665 and 667 are
// answer bytes 55, 58 and 60.
constexpr int R_MODEL_CODE = 658; // 658-669
constexpr int R_CHECK_MODE_DIGIT = 662;
constexpr int R_DIGIT_665 = 665;
constexpr int R_DIGIT_667 = 667;
constexpr int R_MODEL_CODE_END = 669;
constexpr int R_GN_670 = 670;

// KAVOR data start at byte 7, after STX, address, one byte, the code and the data length.
constexpr int KAVOR_CODE = 3;
constexpr int KAVOR_LENGTH = 5;
constexpr int KAVOR_DATA = 7;

// The answer's bytes; positions past its end read as 0.
class Answer {
  public:
    Answer(const BYTE* bytes, int length) : bytes(bytes), length(bytes ? length : 0) {}
    // The 0 for a missing position is not the character "0": D makes -48 of it and Flag takes it
    // as set.
    BYTE operator[](int i) const { return i >= 0 && i < length ? bytes[i] : 0; }
    // A decimal or nibble digit.
    int D(int i) const { return (*this)[i] - '0'; }
    // count digits as one decimal number, low 16 bits.
    WORD Dec(int i, int count) const {
        int value = 0;
        for (int k = 0; k < count; ++k) value = value * 10 + D(i + k);
        return static_cast<WORD>(value);
    }
    // count nibble characters, most significant first, in 32 bits.
    DWORD Hex32(int i, int count) const {
        // Nibbles 10-15 are the characters ":" to "?", not letters: "1?" gives 1 * 16 + 15 = 31.
        DWORD value = 0;
        for (int k = 0; k < count; ++k) value = value * 16 + static_cast<DWORD>(D(i + k));
        return value;
    }
    WORD Hex(int i, int count) const { return static_cast<WORD>(Hex32(i, count)); }
    // A flag character: anything but "0" is set.
    bool Flag(int i) const { return (*this)[i] != '0'; }
    void CopyTo(BYTE* to, int i, int count) const {
        for (int k = 0; k < count; ++k) to[k] = (*this)[i + k];
    }

  private:
    const BYTE* bytes;
    int length;
};

void SetRecordBit(SM_DEV& dev, int offset, int bit, bool on) {
    SetBit(DevBytes(dev) + offset, bit, on);
}
WORD Low16(DWORD value) {
    return static_cast<WORD>(value);
}
bool RecordBit(const SM_DEV& dev, int offset, int bit) {
    return Bit(DevBytes(dev)[offset], bit);
}

// KELTA family --------------------------------------------------------------------------

BYTE KeltaKind(const Answer& a) {
    // The CR position alone tells the kind, and a later test overrides an earlier one. It also
    // proves the length: each KELTA storer reads only positions before the CR found here.
    BYTE kind = KIND_UNKNOWN;
    if (a[47] == CR) kind = KELTA_QMD;
    if (a[75] == CR) kind = KELTA_QGS;
    if (a[65] == CR) kind = KELTA_QWS;
    if (a[20] == CR || a[22] == CR) kind = KELTA_QBV;
    return kind;
}

// Seven digit places as one decimal number; a "#" stands for a place without a digit.
WORD KeltaPower(const Answer& a) {
    // "###1000" gives 1000: the marks count as leading zeros.
    int value = 0;
    for (int i = 17; i <= 23; ++i) value = value * 10 + (a[i] == '#' ? 0 : a.D(i));
    return static_cast<WORD>(value);
}

void StoreKeltaQmd(const Answer& a, SM_DEV& dev) {
    BYTE* raw = DevBytes(dev);
    // Cleared first because only 15 characters are copied, and a longer earlier text would show
    // behind them.
    std::memset(dev.ModelText, 0, sizeof dev.ModelText);
    a.CopyTo(reinterpret_cast<BYTE*>(dev.ModelText), 1, 15);
    raw[R_MODEL_END_2] = 0;
    dev.NompowerKVA = KeltaPower(a);
    // In 32 bits: a power factor field of non-digits reads as a large 16-bit number.
    dev.NompowerKW = Low16(DWORD{dev.NompowerKVA} * a.Dec(25, 2) / 100);
    dev.IOConf = '1';
    dev.UPSType = '4';
    dev.NomVout = a.Dec(36, 3);
    // Positions 43, 44 and 46 form a number in tenths, 45 being skipped. With "08" at 40 and
    // "12.0" at 43 this is 8 * 120 / 10 = 96.
    dev.NomVbat = static_cast<WORD>(a.Dec(40, 2) * (100 * a.D(43) + 10 * a.D(44) + a.D(46)) / 10);
}

void StoreKeltaQgsStatus(const Answer& a, SM_DEV& dev) {
    const BYTE first = a[63], second = a[64];
    // AsciiStatusFlags later reads "00" as output off, "01" as output on and fed from the bypass,
    // "10" as output on without that feed. The pair "11" matches no branch and leaves the two bits
    // as the previous answer set them.
    if (first == '0' && second == '0') {
        SetRecordBit(dev, R_STATE, 3, false);
        SetRecordBit(dev, R_STATE_417, 2, false);
    } else if (first == '0' && second == '1') {
        SetRecordBit(dev, R_STATE, 3, true);
        SetRecordBit(dev, R_STATE_417, 3, true);
        SetRecordBit(dev, R_STATE_417, 2, true);
    } else if (first == '1' && second == '0') {
        SetRecordBit(dev, R_STATE, 3, true);
        SetRecordBit(dev, R_STATE_417, 2, false);
    }
    // These characters go to the bits that AsciiStatusFlags tests for KAVOR too, so one derivation
    // serves both families: 65 becomes on battery, 66 low battery, 67 bypass and 68 fault.
    SetRecordBit(dev, R_STATE, 1, a.Flag(65));
    SetRecordBit(dev, R_STATE, 0, a.Flag(66));
    SetRecordBit(dev, R_STATE_417, 3, a.Flag(67));
    SetRecordBit(dev, R_STATE_420, 3, a.Flag(68));
    SetRecordBit(dev, R_STATE_419, 1, a.Flag(70));
    SetRecordBit(dev, R_STATE_419, 4, a.Flag(71));
    SetRecordBit(dev, R_STATE_419, 0, a.Flag(72));
    SetRecordBit(dev, R_STATE_418, 0, a.Flag(73));
}

void StoreKeltaQgs(const Answer& a, SM_DEV& dev) {
    dev.Vin1 = a.Dec(1, 3);
    // Tenths without the point: position 9 is skipped, so "50.0" is stored as 500. Fout, Iout1 and
    // Vbat below are built the same way.
    dev.Fin = static_cast<WORD>(100 * a.D(7) + 10 * a.D(8) + a.D(10));
    dev.Vout1 = a.Dec(12, 3);
    dev.Fout = static_cast<WORD>(100 * a.D(18) + 10 * a.D(19) + a.D(21));
    dev.Iout1 = static_cast<WORD>(1000 * a.D(23) + 100 * a.D(24) + 10 * a.D(25) + a.D(27));
    dev.Load1 = a.Dec(29, 3);
    dev.Vbat = static_cast<WORD>(1000 * a.D(45) + 100 * a.D(46) + 10 * a.D(47) + a.D(49));
    dev.Temperature = a.Dec(57, 3);
    // No position of this answer fills Iin1, so it is marked instead of keeping an older value.
    dev.Iin1 = VALUE_NOT_AVAILABLE;
    StoreKeltaQgsStatus(a, dev);
}

void StoreKeltaQws(const Answer& a, SM_DEV& dev) {
    // The index is the bit number and the entry is the answer position: position 9 sets bit 3 of
    // byte 428. The positions between the listed ones are ignored.
    const int first[8] = {1, 7, 8, 9, 10, 11, 13, 14};
    const int second[6] = {33, 34, 51, 58, 61, 62};
    for (int bit = 0; bit < 8; ++bit) SetRecordBit(dev, R_COUNTERS, bit, a.Flag(first[bit]));
    for (int bit = 0; bit < 6; ++bit) SetRecordBit(dev, R_COUNTERS_2, bit, a.Flag(second[bit]));
}

void StoreKeltaQbv(const Answer& a, SM_DEV& dev) {
    dev.Charge = a.Dec(13, 3);
    // The CR shows the width of the last field: at 20 the digits are 17-19, at 22 they are 17-21.
    dev.Runtime = a[20] == CR ? a.Dec(17, 3) : a.Dec(17, 5);
}

void StoreKelta(const Answer& a, BYTE kind, SM_DEV& dev) {
    switch (kind) {
    case KELTA_QMD:
        StoreKeltaQmd(a, dev);
        break;
    case KELTA_QGS:
        StoreKeltaQgs(a, dev);
        break;
    case KELTA_QWS:
        StoreKeltaQws(a, dev);
        break;
    case KELTA_QBV:
        StoreKeltaQbv(a, dev);
        break;
    default:
        break;
    }
}

// KAVOR family --------------------------------------------------------------------------

BYTE KavorKind(const Answer& a) {
    static const struct {
        char Code[3];
        BYTE Kind;
    } codes[] = {
        {"GI", KAVOR_GI}, {"GN", KAVOR_GN}, {"RS", KAVOR_RS}, {"RE", KAVOR_RE}, {"RC", KAVOR_RC}};
    // The two letters at 3 and 4 decide alone; the length field is not compared with the kind.
    for (const auto& c : codes)
        if (a[KAVOR_CODE] == c.Code[0] && a[KAVOR_CODE + 1] == c.Code[1]) return c.Kind;
    return KIND_UNKNOWN;
}

void StoreKavorGi(const Answer& a, SM_DEV& dev) {
    BYTE* raw = DevBytes(dev);
    a.CopyTo(raw + R_GI_CODE, 7, 16);
    raw[R_GI_CODE_END] = 0;
    a.CopyTo(reinterpret_cast<BYTE*>(dev.ModelText), 23, 16);
    raw[R_MODEL_END_1] = raw[R_MODEL_END_2] = 0;
    a.CopyTo(raw + R_FIRMWARE_TEXT, 39, 12);
    raw[R_FIRMWARE_END] = 0;
    a.CopyTo(raw + R_MODEL_CODE, 51, 12);
    // The twelfth character copied lands on this byte and gives way to the terminator; the digits
    // used elsewhere lie before it.
    raw[R_MODEL_CODE_END] = 0;
    SetDevWord(dev, R_DIGIT_665_VALUE, static_cast<WORD>(raw[R_DIGIT_665] - '0'));
}

void StoreKavorGn(const Answer& a, SM_DEV& dev) {
    if (dev.DeviceType == DEVTYPE_DBX) return;
    if (dev.DeviceType == DEVTYPE_KAVOR) {
        const DWORD divisor = dev.IOConf == '1' ? 1 : 100;
        // Five nibbles need 20 bits, so the division comes before the cut to 16: "186:0" is
        // 100000, which a divisor of 100 turns into 1000.
        dev.NompowerKVA = static_cast<WORD>(a.Hex32(7, 5) / divisor);
        dev.NompowerKW = static_cast<WORD>(a.Hex32(12, 5) / divisor);
        dev.NomVbat = a.Hex(17, 3);
    }
    SetDevWord(dev, R_GN_336, a.Hex(20, 3));
    dev.NomVout = a.Hex(23, 3);
    SetDevWord(dev, R_GN_670, a.Hex(26, 3));
}

bool BypassFeedModel(char kindDigit) {
    return kindDigit == '2' || kindDigit == '3' || kindDigit == '4' || kindDigit == '6' ||
           kindDigit == '7';
}

// The raw status bytes of an RS record; returns where its values start.
int StoreKavorRsStatus(const Answer& a, SM_DEV& dev) {
    BYTE* raw = DevBytes(dev);
    // The other types carry twelve status bytes, 416-427, so their values start at 7 + 12 = 19.
    // KAVOR carries five, 416-420, and its values start at 12.
    if (dev.DeviceType != DEVTYPE_KAVOR) {
        a.CopyTo(raw + R_STATE, KAVOR_DATA, 12);
        return 19;
    }
    a.CopyTo(raw + R_STATE, KAVOR_DATA, 5);
    raw[R_STATE_421] = 0;
    SetDevWord(dev, R_RS_648, Bit(a[8], 1));
    SetDevWord(dev, R_RS_650, Bit(a[8], 0));
    raw[R_RS_542] = Bit(a[7], 2);
    // For these model digits a load fed from the bypass (bit 2) also counts as bypass (bit 3), so
    // AsciiStatusFlags raises SB_BYPASS and not just a text. The digit is the one a GI answer
    // stored earlier.
    if (BypassFeedModel(static_cast<char>(raw[R_DIGIT_667])) && RecordBit(dev, R_STATE_417, 2))
        SetRecordBit(dev, R_STATE_417, 3, true);
    return 12;
}

void StoreDbxRsValues(const Answer& a, SM_DEV& dev, int w) {
    WORD* values[8] = {&dev.Iout1,   &dev.Iout2,   &dev.Iout3, &dev.Ioutpk1,
                       &dev.Ioutpk2, &dev.Ioutpk3, &dev.Vbat,  &dev.Ibat};
    // With w = 19 the eight three-nibble fields fill positions 28-51, and the temperature follows
    // at 52.
    for (int k = 0; k < 8; ++k) *values[k] = a.Hex(w + 9 + 3 * k, 3);
    dev.Temperature = a.Hex(w + 33, 2);
}

// Phases 2 and 3 of an RS record: present only in the longer records.
void StoreRsPhases(const Answer& a, SM_DEV& dev, int p, int dataLength) {
    // p is the position of the temperature, whose two nibbles come before the phase values. It is
    // 41 for both layouts: 12 + 29 for KAVOR, 19 + 22 otherwise.
    int q = p + 2;
    dev.Vin2 = dev.Vin3 = 0;
    if (dataLength >= 37) {
        dev.Vin2 = a.Hex(p + 2, 3);
        dev.Vin3 = a.Hex(p + 5, 3);
        q = p + 8;
    }
    if (dataLength < 43) {
        // Zeroed so that a short record does not leave the phases of an earlier, longer one
        // standing.
        dev.Vout2 = dev.Load2 = dev.Vbypass2 = dev.Vout3 = dev.Load3 = dev.Vbypass3 = 0;
        return;
    }
    dev.Vout2 = a.Hex(q, 3);
    dev.Load2 = a.Hex(q + 3, 2);
    dev.Vbypass2 = a.Hex(q + 5, 3);
    dev.Vout3 = a.Hex(q + 8, 3);
    dev.Load3 = a.Hex(q + 11, 2);
    dev.Vbypass3 = a.Hex(q + 13, 3);
}

constexpr WORD RUNTIME_UNKNOWN = 4095; // "???"

void StoreKavorRs(const Answer& a, SM_DEV& dev) {
    // The status bytes are stored first because the rest depends on them: w is the start of the
    // values, and bit 3 of byte 416 is tested below.
    const int w = StoreKavorRsStatus(a, dev);
    const BYTE type = dev.DeviceType;
    dev.Fin = a.Hex(w, 3);
    dev.Vin1 = a.Hex(w + 3, 3);
    WORD v = a.Hex(w + 6, 3);
    // With the output off, the third value counts as 0 whatever the answer says.
    if (type == DEVTYPE_KAVOR && !RecordBit(dev, R_STATE, 3)) v = 0;
    // A DBX shares only the first three values with the other types; the fields after them have
    // their own layout, hence the early return.
    if (type == DEVTYPE_DBX) {
        SetDevWord(dev, R_IIN1_DBX, v);
        StoreDbxRsValues(a, dev, w);
        return;
    }
    dev.Fout = v;
    dev.Vout1 = a.Hex(w + 9, 3);
    dev.Load1 = a.Hex(w + 12, 2);
    dev.Fbypass = a.Hex(w + 14, 3);
    dev.Vbypass1 = a.Hex(w + 17, 3);
    int p = w + 22;
    if (type == DEVTYPE_KAVOR) {
        dev.Vbat = a.Hex(w + 20, 4);
        dev.Charge = a.Hex(w + 24, 2);
        const WORD runtime = a.Hex(w + 26, 3);
        dev.Runtime = runtime == RUNTIME_UNKNOWN ? VALUE_NOT_AVAILABLE : runtime;
        p = w + 29;
    } else {
        SetDevWord(dev, R_STS_332, a.Hex(w + 20, 2));
    }
    dev.Temperature = a.Hex(p, 2);
    // The length is two nibbles: "25" is 2 * 16 + 5 = 37, the smallest that brings Vin2 and Vin3.
    StoreRsPhases(a, dev, p, 16 * a.D(KAVOR_LENGTH) + a.D(KAVOR_LENGTH + 1));
}

void StoreKavorRe(const Answer& a, SM_DEV& dev) {
    // Only KAVOR and STS take values from this answer, each from its own positions; a DBX record
    // stays as it is.
    if (dev.DeviceType == DEVTYPE_KAVOR) {
        dev.Iin1 = dev.Iin2 = dev.Iin3 = VALUE_NOT_AVAILABLE;
        dev.Ioutpk1 = dev.Ioutpk2 = dev.Ioutpk3 = VALUE_NOT_AVAILABLE;
        dev.Iout1 = a.Hex(23, 4);
        dev.Iout2 = a.Hex(27, 4);
        dev.Iout3 = a.Hex(31, 4);
    } else if (dev.DeviceType == DEVTYPE_STS) {
        dev.Ioutpk1 = a.Hex(10, 3);
        dev.Ioutpk2 = a.Hex(13, 3);
        dev.Ioutpk3 = a.Hex(22, 3);
        dev.Ibat = a.Hex(25, 3);
        SetDevWord(dev, R_STS_334, a.Hex(28, 3));
    }
}

void StoreKavorRc(const Answer& a, SM_DEV& dev) {
    if (dev.DeviceType != DEVTYPE_KAVOR) return;
    BYTE* raw = DevBytes(dev);
    // Pair i starts at position 7 + 2 * i: the last, i = 21, reads 49 and 50 and fills byte 449.
    // "3?" gives 63.
    for (int i = 0; i < 22; ++i)
        raw[R_COUNTERS + i] = static_cast<BYTE>(16 * a.D(7 + 2 * i) + a.D(8 + 2 * i));
    raw[R_COUNTER_END_1] = raw[R_COUNTER_END_2] = 0;
}

void StoreKavor(const Answer& a, BYTE kind, SM_DEV& dev) {
    switch (kind) {
    case KAVOR_GI:
        StoreKavorGi(a, dev);
        break;
    case KAVOR_GN:
        StoreKavorGn(a, dev);
        break;
    case KAVOR_RS:
        StoreKavorRs(a, dev);
        break;
    case KAVOR_RE:
        StoreKavorRe(a, dev);
        break;
    case KAVOR_RC:
        StoreKavorRc(a, dev);
        break;
    default:
        break;
    }
}

// Status derivation ---------------------------------------------------------------------

// The status flags F (StatusBits meanings) and the state message of the raw status bytes;
// each later condition with a message replaces the message of an earlier one.
BYTE AsciiStatusFlags(const SM_DEV& dev, char* message, std::size_t size) {
    const BYTE* raw = DevBytes(dev);
    const BYTE s416 = raw[R_STATE], s417 = raw[R_STATE_417], s420 = raw[R_STATE_420];
    // Both are markers, not table entries: the on-battery text is built with the runtime at the
    // end, and NO_TEXT raises a flag but keeps the message chosen so far.
    constexpr int ON_BATTERY_MESSAGE = -1, NO_TEXT = -2;
    int entry = STATE_TEXT_NORMAL;
    BYTE flags = 0;
    const auto rule = [&](bool condition, int text, BYTE flag) {
        if (!condition) return;
        if (text != NO_TEXT) entry = text;
        flags |= flag;
    };
    // The order is the priority of the messages, while the flags add up. On battery with an
    // overload, the overload text wins but both flags are set. Bypass feed comes first and has no
    // flag, so any later text hides it.
    rule(Bit(s417, 2), STATE_TEXT_BYPASS_FEED, 0);
    rule(Bit(s416, 1), ON_BATTERY_MESSAGE, SB_ON_BATTERY);
    rule(Bit(s416, 1) && Bit(s416, 0), STATE_TEXT_LOW_BATTERY, SB_LOW_BATTERY);
    rule(!Bit(s416, 3), STATE_TEXT_OUTPUT_OFF, SB_OUTPUT_OFF);
    rule(Bit(s417, 3), STATE_TEXT_BYPASS, SB_BYPASS);
    rule(Bit(s420, 2), STATE_TEXT_OVERLOAD, SB_OVERLOAD);
    rule(Bit(s420, 3), NO_TEXT, SB_FAULT);
    rule(Bit(s420, 1), NO_TEXT, SB_TEMPERATURE);
    if (entry == ON_BATTERY_MESSAGE)
        OnBatteryMessage(dev.Runtime, message, size);
    else
        std::snprintf(message, size, "%s", StatusTextEntry(entry));
    return flags;
}

// The alarm set: bit 0 of 407, bit 2 of 408, bit 1 of 406, bit 2 of 405.
BYTE AlarmSet(const SM_DEV& dev) {
    const BYTE* a = DevBytes(dev) + R_ALARM_405;
    // Bit k of the set belongs to ALARM_FLAG_BYTES[k]: bit 2 of byte 408 alone gives set 2 and is
    // shown in byte 471. Both lists must keep the same order.
    return static_cast<BYTE>(Bit(a[2], 0) | Bit(a[3], 2) << 1 | Bit(a[1], 1) << 2 |
                             Bit(a[0], 2) << 3);
}
// The same four alarms as the flag bytes 470, 471, 475 and 476 show them.
constexpr int ALARM_FLAG_BYTES[4] = {R_FLAGS, R_FLAGS + 1, R_FLAGS + 5, R_FLAGS + 6};
BYTE ShownAlarmSet(const SM_DEV& dev) {
    BYTE set = 0;
    for (int k = 0; k < 4; ++k)
        if (DevBytes(dev)[ALARM_FLAG_BYTES[k]]) set |= static_cast<BYTE>(1 << k);
    return set;
}

void AcceptAsciiStatus(SM_DEV& dev, BYTE flags, const char* message, DECODER_STATE& state,
                       const DECODE_CONTEXT& context) {
    // The word is read only after both calls, so the record bytes written below show it as just
    // updated.
    AcceptStatus(dev, state, flags, message);
    UpdateStatusWord(dev, state.SensorAlarm, context.Now);
    const WORD word = dev.UPSShutStatus.StatusWord;
    BYTE* raw = DevBytes(dev);
    raw[R_STATUS_LOW] = static_cast<BYTE>(word);
    // The four bytes left out here belong to DebounceAlarms, which compares them with the raw
    // alarms; writing them here would bypass that wait.
    raw[R_FLAGS + 2] = (word & ST_BYPASS_BAD) != 0;
    raw[R_FLAGS + 3] = (word & ST_ON_BATTERY) != 0;
    raw[R_FLAGS + 4] = (word & ST_LOW_BATTERY) != 0;
    raw[R_FLAGS + 7] = (word & ST_OVERLOAD) != 0;
    state.StatePendingSince = 0;
}

void DebounceFlags(SM_DEV& dev, DECODER_STATE& state, const DECODE_CONTEXT& context) {
    char message[STATE_MESSAGE_SIZE];
    const BYTE flags = AsciiStatusFlags(dev, message, sizeof message);
    // Flags equal to those already taken end any wait, so a change that goes back in time is never
    // shown. The message is passed on only together with changed flags.
    if (flags == dev.PendingStatusBits) {
        state.StatePendingSince = 0;
        return;
    }
    // The wait goes on only while the same flags return; a different value restarts it below.
    // Since the first sighting only notes the time, even a delay of 0 needs a second call.
    if (state.StatePendingSince && state.StatePending == flags) {
        if (DelayPassed(state.StatePendingSince, context.Now, context.DelayOfAlarm))
            AcceptAsciiStatus(dev, flags, message, state, context);
        return;
    }
    state.StatePendingSince = context.Now;
    state.StatePending = flags;
}

void DebounceAlarms(SM_DEV& dev, DECODER_STATE& state, const DECODE_CONTEXT& context) {
    const BYTE set = AlarmSet(dev);
    if (set == ShownAlarmSet(dev)) {
        state.PendingSince = 0;
        return;
    }
    // The four alarms wait as one set: when one more changes during the wait, the delay starts
    // again for all of them.
    if (state.PendingSince && state.AlarmPending == set) {
        if (!DelayPassed(state.PendingSince, context.Now, context.DelayOfAlarm)) return;
        // From here on ShownAlarmSet returns this set, so the next call with unchanged alarms
        // takes the early exit above.
        for (int k = 0; k < 4; ++k) DevBytes(dev)[ALARM_FLAG_BYTES[k]] = set >> k & 1;
        state.PendingSince = 0;
        return;
    }
    state.PendingSince = context.Now;
    state.AlarmPending = set;
}

// Parse ---------------------------------------------------------------------------------

constexpr int ANY_ADDRESS = 255;

// The answering address, or -1 when the request's family has no answer to parse.
int AnsweringAddress(const Answer& a, BYTE family) {
    // The sum is cut to a byte, so a first byte of 0xC1 gives address 1. The KAVOR family instead
    // counts from 0x21: 0x22 is address 1.
    if (family == DEVTYPE_MORVA || family == DEVTYPE_MORVA_LONG)
        return static_cast<BYTE>(a[0] + 0x40);
    // A KELTA answer is not matched by address; the port and the family alone choose its records.
    if (family == DEVTYPE_KELTA) return ANY_ADDRESS;
    if (IsKavorFamily(family)) return static_cast<BYTE>(a[1] - 0x21);
    return -1;
}

bool AnswerBelongsTo(const SM_DEV* dev, const ASCII_ANSWER& answer, int address) {
    // ComIndex counts from 0 and PortNumber from 1, so index 0 matches port 1. A null entry, an
    // empty name or a set RecordGuard excludes the record.
    return dev && dev->Name[0] && dev->Connection == 0 &&
           (address == ANY_ADDRESS || dev->Address == address) &&
           dev->DeviceType == answer.SentFamily && dev->ComIndex + 1 == answer.PortNumber &&
           !dev->RecordGuard;
}

void NoteKind(ASCII_ANSWER& answer, BYTE kind, const char* family) {
    // SentKind takes the received kind, so an answer stored into several records is reported once,
    // not once for each.
    if (kind == answer.SentKind) return;
    answer.SentKind = kind;
    if (Debug.Level > 0) DebugPrintf("\n\rDifferent %s packet received! ", family);
}

// Fills one record; returns the answer's kind.
BYTE StoreAnswer(ASCII_ANSWER& answer, const Answer& a, SM_DEV& dev) {
    if (answer.SentFamily == DEVTYPE_KELTA) {
        const BYTE kind = KeltaKind(a);
        NoteKind(answer, kind, "KELTA");
        StoreKelta(a, kind, dev);
        return kind;
    }
    // For the binary families nothing is stored here; their record has only been stamped by the
    // caller.
    if (!IsKavorFamily(answer.SentFamily)) return KIND_UNKNOWN;
    const BYTE kind = KavorKind(a);
    NoteKind(answer, kind, "KAVOR");
    StoreKavor(a, kind, dev);
    return kind;
}

} // namespace

int ParseAsciiAnswer(ASCII_ANSWER& answer, std::span<SM_DEV* const> records,
                     std::span<DECODER_STATE> states, const DECODE_CONTEXT& context) {
    const Answer a(answer.Bytes, answer.Length);
    const BYTE family = answer.SentFamily;
    const int address = AnsweringAddress(a, family);
    // A family without an answer to parse counts as parsed, so the caller sees no error.
    if (address < 0) return ASCII_PARSED;
    // Both refusals come before the loop, so a refused answer changes no record, not even its
    // answer time. For KELTA the checksum mark is ignored.
    if (IsKavorFamily(family) && answer.NakSeen) return ASCII_NAK;
    if (family != DEVTYPE_KELTA && answer.BadChecksum) return ASCII_BAD_CHECK;
    char timeText[sizeof SM_DEV::AnswerTimeText];
    FormatAnswerTime(context.Now, timeText, sizeof timeText);
    // The shorter span sets the limit, because index i is used in both.
    const std::size_t count = std::min(records.size(), states.size());
    bool taken = false;
    for (std::size_t i = 0; i < count; ++i) {
        SM_DEV* dev = records[i];
        if (!AnswerBelongsTo(dev, answer, address)) continue;
        taken = true;
        // Stamped before the kind is known: even an answer of unknown kind shows that the device
        // is there.
        dev->AnswerTime = context.Now;
        CopyText(dev->AnswerTimeText, timeText);
        dev->CommStatus = COMM_OK;
        const BYTE kind = StoreAnswer(answer, a, *dev);
        if (kind == KELTA_QMD || kind == KAVOR_GI || kind == KAVOR_GN) ++answer.SkipRaises;
        // Bit i stands for the record at index i, so a record that takes a GI answer must have an
        // index below 32.
        if (kind == KAVOR_GI) answer.GiRecords |= DWORD{1} << i;
        // STS and DBX records keep their raw status bytes without derived flags; their event
        // conditions work on bytes 416-427 directly.
        if (family == DEVTYPE_KELTA || family == DEVTYPE_KAVOR)
            UpdateAsciiStatus(*dev, states[i], context);
    }
    // An ASCII answer that no record takes is no answer of the polled device. The binary
    // families are judged by the frame assembler, which knows each frame variant's address.
    bool binary = family == DEVTYPE_MORVA || family == DEVTYPE_MORVA_LONG;
    return taken || binary ? ASCII_PARSED : ASCII_BAD_CHECK;
}

void UpdateAsciiStatus(SM_DEV& dev, DECODER_STATE& state, const DECODE_CONTEXT& context) {
    // The two waits have separate timers, so a pending alarm does not hold back a status change.
    DebounceFlags(dev, state, context);
    DebounceAlarms(dev, state, context);
}

BYTE KavorChecksumMode(const SM_DEV& dev) {
    // The digit is one that StoreKavorGi copied: "1" gives 1. A byte still 0 gives 208, so the
    // result is a digit only once the model code is filled.
    return static_cast<BYTE>(DevBytes(dev)[R_CHECK_MODE_DIGIT] - '0');
}
