#include "agent/events/sensor_events.h"

#include "agent/events/event_message.h"
#include "agent/events/event_recorder.h"
#include "agent/events/event_tables.h"
#include "agent/link/decoder_hookup.h"
#include "agent/shutdown/ups_commands.h"
#include "common/block/shared_memory.h"
#include "common/block/ups_command_frames.h"
#include "common/config/connection_kinds.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"

#include <cstddef>

namespace {

constexpr int THRESHOLD_OFFSET = 200; // sensor.ini holds tenths of a degree plus 200
constexpr BYTE SENSOR_HUMIDITY = 1;
constexpr BYTE SENSOR_INPUT_OUTPUT = 2;
constexpr BYTE INPUT_BIT = 0x02;
// Any alarm bit but output off, bypass feed, test and the sensor alarm itself.
constexpr WORD SWITCH_STATUS_BITS = 0x8FDF;
constexpr int SWITCH_VALUE_STEP = 256;

// What one sensor's reading does to a condition.
enum class OUTCOME {
    None,
    Alarm,       // a sensor is still in alarm, the condition is not reported
    Report,      // back to normal
    ReportAlarm, // an alarm raised or going on
};

// Traces of one quantity: raised high and low, back from high and from low.
struct ZONE_TRACES {
    const char* High;
    const char* Low;
    const char* BackFromHigh;
    const char* BackFromLow;
};

// One quantity with two alarm zones: its state codes, hysteresis and traces. Values are
// signed integers (temperatures in tenths of a degree).
struct ZONE_RULE {
    BYTE High;
    BYTE Low;
    int Hysteresis;
    double Scale; // traces show value / Scale
    bool Decimal; // traces show decimals
    ZONE_TRACES Traces;
};

constexpr ZONE_RULE TEMPERATURE = {
    SENSOR_TEMP_HIGH,
    SENSOR_TEMP_LOW,
    10,
    10.0,
    true,
    {"\n Rilevato allarme temp. alta: sensor %i sogliaup:%.2f sogliadown:%.2f temp:%.2f",
     "\n Rilevato allarme temp. bassa: sensor %i sogliaup:%.2f sogliadown:%.2f temp:%.2f",
     "\n Rilevato almeno un rientro da temp. alta: sensor %i sogliaup:%.2f sogliadown:%.2f "
     "temp:%.2f",
     "\n Rilevato almeno un rientro da temp. bassa: sensor %i sogliaup:%.2f sogliadown:%.2f "
     "temp:%.2f"},
};
constexpr ZONE_RULE HUMIDITY = {
    SENSOR_HUM_HIGH,
    SENSOR_HUM_LOW,
    3,
    1.0,
    false,
    {"\n Rilevato allarme hum. alta: sensor %i sogliaup:%i sogliadown:%i hum:%i",
     "\n Rilevato allarme hum. bassa: sensor %i sogliaup:%i sogliadown:%i hum:%i",
     "\n Rilevato almeno un rientro da hum. alta: sensor %i sogliaup:%i sogliadown:%i hum:%i",
     "\n Rilevato almeno un rientro da hum. bassa: sensor %i sogliaup:%i sogliadown:%i hum:%i"},
};

// A reading against its thresholds.
struct ZONE_READING {
    int Sensor;
    int Value;
    int Up;
    int Down;
};

// Alarm states by sensor section; only the control thread touches them.
BYTE TempState[MAX_SENSOR];
BYTE HumState[MAX_SENSOR];
BYTE InputState[MAX_SENSOR];
std::uint32_t SwitchMask = 0;
// One of the current device's sensors is in alarm; published once its events are done.
bool DeviceAlarm = false;

void TraceZone(const ZONE_RULE& rule, const char* format, const ZONE_READING& r) {
    if (rule.Decimal)
        DebugPrintf(format, r.Sensor, r.Up / rule.Scale, r.Down / rule.Scale, r.Value / rule.Scale);
    else
        DebugPrintf(format, r.Sensor, r.Up, r.Down, r.Value);
}

// The high alarm: raised above Up, going on down to Up less the hysteresis. A reading that
// comes straight from the low zone raises it too.
OUTCOME HighZone(BYTE& state, const ZONE_RULE& rule, const ZONE_READING& r) {
    const bool fromLow = state == rule.Low && r.Value >= r.Down + rule.Hysteresis;
    if ((state == 0 || fromLow) && r.Value > r.Up) {
        state = rule.High;
        TraceZone(rule, rule.Traces.High, r);
        return OUTCOME::ReportAlarm;
    }
    if (state == rule.High && r.Value > r.Up - rule.Hysteresis) return OUTCOME::ReportAlarm;
    return OUTCOME::None;
}

OUTCOME LowZone(BYTE& state, const ZONE_RULE& rule, const ZONE_READING& r) {
    const bool fromHigh = state == rule.High && r.Value <= r.Up - rule.Hysteresis;
    if ((state == 0 || fromHigh) && r.Value < r.Down) {
        state = rule.Low;
        TraceZone(rule, rule.Traces.Low, r);
        return OUTCOME::ReportAlarm;
    }
    if (state == rule.Low && r.Value < r.Down + rule.Hysteresis) return OUTCOME::ReportAlarm;
    return OUTCOME::None;
}

OUTCOME BackToNormal(BYTE& state, const ZONE_RULE& rule, const ZONE_READING& r) {
    if (state == rule.High) {
        if (r.Value > r.Up - rule.Hysteresis || r.Value < r.Down) return OUTCOME::Alarm;
        TraceZone(rule, rule.Traces.BackFromHigh, r);
    } else if (state == rule.Low) {
        if (r.Value > r.Up || r.Value < r.Down + rule.Hysteresis) return OUTCOME::Alarm;
        TraceZone(rule, rule.Traces.BackFromLow, r);
    } else {
        return OUTCOME::None;
    }
    state = 0;
    return OUTCOME::Report;
}

// One quantity's condition: 0 high, 1 low, 2 back to normal.
OUTCOME ZoneCondition(int which, BYTE& state, const ZONE_RULE& rule, const ZONE_READING& r) {
    switch (which) {
    case 0:
        return HighZone(state, rule, r);
    case 1:
        return LowZone(state, rule, r);
    default:
        return BackToNormal(state, rule, r);
    }
}

OUTCOME InputCondition(int condition, int s, const INI_SENSOR& sensor, bool input) {
    const bool normallyOpen = sensor.DgInputNormalOpen;
    const bool alarm = normallyOpen ? input : !input;
    if (condition == SENSOR_INPUT_ALARM) {
        if (InputState[s] != 0 || !alarm) return OUTCOME::None;
        InputState[s] = SENSOR_INPUT_ALARM;
        DebugPrintf(normallyOpen
                        ? "\n Rilevato allarme IO: sensor %i closed [norm.aperto] status: %i"
                        : "\n Rilevato allarme IO: sensor %i opened [norm.chiuso] status: %i",
                    s, int(input));
        return OUTCOME::ReportAlarm;
    }
    if (InputState[s] != SENSOR_INPUT_ALARM) return OUTCOME::None;
    if (alarm) return OUTCOME::Alarm;
    InputState[s] = 0;
    DebugPrintf(normallyOpen
                    ? "\n Rilevato rientro allarme IO: sensor %i opened [norm.aperto] status: %i"
                    : "\n Rilevato rientro allarme IO: sensor %i closed [norm.chiuso] status: %i",
                s, int(input));
    return OUTCOME::Report;
}

// The device record of sensor s when it is configured for the device and names one of the
// device's six sensor records, else null.
const SENSOR_DATA* SensorRecord(const INI_SENSOR& sensor, int device, const SM_DEV& dev) {
    if (sensor.Name[0] == '\0' || sensor.IndexUPS != device) return nullptr;
    if (sensor.IndexSensor < 1 || sensor.IndexSensor > SENSOR_COUNT) return nullptr;
    return &dev.SensorData[sensor.IndexSensor - 1];
}

bool Absent(const SENSOR_DATA& data) {
    return data.State == SENSOR_ABSENT || SensorUnplugged(data);
}

OUTCOME Evaluate(int condition, int s, const INI_SENSOR& sensor, const SENSOR_DATA& data) {
    if (condition <= SENSOR_TEMP_NORMAL) {
        ZONE_READING r{s, SensorTemperature(data), int(sensor.TempThrUp) - THRESHOLD_OFFSET,
                       int(sensor.TempThrDown) - THRESHOLD_OFFSET};
        return ZoneCondition(condition - SENSOR_TEMP_HIGH, TempState[s], TEMPERATURE, r);
    }
    if (condition <= SENSOR_HUM_NORMAL) {
        if (sensor.SensorType != SENSOR_HUMIDITY) return OUTCOME::None;
        ZONE_READING r{s, data.Value, sensor.HumThrUp, sensor.HumThrDown};
        return ZoneCondition(condition - SENSOR_HUM_HIGH, HumState[s], HUMIDITY, r);
    }
    if (sensor.SensorType != SENSOR_INPUT_OUTPUT) return OUTCOME::None;
    return InputCondition(condition, s, sensor, data.Value & INPUT_BIT);
}

SM_DEV* CurrentDevice() {
    const WORD device = EventDevice;
    return device < SM_DEV_COUNT ? SMDevices[device] : nullptr;
}

bool ServedElsewhere(const SM_DEV& dev) {
    return dev.Connection >= CONN_TCPIP && dev.Connection <= CONN_TCPIP4;
}

WORD* StatusWordField(SM_DEV& dev) {
    static_assert((offsetof(SM_DEV, UPSShutStatus) + offsetof(UPS_SHUT_STATUS, StatusWord)) %
                      alignof(WORD) ==
                  0);
    return reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(&dev) + offsetof(SM_DEV, UPSShutStatus) +
                                   offsetof(UPS_SHUT_STATUS, StatusWord));
}

} // namespace

bool SensorCondition(int condition) {
    const WORD device = EventDevice;
    SM_DEV* dev = CurrentDevice();
    if (!dev || !INI.UPS[device].HaveSensor || condition < SENSOR_TEMP_HIGH ||
        condition > SENSOR_INPUT_NORMAL) {
        SensorAlarmMask = 0;
        return false;
    }
    std::uint32_t mask = 0;
    for (int s = 0; s < MAX_SENSOR; ++s) {
        const INI_SENSOR& sensor = INI.Sensor[s];
        const SENSOR_DATA* data = SensorRecord(sensor, device, *dev);
        if (!data) continue;
        if (Absent(*data)) {
            if (Debug.Level > 4) DebugPrintf("\n Sensor %i: sensor not present or comm lost", s);
            continue;
        }
        const OUTCOME outcome = Evaluate(condition, s, sensor, *data);
        if (outcome == OUTCOME::Alarm || outcome == OUTCOME::ReportAlarm) DeviceAlarm = true;
        if (outcome == OUTCOME::Report || outcome == OUTCOME::ReportAlarm) mask |= 1u << s;
    }
    SensorAlarmMask = mask;
    if (Debug.Level > 4)
        DebugPrintf("\n Status Alarm %i: %i IsAlarmSensor: %i", condition, int(mask != 0),
                    int(DeviceAlarm));
    return mask != 0;
}

void SensorCommandSwitch() {
    const WORD device = EventDevice;
    SM_DEV* dev = CurrentDevice();
    if (!dev || !INI.UPS[device].HaveSensor) return;
    const bool deviceInAlarm = dev->UPSShutStatus.StatusWord & SWITCH_STATUS_BITS;
    for (int s = 0; s < MAX_SENSOR; ++s) {
        const INI_SENSOR& sensor = INI.Sensor[s];
        if (!SensorRecord(sensor, device, *dev) || sensor.SensorType != SENSOR_INPUT_OUTPUT)
            continue;
        const bool wanted = (sensor.DgOutputEnableUps && deviceInAlarm) ||
                            (sensor.DgOutputEnableSensor && DeviceAlarm);
        const std::uint32_t bit = 1u << s;
        if (wanted == ((SwitchMask & bit) != 0)) continue;
        const WORD value = static_cast<WORD>((sensor.IndexSensor - 1) * SWITCH_VALUE_STEP + wanted);
        DebugPrintf("\n CORVANE UPS COMMAND SWITCH on sensor %i [%i]", s, int(value));
        SwitchMask ^= bit;
        // A lost command is not repeated: the mask has moved on.
        UPSCommand(device, UPSCMD_SENSOR_SWITCH, value);
    }
}

void ResetSensorStates() {
    for (int s = 0; s < MAX_SENSOR; ++s) TempState[s] = HumState[s] = InputState[s] = 0;
}

void ClearSensorAlarm() {
    DeviceAlarm = false;
}

void PublishSensorAlarm() {
    const WORD device = EventDevice;
    SM_DEV* dev = CurrentDevice();
    if (!dev) return;
    if (!ServedElsewhere(*dev)) {
        __atomic_store_n(&DeviceDecoderState(device).SensorAlarm, DeviceAlarm, __ATOMIC_RELEASE);
        return;
    }
    // Without sensors of ours the bit stays as the serving agent reported it.
    if (!INI.UPS[device].HaveSensor) return;
    WORD* status = StatusWordField(*dev);
    if (DeviceAlarm)
        __atomic_fetch_or(status, ST_SENSOR_ALARM, __ATOMIC_RELEASE);
    else
        __atomic_fetch_and(status, WORD(~ST_SENSOR_ALARM), __ATOMIC_RELEASE);
}

std::uint32_t SensorSwitchMask() {
    return SwitchMask;
}

void InstallSensorEvents() {
    EventHooks.ResetSensorStates = ResetSensorStates;
    EventHooks.ClearSensorAlarm = ClearSensorAlarm;
    EventHooks.SensorCondition = SensorCondition;
    EventHooks.SensorCommandSwitch = SensorCommandSwitch;
    EventHooks.PublishSensorAlarm = PublishSensorAlarm;
}
