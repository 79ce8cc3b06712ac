/*
 * Condenses the raw status bytes of a device record into StatusWord and keeps charge, battery time
 * and the on-battery period beside it. UpdateStatusWord saves the old word, lets ComputeStatusWord
 * choose a bit mapping by DeviceType or take the lost-link path, and calls the hook only if the
 * word differs. The battery period is derived from the new word, so it has to be updated after it.
 */
#include "common/block/status_word.h"

#include "common/config/device_type.h"

namespace {

const BYTE* DevBytes(const SM_DEV& dev) {
    return reinterpret_cast<const BYTE*>(&dev);
}

bool Bit(BYTE value, int bit) {
    return value >> bit & 1;
}

// Raw status bytes the summary reads (record offsets).
constexpr int RAW_STATUS = 398;
constexpr int RAW_ALARM_1 = 400;
constexpr int RAW_ALARM_2 = 401;
constexpr int RAW_ALARM_3 = 402;
constexpr int STATE_BYTE_416 = 416;
constexpr int STATE_BYTE_417 = 417;
constexpr int STATE_BYTE_418 = 418;
constexpr int STATE_BYTE_419 = 419;
constexpr int STATE_BYTE_420 = 420;

WORD BinaryStatusWord(SM_DEV& dev) {
    // Filled only while zero, so a later change of NominalCode does not refresh it.
    if (dev.NompowerKVA == 0) dev.NompowerKVA = MorvaNominalPower(dev.NominalCode);
    const BYTE* b = DevBytes(dev);
    const BYTE s = b[RAW_STATUS], a1 = b[RAW_ALARM_1], a2 = b[RAW_ALARM_2];
    const BYTE x = b[RAW_ALARM_3], r = b[STATE_BYTE_419];
    // 0x70 here and 0x8F in the fault test together cover all of a2: each of its bits counts
    // either as bypass or as fault.
    const bool bypassAlarm = Bit(s, 1) || Bit(a1, 0) || (a2 & 0x70);
    WORD w = 0;
    if (Bit(s, 7)) w |= ST_OVERLOAD;
    if (bypassAlarm && !Bit(x, 3)) w |= ST_ON_BYPASS;
    if (Bit(s, 3)) w |= ST_ON_BATTERY;
    if (Bit(s, 4) && Bit(s, 3)) w |= ST_LOW_BATTERY;
    if (Bit(r, 1) || Bit(x, 2) || Bit(x, 3)) w |= ST_OUTPUT_OFF;
    if (Bit(r, 1) || Bit(x, 2)) w |= ST_CHARGER_FAIL;
    if (Bit(s, 6)) w |= ST_BATTERY_BAD;
    if (Bit(s, 2)) w |= ST_BYPASS_BAD;
    if (Bit(x, 0)) w |= ST_TEMPERATURE;
    if (Bit(x, 3) || Bit(x, 4) || Bit(x, 7)) w |= ST_SHUTDOWN_IMMINENT;
    // a1 > 3 means that one of bits 2 to 7 is set; bit 0 already counts as bypass.
    if (a1 > 3 || (a2 & 0x8F) || Bit(x, 6)) w |= ST_FAULT;
    // With bits 1 of r and 2 of x clear, r = 4 gives ST_OUTPUT_BAD, while r = 6 has bit 1 set and
    // gives output off and charger fail instead.
    if (!Bit(r, 1) && !Bit(x, 2) && r > 3) w |= ST_OUTPUT_BAD;
    return w;
}

WORD AsciiStatusWord(const SM_DEV& dev) {
    const BYTE* b = DevBytes(dev);
    const BYTE s416 = b[STATE_BYTE_416], s417 = b[STATE_BYTE_417], s418 = b[STATE_BYTE_418];
    const BYTE s419 = b[STATE_BYTE_419], s420 = b[STATE_BYTE_420];
    // The SB_ bits have the same values as the low seven ST_ bits. Bit 7 is masked off because it
    // would read as ST_OUTPUT_BAD.
    WORD w = dev.StatusBits & 0x7F;
    if (Bit(s418, 0)) w |= ST_BATTERY_BAD;
    if (Bit(s418, 3)) w |= ST_BYPASS_BAD;
    if (Bit(s419, 1)) w |= ST_TEST;
    if (Bit(s417, 2) && Bit(s417, 3)) w |= ST_BYPASS_FEED;
    if (Bit(s419, 2)) w |= ST_SHUTDOWN_IMMINENT;
    if (Bit(s420, 3)) w |= ST_FAULT;
    if (Bit(s420, 1)) w |= ST_TEMPERATURE;
    // Inverted: the clear bit means off.
    if (!Bit(s416, 3)) w |= ST_OUTPUT_OFF;
    return w;
}

// The UPS families' summary with their battery time and charge.
void UpsStatusWord(SM_DEV& dev, WORD w, bool sensorAlarm) {
    UPS_SHUT_STATUS& shut = dev.UPSShutStatus;
    // Assigned, not merged, so ST_COMM_LOST disappears once the link is back.
    shut.StatusWord = static_cast<WORD>(w | (sensorAlarm ? ST_SENSOR_ALARM : 0));
    shut.Batcap = dev.Charge > CHARGE_MAX ? VALUE_NOT_AVAILABLE : dev.Charge;
    shut.Battime = dev.Runtime;
}

void UpdateBatteryPeriod(UPS_SHUT_STATUS& shut, DWORD now) {
    if (!(shut.StatusWord & ST_ON_BATTERY)) {
        shut.SecondsOnBattery = 0;
        shut.BatteryStartTime = 0;
        return;
    }
    // A zero start time marks that no period runs, so BatteryCount rises once per period and not
    // at every update.
    if (shut.BatteryStartTime == 0) {
        shut.BatteryStartTime = now;
        ++shut.BatteryCount;
    }
    // A 16-bit count of seconds: it wraps after some 18 hours.
    shut.SecondsOnBattery =
        static_cast<WORD>(static_cast<WORD>(now) - static_cast<WORD>(shut.BatteryStartTime));
}

void ComputeStatusWord(SM_DEV& dev, bool sensorAlarm, DWORD now) {
    UPS_SHUT_STATUS& shut = dev.UPSShutStatus;
    dev.CurrentStateText[sizeof dev.CurrentStateText - 1] = 0;
    if (dev.CommStatus > COMM_NO_DATA_LIMIT) {
        // The last known bits stay beside ST_COMM_LOST. The early return keeps an old
        // ST_ON_BATTERY from starting a new period.
        shut.StatusWord |= ST_COMM_LOST;
        shut.SecondsOnBattery = 0;
        shut.BatteryStartTime = 0;
        shut.Batcap = BATCAP_COMM_LOST;
        shut.Battime = VALUE_NOT_AVAILABLE;
        return;
    }
    switch (dev.DeviceType) {
    case DEVTYPE_MORVA:
    case DEVTYPE_MORVA_LONG:
        UpsStatusWord(dev, BinaryStatusWord(dev), sensorAlarm);
        break;
    case DEVTYPE_KELTA:
    case DEVTYPE_KAVOR:
    case DEVTYPE_CBX:
        UpsStatusWord(dev, AsciiStatusWord(dev), sensorAlarm);
        break;
    case DEVTYPE_STS:
    case DEVTYPE_DBX:
        shut.StatusWord = sensorAlarm ? ST_SENSOR_ALARM : 0;
        break;
    default:
        shut.StatusWord = 0;
    }
    UpdateBatteryPeriod(shut, now);
}

} // namespace

void (*StatusWordChanged)() = nullptr;

WORD MorvaNominalPower(WORD code) {
    // Code 3200 gives (3200 - 3000) / 10 = 20, and code 200 also gives 20.
    return static_cast<WORD>(code >= MORVA_THREE_PHASE_CODE ? (code - MORVA_THREE_PHASE_CODE) / 10
                                                            : code / 10);
}

void UpdateStatusWord(SM_DEV& dev, bool sensorAlarm, DWORD now) {
    const WORD before = dev.UPSShutStatus.StatusWord;
    ComputeStatusWord(dev, sensorAlarm, now);
    if (dev.UPSShutStatus.StatusWord != before && StatusWordChanged) StatusWordChanged();
}
