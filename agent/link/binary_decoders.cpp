/*
 * Turns a checked status frame of the binary family into the fields of a device record. Both entry
 * points run the same template, Decode, which differs only in the frame length and in the routine
 * for the measurements. Identity comes first because later steps use the nominal power and phase
 * count it stores, then the common values, then the measurements, and the status part comes last.
 * Measurements go into the record with each frame, while status, state and alarm bytes wait in
 * DECODER_STATE until they have held long enough. Many record fields are reached by byte offset,
 * so the R_ constants must match the layout of SM_DEV.
 */
#include "agent/link/binary_decoders.h"

#include "common/block/status_word.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Frame bytes (byte 0 is the first header byte).
constexpr int F_ADDRESS = 0;
constexpr int F_NOMINAL_CODE = 2;
constexpr int F_FIRMWARE = 4;
constexpr int F_RUNTIME = 6;
constexpr int F_CHARGE = 8;
constexpr int F_VALUE_9 = 9;
constexpr int F_VALUE_11 = 11;
constexpr int F_CLOCK = 12; // seconds, minutes, hours, day, month, year
constexpr int F_VALUE_18 = 18;
constexpr int F_STATE = 19; // 12 state bytes
constexpr int F_STATUS = 31;
// The state, status and alarm bytes lie next to each other, 12 + 1 + 3 = 16 bytes from 19 to 34.
// The debounce relies on this to compare and keep them as one block.
constexpr int F_ALARMS = 32;           // 3 alarm bytes
constexpr int F_STATUS_PART = F_STATE; // state, status and alarm bytes: 19-34
constexpr int STATUS_PART_SIZE = 16;
constexpr int F_VIN = 35;
constexpr int F_IIN = 38;
constexpr int F_FIN = 41;
constexpr int F_VBAT = 43;
constexpr int F_VBAT_2 = 44;
constexpr int F_IBAT = 45;
constexpr int F_SIGN_FLAGS = 47;
constexpr int F_TEMPERATURE = 48; // 3 temperatures
// In the short frame this is either a 16-bit value or one byte to be doubled, depending on the
// framing. The long frame takes bytes 52, 54 and 56 as load values instead, so the two sets
// interleave.
constexpr int F_VBYPASS = 51;     // every second byte
constexpr int F_LOAD_B0 = 52;     // every second byte
constexpr int F_FBYPASS = 57;
constexpr int F_VOUT = 59;
constexpr int F_LOAD = 62;
constexpr int F_IOUTPK = 65;
constexpr int F_FOUT = 68;
constexpr int F_OUTPUT_BASE = 73; // divisor of the output currents
constexpr int F_BATTERY_AH = 74;
constexpr int F_FLAGS_76 = 76; // 76-81
constexpr int F_FLAGS_79 = 79;
constexpr int F_SIGNED_83 = 83; // 83, 85, 87
constexpr int F_VALUE_89 = 89;
constexpr int F_DATE_YEAR = 91; // 4 characters
constexpr int F_VALUE_95 = 95;
constexpr int F_DATE_MONTH = 96; // 2 characters
constexpr int F_VALUE_98 = 98;
constexpr int F_DATE_DAY = 99; // 2 characters
constexpr int F_FLAGS_100 = 100;
constexpr int F_VIN_B0 = 117; // 16-bit values, every second byte
constexpr int F_IIN_B0 = 123;
constexpr int F_VBYPASS_B0 = 129;
constexpr int F_VOUT_B0 = 135;
constexpr int F_IOUT_B0 = 141;
constexpr BYTE FRAMED_F0 = 0xF0;

// Record offsets of the family's raw runs.
constexpr int R_POWER_TEXT_SINGLE = 218;
constexpr int R_POWER_TEXT_THREE = 232;
constexpr int POWER_TEXT_SIZE = 14;
constexpr int R_VALUE_248 = 248;
constexpr int R_SIGN_FLAGS = 298;
constexpr int R_VALUE_300 = 300;
constexpr int R_CLOCK = 302;
constexpr int R_CLOCK_TEXT = 308;
constexpr int CLOCK_TEXT_SIZE = 20;
constexpr int R_VALUE_328 = 328;
constexpr int R_TEMPERATURE_2 = 332;
constexpr int R_TEMPERATURE_3 = 334;
constexpr int R_BATTERY_AH = 336;
constexpr int R_FLAGS_338 = 338;  // six 16-bit values
constexpr int R_SIGNED_350 = 350; // three 16-bit values
constexpr int R_VALUE_356 = 356;
constexpr int R_DATE_BYTES = 358; // eight bytes
constexpr int R_DATE_TEXT = 366;
constexpr int DATE_TEXT_SIZE = 20;
constexpr int R_VALUE_386 = 386;
constexpr int R_VALUE_388 = 388;
constexpr int R_RAW_STATUS = 398;
constexpr int R_RAW_ALARMS = 400;
// From here to R_ANY_STATE the fields follow each other without a gap: 404 + 12 = 416, 416 + 12 =
// 428, 428 + 42 = 470, 470 + 8 = 478. Enlarging one of them overwrites the next.
constexpr int R_ALARM_TEXT = 404;
constexpr int ALARM_TEXT_SIZE = 12;
constexpr int R_STATE_BYTES = 416;
constexpr int STATE_BYTE_COUNT = 12;
constexpr int R_STATE_TEXT = 428;
constexpr int STATE_TEXT_SIZE = 42;
constexpr int R_STATUS_FLAGS = 470;
constexpr int R_ANY_ALARM = 478;
constexpr int R_ANY_STATE = 479;
constexpr int R_FIRMWARE_TEXT = 524;
constexpr int R_MODEL_DIGIT = 664;

// The frame sends the low byte first: bytes 34h 12h give 1234h. The caller must make sure that i +
// 1 is still inside the frame.
WORD W16(const BYTE* b, int i) {
    return static_cast<WORD>(b[i] | b[i + 1] << 8);
}
WORD Low16(DWORD value) {
    return static_cast<WORD>(value);
}
// A value in tenths, in whole units; a value the device does not give stays absent.
WORD Tenths(WORD raw) {
    return raw == VALUE_NOT_AVAILABLE ? raw : static_cast<WORD>(raw / 10);
}

void SetRawText(SM_DEV& dev, int offset, std::size_t size, const char* text) {
    CopyText(reinterpret_cast<char*>(DevBytes(dev) + offset), size, text);
}

bool ThreePhase(WORD code) {
    return code >= MORVA_THREE_PHASE_CODE;
}

// Only the last decimal digit of the code counts, after the three-phase offset is taken off. An
// offset of 13 has digit 3 and gives 0; an offset of 14 has digit 4 and gives 1 or 2, depending on
// bit 0 of byte 100.
BYTE FrameVariant(WORD code, const BYTE* b) {
    const unsigned digit = (ThreePhase(code) ? code - MORVA_THREE_PHASE_CODE : code) % 10u;
    if (digit < 4) return 0;
    return Bit(b[F_FLAGS_100], 0) ? 2 : 1;
}

// Bit 3 of byte 76 is tested first and wins over bit 5 of byte 100. For 15 kVA the results are 13
// (13.5 cut), 15 and 12 in the order of the returns. The unsigned factors keep the product in 32
// bits for every WORD.
WORD NominalKW(WORD kva, const BYTE* b) {
    if (Bit(b[F_FLAGS_76], 3)) return static_cast<WORD>(kva * 9000u / 10000u);
    if (Bit(b[F_FLAGS_100], 5)) return kva;
    return static_cast<WORD>(kva * 8000u / 10000u);
}

// Uses the same two bits as NominalKW but ranks them differently: bit 3 of byte 76 changes the
// name only together with bit 5 of byte 100, and alone it still gives QXN.
const char* ModelText(const BYTE* b) {
    const bool long76 = Bit(b[F_FLAGS_76], 3), long100 = Bit(b[F_FLAGS_100], 5);
    if (long76 && long100) return "QXV";
    if (long100) return "QXL";
    return "QXN";
}

// Writes the number as two digits, a point and two digits: 305 becomes "03.05". Only the last four
// decimal digits are shown, so 12345 reads "23.45", while FirmwareCode keeps the whole value.
void DecodeFirmware(const BYTE* b, SM_DEV& dev) {
    const WORD number = W16(b, F_FIRMWARE);
    dev.FirmwareCode = number;
    BYTE* text = DevBytes(dev) + R_FIRMWARE_TEXT;
    text[0] = static_cast<BYTE>('0' + number / 1000 % 10);
    text[1] = static_cast<BYTE>('0' + number / 100 % 10);
    text[2] = '.';
    text[3] = static_cast<BYTE>('0' + number / 10 % 10);
    text[4] = static_cast<BYTE>('0' + number % 10);
    text[5] = 0;
}

// Must run before the measurements and the debounce: NominalCode decides between one and three
// phases there, and NompowerKVA scales the currents and selects the masked state bits.
void DecodeIdentity(const BYTE* b, SM_DEV& dev) {
    const WORD code = W16(b, F_NOMINAL_CODE);
    const bool three = ThreePhase(code);
    dev.NominalCode = code;
    dev.FrameVariant = FrameVariant(code, b);
    dev.NompowerKVA = MorvaNominalPower(code);
    char power[POWER_TEXT_SIZE];
    std::snprintf(power, sizeof power, "%u kVA", unsigned{dev.NompowerKVA});
    // Exactly one of the two power texts is filled and the other is emptied, so a record never
    // shows a text left over from a device of the other phase count.
    SetRawText(dev, R_POWER_TEXT_SINGLE, POWER_TEXT_SIZE, three ? "" : power);
    SetRawText(dev, R_POWER_TEXT_THREE, POWER_TEXT_SIZE, three ? power : "");
    dev.NompowerKW = NominalKW(dev.NompowerKVA, b);
    CopyText(dev.ModelText, ModelText(b));
    dev.IOConf = three ? '4' : '3';
    dev.UPSType = '3';
    DevBytes(dev)[R_MODEL_DIGIT] = '2';
    DecodeFirmware(b, dev);
}

void DecodeClockAndDate(const BYTE* b, SM_DEV& dev) {
    BYTE* raw = DevBytes(dev);
    std::memcpy(raw + R_CLOCK, b + F_CLOCK, 6);
    const BYTE* c = b + F_CLOCK;
    // A byte can print as three digits, so six of them with five separators need up to 23
    // characters and a terminator. The buffer holds that, and a valid clock such as "05.11.23
    // 14:07:09" takes 17 and fits the field whole.
    char text[32]; // cut to the field below
    std::snprintf(text, sizeof text, "%02u.%02u.%02u %02u:%02u:%02u", c[3], c[4], c[5], c[2], c[1],
                  c[0]);
    SetRawText(dev, R_CLOCK_TEXT, CLOCK_TEXT_SIZE, text);
    // Gathers the scattered date characters in the order year, month, day. The text below shows
    // the same characters as day, month, year.
    const int dateBytes[8] = {F_DATE_YEAR,  F_DATE_YEAR + 1,  F_DATE_YEAR + 2, F_DATE_YEAR + 3,
                              F_DATE_MONTH, F_DATE_MONTH + 1, F_DATE_DAY,      F_DATE_DAY + 1};
    for (int i = 0; i < 8; ++i) raw[R_DATE_BYTES + i] = b[dateBytes[i]];
    char date[DATE_TEXT_SIZE];
    std::snprintf(date, sizeof date, "%c%c.%c%c.%c%c%c%c", b[F_DATE_DAY], b[F_DATE_DAY + 1],
                  b[F_DATE_MONTH], b[F_DATE_MONTH + 1], b[F_DATE_YEAR], b[F_DATE_YEAR + 1],
                  b[F_DATE_YEAR + 2], b[F_DATE_YEAR + 3]);
    SetRawText(dev, R_DATE_TEXT, DATE_TEXT_SIZE, date);
}

// The values both frames carry at the same place.
void DecodeCommonValues(const BYTE* b, SM_DEV& dev) {
    SetDevWord(dev, R_VALUE_248, W16(b, F_VALUE_9));
    SetDevWord(dev, R_VALUE_300, b[F_VALUE_11]);
    DecodeClockAndDate(b, dev);
    SetDevWord(dev, R_VALUE_328, b[F_VALUE_18]);
    dev.Temperature = b[F_TEMPERATURE];
    SetDevWord(dev, R_TEMPERATURE_2, b[F_TEMPERATURE + 1]);
    SetDevWord(dev, R_TEMPERATURE_3, b[F_TEMPERATURE + 2]);
    SetDevWord(dev, R_BATTERY_AH, W16(b, F_BATTERY_AH));
    // Each flag byte is widened to a 16-bit value, hence the step of 2 in the record against 1 in
    // the frame.
    for (int i = 0; i < 6; ++i) SetDevWord(dev, R_FLAGS_338 + 2 * i, b[F_FLAGS_76 + i]);
    for (int i = 0; i < 3; ++i) SetDevWord(dev, R_SIGNED_350 + 2 * i, W16(b, F_SIGNED_83 + 2 * i));
    SetDevWord(dev, R_VALUE_356, W16(b, F_VALUE_89));
    SetDevWord(dev, R_VALUE_386, b[F_VALUE_95]);
    SetDevWord(dev, R_VALUE_388, b[F_VALUE_98]);
    dev.Fout = W16(b, F_FOUT);
    // StateMessage reads Runtime from the record for the on-battery text, so it has to be stored
    // before the status is debounced.
    dev.Runtime = W16(b, F_RUNTIME);
    dev.Charge = b[F_CHARGE];
    dev.Ibat = W16(b, F_IBAT);
    SetDevWord(dev, R_SIGN_FLAGS, b[F_SIGN_FLAGS]);
    dev.Fin = W16(b, F_FIN);
    dev.Fbypass = W16(b, F_FBYPASS);
}

// Apparent power in VA and the divisor of the output currents.
struct OUTPUT_SCALE {
    DWORD VA;
    DWORD U;
};
// A base below 60 is taken as a value that lost its 256: 44 stands for 300, while 230 stays 230.
// The divisor therefore lies between 60 and 315 and is never zero. NompowerKVA must already be
// set.
OUTPUT_SCALE OutputScale(const BYTE* b, const SM_DEV& dev) {
    const BYTE base = b[F_OUTPUT_BASE];
    return {DWORD{dev.NompowerKVA} * 1000u, base >= 60 ? base : base + 256u};
}

// The whole-number division comes first and drops its fraction: 10000 VA with divisor 230 gives
// 43, and a frame byte of 25 then gives 43 * 25 / 10 = 107. Single-phase devices get zeros for the
// other two outputs, which clears old values.
void DecodePeakCurrents(const BYTE* b, SM_DEV& dev, OUTPUT_SCALE s) {
    const bool three = ThreePhase(dev.NominalCode);
    dev.Ioutpk1 = Low16(s.VA / s.U * b[F_IOUTPK] / 10);
    dev.Ioutpk2 = three ? Low16(s.VA / s.U * b[F_IOUTPK + 1] / 10) : 0;
    dev.Ioutpk3 = three ? Low16(s.VA / s.U * b[F_IOUTPK + 2] / 10) : 0;
}

// Without the 16-bit form, bytes 43 and 44 are two separate readings and twice the lower one
// counts: 110 and 108 give 216.
WORD BatteryVoltage(const BYTE* b, bool wholeValue) {
    if (wholeValue) return W16(b, F_VBAT);
    return static_cast<WORD>(2 * std::min(b[F_VBAT], b[F_VBAT_2]));
}

// Most values here are bytes that need scaling. An input voltage byte of 100 gives 230, and at
// 10000 VA an input current byte of 100 gives 10000 / 690 = 14, then 14 * 100 / 10 = 140.
void DecodeShortMeasurements(const BYTE* b, SM_DEV& dev) {
    const OUTPUT_SCALE s = OutputScale(b, dev);
    WORD* vin[3] = {&dev.Vin1, &dev.Vin2, &dev.Vin3};
    WORD* iin[3] = {&dev.Iin1, &dev.Iin2, &dev.Iin3};
    WORD* vout[3] = {&dev.Vout1, &dev.Vout2, &dev.Vout3};
    WORD* load[3] = {&dev.Load1, &dev.Load2, &dev.Load3};
    WORD* vbypass[3] = {&dev.Vbypass1, &dev.Vbypass2, &dev.Vbypass3};
    // The first header byte also selects the format: F0 framing carries bypass voltages as single
    // bytes to be doubled, other framing as 16-bit values. It affects the battery voltage in the
    // same way, unless bit 7 of byte 100 announces the 16-bit form.
    const bool doubled = Bit(b[F_FLAGS_79], 7), framedF0 = b[F_ADDRESS] == FRAMED_F0;
    for (int k = 0; k < 3; ++k) {
        *vin[k] = static_cast<WORD>(b[F_VIN + k] * 230 / 100);
        *iin[k] = Low16(s.VA / 690 * b[F_IIN + k] / 10);
        *vout[k] = static_cast<WORD>(doubled ? b[F_VOUT + k] * 2 : b[F_VOUT + k]);
        *load[k] = b[F_LOAD + k];
        const int v = F_VBYPASS + 2 * k;
        *vbypass[k] = framedF0 ? static_cast<WORD>(b[v] * 2) : W16(b, v);
    }
    // Output current is worked out from the load byte. With 10000 VA, divisor 230 and load 50, a
    // single-phase device gets 43 * 50 / 10 = 215, and a three-phase one, with the power shared by
    // three outputs, 43 * 50 / 30 = 71.
    if (ThreePhase(dev.NominalCode)) {
        dev.Iout1 = Low16(s.VA / s.U * b[F_LOAD] / 30);
        dev.Iout2 = Low16(s.VA / s.U * b[F_LOAD + 1] / 30);
        dev.Iout3 = Low16(s.VA / s.U * b[F_LOAD + 2] / 10 / 3);
    } else {
        dev.Iout1 = Low16(s.VA / s.U * b[F_LOAD] / 10);
        dev.Iout2 = dev.Iout3 = 0;
    }
    DecodePeakCurrents(b, dev, s);
    dev.Vbat = BatteryVoltage(b, !framedF0 || Bit(b[F_FLAGS_100], 7));
}

// Voltages arrive as 16-bit tenths and are cut to whole units, while currents are stored as they
// come. The load appears twice in the frame and the higher byte is kept. Only the peak currents
// still need the output scale.
void DecodeLongMeasurements(const BYTE* b, SM_DEV& dev) {
    WORD* vin[3] = {&dev.Vin1, &dev.Vin2, &dev.Vin3};
    WORD* iin[3] = {&dev.Iin1, &dev.Iin2, &dev.Iin3};
    WORD* vout[3] = {&dev.Vout1, &dev.Vout2, &dev.Vout3};
    WORD* iout[3] = {&dev.Iout1, &dev.Iout2, &dev.Iout3};
    WORD* load[3] = {&dev.Load1, &dev.Load2, &dev.Load3};
    WORD* vbypass[3] = {&dev.Vbypass1, &dev.Vbypass2, &dev.Vbypass3};
    for (int k = 0; k < 3; ++k) {
        *vin[k] = Tenths(W16(b, F_VIN_B0 + 2 * k));
        *iin[k] = W16(b, F_IIN_B0 + 2 * k);
        *vout[k] = Tenths(W16(b, F_VOUT_B0 + 2 * k));
        *iout[k] = W16(b, F_IOUT_B0 + 2 * k);
        *load[k] = std::max(b[F_LOAD_B0 + 2 * k], b[F_LOAD + k]);
        *vbypass[k] = Tenths(W16(b, F_VBYPASS_B0 + 2 * k));
    }
    DecodePeakCurrents(b, dev, OutputScale(b, dev));
    dev.Vbat = BatteryVoltage(b, Bit(b[F_FLAGS_100], 7));
}

// Compares the frame with what the record already shows. The bytes must have been masked before,
// in the same way as when they were stored, or a masked bit would count as a change in every
// frame.
bool StatusPartSettled(const BYTE* b, const SM_DEV& dev) {
    const BYTE* raw = DevBytes(dev);
    return DevWord(dev, R_RAW_STATUS) == b[F_STATUS] &&
           std::memcmp(raw + R_RAW_ALARMS, b + F_ALARMS, 3) == 0 &&
           std::memcmp(raw + R_STATE_BYTES, b + F_STATE, STATE_BYTE_COUNT) == 0;
}

// Keeps the raw bytes as well as the texts and flags made from them. The raw copy is what
// StatusPartSettled compares, so once it is written an unchanged frame counts as settled.
void StoreStatusPart(const BYTE* b, SM_DEV& dev) {
    BYTE* raw = DevBytes(dev);
    const BYTE s = b[F_STATUS];
    const BYTE* a = b + F_ALARMS;
    const BYTE* st = b + F_STATE;
    SetDevWord(dev, R_RAW_STATUS, s);
    std::memcpy(raw + R_RAW_ALARMS, a, 3);
    char text[STATE_TEXT_SIZE];
    // The text is 11 characters plus the terminator and fills the 12 bytes exactly; the state text
    // below needs 41 of its 42. Adding a character means enlarging the field.
    std::snprintf(text, ALARM_TEXT_SIZE, "a=%02X%02X-%02X%02X", s, a[0], a[1], a[2]);
    SetRawText(dev, R_ALARM_TEXT, ALARM_TEXT_SIZE, text);
    std::memcpy(raw + R_STATE_BYTES, st, STATE_BYTE_COUNT);
    std::snprintf(text, sizeof text,
                  "s=%02X%02X c=%02X%02X b=%02X%02X r=%02X%02X-%02X i=%02X%02X-%02X", st[0], st[1],
                  st[2], st[3], st[4], st[5], st[6], st[7], st[8], st[9], st[10], st[11]);
    SetRawText(dev, R_STATE_TEXT, STATE_TEXT_SIZE, text);
    for (int i = 0; i < 8; ++i) raw[R_STATUS_FLAGS + i] = Bit(s, i);
    raw[R_ANY_ALARM] = s || a[0] || a[1] || a[2];
    // Bit 1 of the second state byte does not count: 02h there with all others zero leaves the
    // flag at 0, while 06h sets it.
    raw[R_ANY_STATE] = st[0] || (st[1] & ~0x02) ||
                       std::any_of(st + 2, st + STATE_BYTE_COUNT, [](BYTE x) { return x != 0; });
}

// Later tests replace earlier ones, so the priority rises downwards: overload, bypass, low
// battery. Status bit 3 without bit 4 outranks them all and gives the on-battery message with the
// runtime. With bits 7 and 1 set the text is bypass.
void StateMessage(const BYTE* b, const SM_DEV& dev, char* message, std::size_t size) {
    const BYTE s = b[F_STATUS], alarm1 = b[F_ALARMS], alarm2 = b[F_ALARMS + 1];
    int entry = STATE_TEXT_NORMAL;
    if (Bit(s, 7)) entry = STATE_TEXT_OVERLOAD;
    if (Bit(s, 1) || Bit(alarm1, 0) || (alarm2 & 0x70)) entry = STATE_TEXT_BYPASS;
    if (Bit(s, 4)) entry = Bit(s, 3) ? STATE_TEXT_LOW_BATTERY : STATE_TEXT_LOW_BATTERY_ON_LINE;
    if (Bit(s, 3) && !Bit(s, 4)) {
        OnBatteryMessage(dev.Runtime, message, size);
        return;
    }
    std::snprintf(message, size, "%s", StatusTextEntry(entry));
}

// Takes the frame's status part once it has held for more than DelayOfAlarm seconds.
void DebounceStatus(BYTE* b, SM_DEV& dev, DECODER_STATE& state, const DECODE_CONTEXT& context) {
    // Above 80 kVA two state bits are ignored. They are cleared before any comparison, so a change
    // in them alone neither starts the delay nor reaches the record.
    if (dev.NompowerKVA > 80) {
        b[F_STATE + 1] &= static_cast<BYTE>(~0x08);
        b[F_STATE + 5] &= static_cast<BYTE>(~0x04);
    }
    // A return to the accepted status cancels the wait, so a change shorter than the delay leaves
    // no trace. PendingSince 0 means that nothing is waiting.
    if (StatusPartSettled(b, dev)) {
        state.PendingSince = 0;
        return;
    }
    const BYTE* part = b + F_STATUS_PART;
    // Only an identical part continues the wait. With a delay of 5, a change seen at 100 and
    // unchanged at 103 is still held back, and is taken at 106; a different byte at 103 would
    // start again from there.
    if (state.PendingSince && std::memcmp(part, state.PendingStatus, STATUS_PART_SIZE) == 0) {
        if (!DelayPassed(state.PendingSince, context.Now, context.DelayOfAlarm)) return;
        // The raw bytes go in first, and PendingSince is cleared last, so the next equal frame
        // takes the settled branch and the change is accepted once.
        StoreStatusPart(b, dev);
        char message[STATE_MESSAGE_SIZE];
        StateMessage(b, dev, message, sizeof message);
        AcceptStatus(dev, state, b[F_STATUS], message);
        UpdateStatusWord(dev, state.SensorAlarm, context.Now);
        state.PendingSince = 0;
        return;
    }
    state.PendingSince = context.Now;
    std::memcpy(state.PendingStatus, part, STATUS_PART_SIZE);
}

// The length is checked before anything is read, and Length must exceed the highest offset the
// chosen routine uses: 100 for the short frame, 146 for the long one.
template <int Length, void (*Measurements)(const BYTE*, SM_DEV&)>
bool Decode(const BYTE* frame, int length, SM_DEV& dev, DECODER_STATE& state,
            const DECODE_CONTEXT& context) {
    if (!frame || length != Length) return false;
    // Works on a copy because the debounce clears bits in it; the caller's frame stays as
    // received.
    BYTE b[Length];
    std::memcpy(b, frame, Length);
    DecodeIdentity(b, dev);
    DecodeCommonValues(b, dev);
    Measurements(b, dev);
    DebounceStatus(b, dev, state, context);
    return true;
}

} // namespace

bool DecodeMorvaAnswer(const BYTE* frame, int length, SM_DEV& dev, DECODER_STATE& state,
                       const DECODE_CONTEXT& context) {
    return Decode<MORVA_FRAME_LENGTH, DecodeShortMeasurements>(frame, length, dev, state, context);
}

bool DecodeMorvaAnswerB0(const BYTE* frame, int length, SM_DEV& dev, DECODER_STATE& state,
                         const DECODE_CONTEXT& context) {
    return Decode<MORVA_B0_FRAME_LENGTH, DecodeLongMeasurements>(frame, length, dev, state,
                                                                 context);
}
