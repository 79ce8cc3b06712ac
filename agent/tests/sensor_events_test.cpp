// The environment sensor events through the control cycle: readings cycle by cycle, the sensor
// events they make active, the device's sensor alarm and the sensors the actions are told of;
// and the switch of a sensor's output through command 15.
#include "event_test_support.h"

#include "agent/events/event_message.h"
#include "agent/events/sensor_events.h"
#include "agent/link/decoder_hookup.h"
#include "agent/shutdown/ups_commands.h"
#include "common/block/ups_command_frames.h"
#include "common/config/connection_kinds.h"
#include "common/config/device_type.h"
#include "common/protocol/udp_records.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// A reading: state byte, value byte (humidity or inputs), temperature high and low byte.
struct READING {
    BYTE State = 0;
    BYTE Value = 0;
    // High and low byte form a signed 16-bit number of tenths: FF CE is -50, or -5.0 degrees.
    BYTE TempHigh = 0x00;
    BYTE TempLow = 0xFA; // 25.0 degrees
};

constexpr READING TEMP(BYTE high, BYTE low) {
    return {0, 0, high, low};
}
constexpr READING ABSENT = {SENSOR_ABSENT, 0, 0xFF, 0xFF};

// One cycle: the reading, the sensor events (UPS numbers) active after it, the sensor alarm.
struct STEP {
    const char* What;
    READING Reading;
    // A return event such as 24 shows for one cycle, so the step after it expects an empty set.
    std::set<int> Active;
    // Kept apart from Active because an input that stays open has no active event but is still in
    // alarm.
    bool Alarm;
};

// A sensor run: who the actions were told of, per event that ran its log action.
struct LOGGED {
    int Event;
    // Copied while the action runs; bit s stands for slot s of INI.Sensor.
    std::uint32_t Mask;
};

class SensorEventsTest : public EventTest {
  protected:
    // The base goes first, and the recording hook is set last so that nothing done earlier in the
    // setup replaces it.
    void SetUp() override {
        EventTest::SetUp();
        InstallSensorEvents();
        EventHooks.ExecuteAction = [this](int event, int, bool) {
            logged.push_back({event, SensorAlarmMask});
        };
        for (int e = 22; e <= 29; ++e) INI.Jobs[e].Log = 1;
    }
    // Clears the sender that SensorSwitchTest installs, whose lambda holds the fixture's address.
    void TearDown() override {
        SetSendRemote(nullptr);
        EventTest::TearDown();
    }

    // Type 0 is used for temperature, 1 for humidity and 2 for a digital input. The index counts
    // from 1 while Put counts records from 0, so index 2 reads record 1. Thresholds are left to
    // the test.
    INI_SENSOR& Sensor(int s, BYTE type, int device, int index) {
        INI_SENSOR& sensor = INI.Sensor[s];
        std::snprintf(sensor.Name, sizeof sensor.Name, "Sensor%d", s);
        sensor.SensorType = type;
        sensor.IndexUPS = static_cast<BYTE>(device);
        sensor.IndexSensor = static_cast<BYTE>(index);
        INI.UPS[device].HaveSensor = 1;
        return sensor;
    }
    SM_DEV& Device(int index, BYTE connection = CONN_SERIAL) {
        SM_DEV& dev = AddDevice(index, DEVTYPE_KAVOR);
        dev.Connection = connection;
        return dev;
    }
    static void Put(SM_DEV& dev, int record, const READING& r) {
        dev.SensorData[record] = {r.State, r.Value, {r.TempHigh, r.TempLow}};
    }
    // Relies on the sensor events having consecutive numbers, 22 to 29.
    std::set<int> ActiveSensorEvents(int device) const {
        std::set<int> active;
        for (int e = SENSOR_TEMP_HIGH; e <= SENSOR_INPUT_NORMAL; ++e)
            if (DeviceEvents[device][e].Active) active.insert(e);
        return active;
    }
    // Runs one cycle per step with the reading of sensor s in record `record` of device 0.
    // Record 0 tells that sensors are attached; when it is not the sensor's, it reads normal.
    void RunSteps(int s, const std::vector<STEP>& steps, int record = 0) {
        SM_DEV& dev = *SMDevices[0];
        if (record != 0) Put(dev, 0, READING{});
        for (const STEP& step : steps) {
            SCOPED_TRACE(step.What);
            // The reading must be in place before the cycle that evaluates it, and the log is
            // emptied so that the mask check covers this step alone. The clock moves on with each
            // cycle.
            Put(dev, record, step.Reading);
            logged.clear();
            ControlCycle(++now);
            EXPECT_EQ(ActiveSensorEvents(0), step.Active);
            EXPECT_EQ(DeviceDecoderState(0).SensorAlarm, step.Alarm);
            // The action must be told of this sensor and no other: for sensor 3 the mask is 8.
            for (const LOGGED& run : logged) EXPECT_EQ(run.Mask, 1u << s) << "event " << run.Event;
        }
    }

    std::vector<LOGGED> logged;
};

TEST_F(SensorEventsTest, TemperatureInSignedTenthsWithHysteresis) {
    Device(0);
    INI_SENSOR& sensor = Sensor(3, 0, 0, 1);
    sensor.TempThrUp = 600;   // 40.0
    sensor.TempThrDown = 150; // -5.0
    now = 1000;
    RunSteps(3, {
                    {"40.0 is no alarm", TEMP(0x01, 0x90), {}, false},
                    {"40.1 raises high", TEMP(0x01, 0x91), {22}, true},
                    {"39.1 goes on", TEMP(0x01, 0x87), {22}, true},
                    {"39.0 returns", TEMP(0x01, 0x86), {24}, false},
                    {"-5.0 from FF CE is no alarm", TEMP(0xFF, 0xCE), {}, false},
                    {"-5.1 raises low", TEMP(0xFF, 0xCD), {23}, true},
                    {"-4.1 goes on", TEMP(0xFF, 0xD7), {23}, true},
                    {"-4.0 returns", TEMP(0xFF, 0xD8), {24}, false},
                    {"normal stays quiet", TEMP(0x00, 0xFA), {}, false},
                });
}

// Going from one alarm zone to the other must raise the new alarm without a return event 24
// between them. FF C4 is -6.0 and 01 F4 is 50.0. While the sensor is absent the alarm is off, but
// no return is reported either.
TEST_F(SensorEventsTest, AReadingThatJumpsZonesRaisesTheOtherAlarm) {
    Device(0);
    INI_SENSOR& sensor = Sensor(0, 0, 0, 2);
    sensor.TempThrUp = 600;
    sensor.TempThrDown = 150;
    now = 1000;
    RunSteps(0,
             {
                 {"low", TEMP(0xFF, 0xC4), {23}, true},
                 {"absent keeps the state", ABSENT, {}, false},
                 {"back high", TEMP(0x01, 0xF4), {22}, true},
                 {"straight down low", TEMP(0xFF, 0xC4), {23}, true},
                 {"normal", TEMP(0x00, 0xFA), {24}, false},
             },
             1);
}

// Humidity limits are stored as plain values with a hysteresis of 3: above 80 raises high and 77
// ends it, below 2 raises low and 5 ends it.
TEST_F(SensorEventsTest, HumidityHighWithItsHysteresis) {
    Device(0);
    INI_SENSOR& sensor = Sensor(1, 1, 0, 1);
    sensor.HumThrUp = 80;
    sensor.HumThrDown = 2;
    // Puts the temperature limit at 40.0, so the 25.0 carried in these readings stays below it.
    sensor.TempThrUp = 600;
    now = 1000;
    auto humidity = [](BYTE h) { return READING{0, h, 0x00, 0xFA}; };
    RunSteps(1, {
                    {"80 is no alarm", humidity(80), {}, false},
                    {"81 raises high", humidity(81), {25}, true},
                    {"78 goes on", humidity(78), {25}, true},
                    {"77 returns", humidity(77), {27}, false},
                    {"1 raises low", humidity(1), {26}, true},
                    {"4 goes on", humidity(4), {26}, true},
                    {"5 returns", humidity(5), {27}, false},
                });
}

// Value 0x02 means closed and 0x00 open. Unlike a temperature alarm, event 28 is active just in
// the cycle of the change, while the device's alarm flag lasts until the input closes.
TEST_F(SensorEventsTest, ANormallyClosedInputOpeningAndClosing) {
    Device(0);
    Sensor(2, 2, 0, 1).TempThrUp = 600;
    now = 1000;
    auto input = [](BYTE value) { return READING{0, value, 0x00, 0xFA}; };
    RunSteps(2, {
                    {"closed", input(0x02), {}, false},
                    {"opens: one alarm", input(0x00), {28}, true},
                    {"stays open: still in alarm", input(0x00), {}, true},
                    {"closes: one return", input(0x02), {29}, false},
                    {"stays closed", input(0x02), {}, false},
                });
    // A normally-open input is in alarm while closed.
    INI.Sensor[2].DgInputNormalOpen = 1;
    // The sensor comes out of the first run closed and normal; with the setting turned round, the
    // same 0x02 now counts as a change into alarm.
    RunSteps(2, {
                    {"closed is the alarm", input(0x02), {28}, true},
                    {"open returns", input(0x00), {29}, false},
                });
}

TEST_F(SensorEventsTest, SensorsThatNameNoRecordOrNoDeviceReportNothing) {
    SM_DEV& dev = Device(0);
    struct BAD {
        int Device;
        int Index;
    };
    // Device 0 has records for indexes 1 to 6, so 0, 7 and 255 name none; the last two entries
    // name devices that are not there.
    const BAD bad[] = {{0, 0}, {0, 7}, {0, 255}, {40, 1}, {255, 1}};
    for (int s = 0; s < int(std::size(bad)); ++s) {
        // Filled by hand because Sensor() would also write HaveSensor for devices 40 and 255.
        INI_SENSOR& sensor = INI.Sensor[s];
        std::snprintf(sensor.Name, sizeof sensor.Name, "Bad%d", s);
        sensor.IndexUPS = static_cast<BYTE>(bad[s].Device);
        sensor.IndexSensor = static_cast<BYTE>(bad[s].Index);
        sensor.TempThrUp = 200; // 0.0: every reading below would be high
    }
    // Without this flag device 0 would stay silent anyway, and its bad indexes would not be put to
    // the test.
    INI.UPS[0].HaveSensor = 1;
    // Every byte after the six records reads as a hot sensor.
    std::memset(reinterpret_cast<BYTE*>(&dev.SensorData[0]), 0x01, sizeof(SENSOR_DATA) * 7);
    now = 1000;
    for (int i = 0; i < 3; ++i) ControlCycle(++now);
    EXPECT_TRUE(ActiveSensorEvents(0).empty());
    EXPECT_FALSE(DeviceDecoderState(0).SensorAlarm);
    EXPECT_TRUE(logged.empty());
}

TEST_F(SensorEventsTest, ADeviceWithoutSensorsOrAnAbsentSensorRaisesNothing) {
    SM_DEV& dev = Device(0);
    Sensor(0, 0, 0, 2).TempThrUp = 600;
    // 0x0200 is 51.2 degrees, above the 40.0 limit, so reading the wrong record would raise event
    // 22.
    Put(dev, 0, TEMP(0x02, 0x00)); // attached, but the sensor is record 1
    Put(dev, 1, {0, 0, 0xFF, 0xFF});
    now = 1000;
    ControlCycle(++now);
    EXPECT_TRUE(ActiveSensorEvents(0).empty());
    Put(dev, 1, TEMP(0x02, 0x00));
    INI.UPS[0].HaveSensor = 0;
    ControlCycle(++now);
    EXPECT_TRUE(ActiveSensorEvents(0).empty());
    INI.UPS[0].HaveSensor = 1;
    // The same reading now raises the alarm, which shows that the flag alone kept the cycle before
    // quiet.
    ControlCycle(++now);
    EXPECT_EQ(ActiveSensorEvents(0), std::set<int>{22});
}

TEST_F(SensorEventsTest, ADeviceServedElsewhereCarriesTheAlarmInItsStatusWord) {
    SM_DEV& dev = Device(0, CONN_TCPIP);
    Sensor(0, 0, 0, 1).TempThrUp = 600;
    now = 1000;
    Put(dev, 0, TEMP(0x01, 0x91));
    dev.UPSShutStatus.StatusWord = ST_ON_BATTERY;
    ControlCycle(++now);
    EXPECT_EQ(dev.UPSShutStatus.StatusWord, ST_ON_BATTERY | ST_SENSOR_ALARM);
    // The word still carries the alarm bit from the cycle before; the return must clear that bit
    // and leave the battery bit.
    Put(dev, 0, TEMP(0x00, 0xFA));
    ControlCycle(++now);
    EXPECT_EQ(dev.UPSShutStatus.StatusWord, ST_ON_BATTERY);
    // Without sensors of ours the serving agent's bit stays.
    INI.UPS[0].HaveSensor = 0;
    // Set by hand as if it came from the serving agent; with HaveSensor at 0 the cycle must not
    // clear it.
    dev.UPSShutStatus.StatusWord = ST_SENSOR_ALARM;
    ControlCycle(++now);
    EXPECT_EQ(dev.UPSShutStatus.StatusWord, ST_SENSOR_ALARM);
}

// The switch of an output sensor on a device served elsewhere (command 15 has no local frame).
class SensorSwitchTest : public SensorEventsTest {
  protected:
    void SetUp() override {
        SensorEventsTest::SetUp();
        // Takes the place of the network send and notes "device:value". The value holds the record
        // number in its high byte and 1 for on or 0 for off in its low byte: index 3 is record 2,
        // so on is 2 * 256 + 1 = 513.
        SetSendRemote([this](WORD type, WORD index, const void* payload, std::size_t length) {
            EXPECT_EQ(type, SET_UPSCOMMAND);
            EXPECT_EQ(length, sizeof(UDP_COMMAND));
            UDP_COMMAND command;
            std::memcpy(&command, payload, sizeof command);
            EXPECT_EQ(WORD(command.Command), UPSCMD_SENSOR_SWITCH);
            sent.push_back(std::to_string(index) + ":" + std::to_string(WORD(command.Delay)));
            return 0;
        });
    }
    std::vector<std::string> sent;
};

TEST_F(SensorSwitchTest, TheUpsAlarmSwitchesTheOutputOnOnceAndOffOnce) {
    SM_DEV& dev = Device(2, CONN_TCPIP);
    INI_SENSOR& sensor = Sensor(5, 2, 2, 3);
    sensor.DgOutputEnableUps = 1;
    sensor.TempThrUp = 600;
    Put(dev, 0, READING{});
    now = 1000;
    RunCycles(dev, now, now + 2, 0);
    EXPECT_TRUE(sent.empty());
    // The battery state lasts for several cycles but may send one command only; the switch mask
    // remembers that sensor 5 is on.
    RunCycles(dev, now, now + 3, ST_ON_BATTERY);
    EXPECT_EQ(sent, (std::vector<std::string>{"2:513"}));
    EXPECT_EQ(SensorSwitchMask(), 1u << 5);
    // Output off, test and the sensor alarm are no reason to switch.
    RunCycles(dev, now, now + 3, ST_OUTPUT_OFF | ST_TEST | ST_SENSOR_ALARM | ST_BYPASS_FEED);
    EXPECT_EQ(sent, (std::vector<std::string>{"2:513", "2:512"}));
    EXPECT_EQ(SensorSwitchMask(), 0u);
}

// Sensor 0 gives the alarm and sensor 1 has the output. The UPS status stays 0 throughout, so the
// sensor alarm is the sole reason to switch. Index 2 is record 1, hence 257 for on and 256 for
// off.
TEST_F(SensorSwitchTest, ASensorInAlarmSwitchesTheOutputWhenAsked) {
    SM_DEV& dev = Device(0, CONN_TCPIP);
    Sensor(0, 0, 0, 1).TempThrUp = 600;
    INI_SENSOR& output = Sensor(1, 2, 0, 2);
    output.DgOutputEnableSensor = 1;
    output.TempThrUp = 600;
    Put(dev, 1, READING{0, 0x02, 0x00, 0xFA}); // its input closed: no alarm of its own
    Put(dev, 0, TEMP(0x01, 0x91));
    now = 1000;
    RunCycles(dev, now, now + 2, 0);
    EXPECT_EQ(sent, (std::vector<std::string>{"0:257"}));
    Put(dev, 0, TEMP(0x00, 0xFA));
    RunCycles(dev, now, now + 2, 0);
    EXPECT_EQ(sent, (std::vector<std::string>{"0:257", "0:256"}));
}

} // namespace
