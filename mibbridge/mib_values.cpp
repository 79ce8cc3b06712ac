/*
 * Turns one device record into the MIB values that queries read, and raises traps when its alarms
 * change. UpdateMibValues runs the steps in order: identity, alarms, measurements for two device
 * types, then the test group. AlarmTrack carries the history of the status bits from one refresh
 * to the next, and LastUpdate limits refreshes to one per second. The functions that change the
 * values take no lock themselves; their callers hold MibLock, because queries read the same
 * values.
 */
#include "mibbridge/mib_values.h"

#include "common/config/device_type.h"
#include "mibbridge/trap_queue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifndef KESTREL_MIB_MANUFACTURER
#define KESTREL_MIB_MANUFACTURER "Corvane"
#endif

std::mutex MibLock;
UPS_MIB_VALUES MibValues{};
ALARM_TRACK AlarmTrack[STATUS_BITS]{};
bool AgentRunning = false;

namespace {

// The name can be set at build time; one too long for the field stops the build instead of being
// cut by CopyText.
static_assert(sizeof(KESTREL_MIB_MANUFACTURER) <= sizeof(UPS_MIB_VALUES::Manufacturer));

// Indexed by status bit: bit 0 stands for alarm 8, bit 2 for alarm 2, and bit 12 has 0 and is
// skipped. The other 15 are distinct and at most 24, so they fit the 16 alarm entries and the 24
// well-known slots.
constexpr int ALARM_OF_BIT[STATUS_BITS] = {8, 3, 2, 9, 18, 14, 5, 7, 1, 10, 13, 23, 0, 24, 19, 20};
constexpr int ON_BATTERY_BIT = 2;

constexpr int TRAP_ON_BATTERY = 2001;
constexpr int TRAP_ALARM_ENTRY_ADDED = 2003;
constexpr int TRAP_ALARM_ENTRY_REMOVED = 2004;

enum OUTPUT_SOURCE : std::int32_t {
    SOURCE_NONE = 2,
    SOURCE_NORMAL = 3,
    SOURCE_BYPASS = 4,
    SOURCE_BATTERY = 5
};
enum BATTERY_STATUS : std::int32_t { BATTERY_NORMAL = 2, BATTERY_LOW = 3 };

std::uint32_t LastUpdate = 0;

// A 16-bit record value; "no value" reads 0, never 65535.
std::int32_t Value(WORD word) {
    return word == VALUE_NOT_AVAILABLE ? 0 : word;
}
std::int32_t Tenths(WORD word) {
    return Value(word) * 10;
}

// Copies at most limit bytes of a record text up to its terminator.
template <std::size_t N> void CopyText(char (&field)[N], const char* text, std::size_t limit) {
    // strnlen stops at the limit, so a record text that fills its array without a terminator is
    // not read past its end; N - 1 keeps room for the terminator added here.
    std::size_t length = strnlen(text, limit < N - 1 ? limit : N - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

// Zeroing first supplies the 0 that ends the OID. The callers pass 11 components, which leaves one
// 0 in the array of 12.
void SetOid(MIB_OID_VALUE& oid, std::initializer_list<std::int32_t> ids) {
    std::memset(oid, 0, sizeof oid);
    int i = 0;
    for (std::int32_t id : ids) oid[i++] = id;
}

void SetAlarmOid(MIB_OID_VALUE& oid, int alarm) {
    SetOid(oid, {1, 3, 6, 1, 2, 1, 33, 1, 6, 3, alarm});
}

void SetNoTestsInitiated(MIB_OID_VALUE& oid) {
    SetOid(oid, {1, 3, 6, 1, 2, 1, 33, 1, 7, 7, 1});
}

void FillIdentity(const SM_DEV& device) {
    UPS_MIB_VALUES& v = MibValues;
    CopyText(v.Manufacturer, KESTREL_MIB_MANUFACTURER, sizeof v.Manufacturer);
    CopyText(v.Model, device.Name, sizeof device.Name);
    CopyText(v.Name, device.Name, sizeof device.Name);
    std::snprintf(v.AgentSoftwareVersion, sizeof v.AgentSoftwareVersion, "Mibbridge : V %s",
                  MIB_LIBRARY_VERSION);
}

// Steps 2-5: tracks each bit, raises the traps, lists the alarms. Answers the count.
void TrackAlarms(WORD status, std::uint32_t now, std::int32_t uptime) {
    UPS_MIB_VALUES& v = MibValues;
    int count = 0;
    for (int bit = 0; bit < STATUS_BITS; ++bit) {
        if (!ALARM_OF_BIT[bit]) continue;
        ALARM_TRACK& track = AlarmTrack[bit];
        if (status & (1u << bit)) {
            // Only the first refresh that sees the bit stamps it, so later ones keep the alarm's
            // original time.
            if (!track.Since) {
                track.Since = now;
                track.SinceTicks = uptime;
                track.TrapSent = 0;
            }
            ++count;
        } else {
            track = {};
        }
    }
    ALARM_TRACK& onBattery = AlarmTrack[ON_BATTERY_BIT];
    if (onBattery.Since && !onBattery.TrapSent) {
        RaiseTrap(TRAP_ON_BATTERY);
        onBattery.TrapSent = 1;
    }
    // AlarmsPresent still holds the previous count here, so it is overwritten only after both
    // tests. Going from 1 alarm to 3 raises one added trap; one alarm replacing another leaves the
    // count equal and raises neither.
    if (count > v.AlarmsPresent) RaiseTrap(TRAP_ALARM_ENTRY_ADDED);
    if (count < v.AlarmsPresent) RaiseTrap(TRAP_ALARM_ENTRY_REMOVED);
    v.AlarmsPresent = count;

    std::memset(v.Alarms, 0, sizeof v.Alarms);
    std::memset(v.WellKnownAlarms, 0, sizeof v.WellKnownAlarms);
    int entry = 0;
    // With bits 0 and 2 set, the entries are Id 1 with alarm 8 and Id 3 with alarm 2, and slots 7
    // and 1 of WellKnownAlarms become 1.
    for (int bit = 0; bit < STATUS_BITS; ++bit) {
        if (!ALARM_OF_BIT[bit] || !AlarmTrack[bit].Since) continue;
        MIB_ALARM_ENTRY& alarm = v.Alarms[entry++];
        alarm.Id = bit + 1;
        SetAlarmOid(alarm.Descr, ALARM_OF_BIT[bit]);
        alarm.Time = AlarmTrack[bit].SinceTicks;
        v.WellKnownAlarms[ALARM_OF_BIT[bit] - 1] = 1;
    }
}

void FillLines(const SM_DEV& d, WORD status) {
    UPS_MIB_VALUES& v = MibValues;
    const WORD vin[] = {d.Vin1, d.Vin2, d.Vin3}, iin[] = {d.Iin1, d.Iin2, d.Iin3};
    const WORD vout[] = {d.Vout1, d.Vout2, d.Vout3}, iout[] = {d.Iout1, d.Iout2, d.Iout3};
    const WORD load[] = {d.Load1, d.Load2, d.Load3};
    const WORD vbypass[] = {d.Vbypass1, d.Vbypass2, d.Vbypass3};
    for (int n = 0; n < MIB_LINES; ++n) {
        v.Input[n] = {n + 1, Value(d.Fin), Value(vin[n]), Tenths(iin[n]), 0};
        v.Output[n] = {n + 1, Value(vout[n]), Tenths(iout[n]), 0, Value(load[n])};
        // On bypass the output current also serves as the bypass current, so Output[n] must be
        // filled first.
        v.Bypass[n] = {n + 1, Value(vbypass[n]), (status & ST_ON_BYPASS) ? v.Output[n].Current : 0,
                       0};
    }
}

// Several status bits can be set together, so the order decides: off wins over battery, and
// battery over bypass.
std::int32_t OutputSource(WORD status) {
    if (status & ST_OUTPUT_OFF) return SOURCE_NONE;
    if (status & ST_ON_BATTERY) return SOURCE_BATTERY;
    if (status & ST_ON_BYPASS) return SOURCE_BYPASS;
    return SOURCE_NORMAL;
}

// Fixed nominal values: volts, tenths of hertz, low-battery minutes, audible status enabled,
// transfer points in volts.
void FillConfig() {
    UPS_MIB_VALUES& v = MibValues;
    v.ConfigInputVoltage = 230;
    v.ConfigInputFreq = 500;
    v.ConfigOutputVoltage = 230;
    v.ConfigOutputFreq = 500;
    v.ConfigOutputVA = 0;
    v.ConfigOutputPower = 0;
    v.ConfigLowBattTime = 1;
    v.ConfigAudibleStatus = 2;
    v.ConfigLowVoltageTransferPoint = 205;
    v.ConfigHighVoltageTransferPoint = 245;
}

// Step 6 for the two device types that have it.
void FillMeasurements(const SM_DEV& d) {
    UPS_MIB_VALUES& v = MibValues;
    const bool kavor = d.DeviceType == DEVTYPE_KAVOR;
    const WORD status = d.UPSShutStatus.StatusWord;
    if (kavor)
        CopyText(v.Model, d.ModelText, sizeof d.ModelText);
    else
        std::snprintf(v.Model, sizeof v.Model, "%d kVA", Value(d.NompowerKVA));
    std::snprintf(v.UPSSoftwareVersion, sizeof v.UPSSoftwareVersion, "%d", Value(d.FirmwareCode));

    v.BatteryStatus = (status & ST_LOW_BATTERY) ? BATTERY_LOW : BATTERY_NORMAL;
    v.SecondsOnBattery = Value(d.UPSShutStatus.SecondsOnBattery);
    v.EstimatedMinutesRemaining = Value(d.UPSShutStatus.Battime);
    v.EstimatedChargeRemaining = Value(d.UPSShutStatus.Batcap);
    v.BatteryVoltage = kavor ? Value(d.Vbat) : Tenths(d.Vbat);
    v.BatteryCurrent = Tenths(d.Ibat);
    v.BatteryTemperature = Value(kavor ? d.BatteryTemperature : d.Temperature);

    // IOConf of a KAVOR: '1' single-phase in and out, '2' single in, three out, '3' three
    // in, single out, else three-phase throughout.
    const bool singleInput = kavor && d.IOConf < '3';
    const bool singleOutput = kavor ? (d.IOConf == '1' || d.IOConf == '3') : d.NominalCode < 3000;
    v.InputLineBads = Value(d.UPSShutStatus.BatteryCount);
    v.InputNumLines = singleInput ? 1 : 3;
    v.OutputSource = OutputSource(status);
    v.OutputFrequency = Value(d.Fout);
    v.OutputNumLines = singleOutput ? 1 : 3;
    v.BypassFrequency = Value(d.Fbypass);
    v.BypassNumLines = singleInput ? 1 : 3;
    FillLines(d, status);
    FillConfig();
}

void FillTestGroup() {
    UPS_MIB_VALUES& v = MibValues;
    SetNoTestsInitiated(v.TestId);
    v.TestSpinLock = v.TestResultsSummary = v.TestStartTime = v.TestElapsedTime = 0;
    v.TestResultsDetail[0] = '\0';
}

} // namespace

int AlarmOfBit(int bit) {
    return bit >= 0 && bit < STATUS_BITS ? ALARM_OF_BIT[bit] : 0;
}

// The worker calls this about four times a second, so repeats within one second return 1 at once.
// FillIdentity must come before FillMeasurements, which replaces the device name in Model.
int UpdateMibValues(const SM_DEV& device, std::uint32_t now, std::int32_t uptime) {
    if (now == LastUpdate) return 1;
    FillIdentity(device);
    TrackAlarms(device.UPSShutStatus.StatusWord, now, uptime);
    if (device.DeviceType == DEVTYPE_MORVA || device.DeviceType == DEVTYPE_KAVOR)
        FillMeasurements(device);
    FillTestGroup();
    LastUpdate = now;
    return 0;
}

// AlarmTrack is left alone, so a bit still set when the agent returns keeps its first time.
// AlarmsPresent drops to 0 with the rest, so such alarms count as added again.
void SetNotConnectedValues(bool incompatible) {
    UPS_MIB_VALUES& v = MibValues;
    v = {};
    CopyText(v.Model, incompatible ? INCOMPATIBLE_TEXT : NOT_CONNECTED_TEXT, sizeof v.Model);
    for (MIB_ALARM_ENTRY& alarm : v.Alarms) SetAlarmOid(alarm.Descr, 1);
    SetNoTestsInitiated(v.TestId);
}

// Clearing LastUpdate too keeps the next update from being skipped as a repeat, which would leave
// the zeros in place.
void ResetMibValues() {
    MibValues = {};
    LastUpdate = 0;
}

void ResetAlarmTracks() {
    std::fill(std::begin(AlarmTrack), std::end(AlarmTrack), ALARM_TRACK{});
}
