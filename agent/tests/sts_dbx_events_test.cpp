// The STS and DBX event families through the control cycle: which status bytes make which
// event, their sensor events, and a Shutdown action on a system without UPS devices.
#include "event_test_support.h"

#include "agent/events/sensor_events.h"
#include "agent/events/sts_dbx_events.h"
#include "agent/link/decoder_hookup.h"
#include "common/config/device_type.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the STS and DBX families in the real control cycle, with the group, scheduler and shutdown
// hooks replaced by ones that only note their call. Tests compare the calls list as a whole, so an
// unexpected or repeated call fails them too.
class StsDbxEventsTest : public EventTest {
  protected:
    void SetUp() override {
        EventTest::SetUp();
        InstallStsDbxEvents();
        InstallSensorEvents();
        ControlHooks.EvaluateGroups = [this](std::uint32_t) { calls.push_back("groups"); };
        ControlHooks.SchedulerTick = [this](std::uint32_t) { calls.push_back("scheduler"); };
        ControlHooks.ShutdownProcedure = [this](int mode) {
            // The mode is part of the entry, so "shutdown0" also proves that mode 0 was asked for.
            calls.push_back("shutdown" + std::to_string(mode));
            return 1;
        };
    }
    // The even events of the paired ones that are active.
    static std::vector<int> ActiveAlarms(int device, int paired) {
        std::vector<int> active;
        // Events come in pairs, an even alarm followed by its odd return, such as 0 and 1 for the
        // link. Stopping at paired keeps the sensor events behind them out of the result.
        for (int e = 0; e < paired; e += 2)
            if (DeviceEvents[device][e].Active) active.push_back(e);
        return active;
    }
    std::vector<std::string> calls;
};

TEST_F(StsDbxEventsTest, StatusBytesRaiseTheirEvents) {
    struct CASE {
        BYTE Type;
        int Offset;
        BYTE Value;
        std::vector<int> Active;
    } cases[] = {
        {DEVTYPE_STS, 421, '4', {2}},     // source 1: bit 2 of 421
        {DEVTYPE_STS, 421, '2', {}},      // bit 1 of 421 is none
        {DEVTYPE_STS, 424, '2', {6}},     // bit 1 of 424
        {DEVTYPE_STS, 425, '8', {20}},    // bit 3 of 425
        {DEVTYPE_STS, 416, '<', {8, 22}}, // bits 2 and 3 of 416
        {DEVTYPE_DBX, 423, '5', {16}},    // output 4
        {DEVTYPE_DBX, 423, '6', {26}},    // a fault instead
        {DEVTYPE_DBX, 427, '5', {24}},    // output 8
        {DEVTYPE_DBX, 416, '1', {8}},     // bit 0 of 416
        {DEVTYPE_DBX, 417, '2', {2}},     // bit 1 of 417
        {DEVTYPE_DBX, 417, '4', {4}},     // bit 2 of 417
    };
    // Each case uses slot 1 again and expects only its own events, so those of the case before
    // must be gone after one cycle.
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Type) << " byte " << c.Offset << " = " << c.Value);
        SM_DEV& dev = AddDevice(1, c.Type);
        // Sets bytes 416 to 427 to the character '0', whose low four bits are clear. The values
        // are characters as well: '<' is 0x3C, so its low bits 1100 set bits 2 and 3.
        std::memset(DevBytes(dev) + 416, '0', 12);
        DevBytes(dev)[c.Offset] = c.Value;
        ControlCycle(++now);
        EXPECT_EQ(ActiveAlarms(1, c.Type == DEVTYPE_STS ? STS_EVENT_COUNT : DBX_EVENT_COUNT),
                  c.Active);
    }
}

TEST_F(StsDbxEventsTest, ALinkLostRaisesEventZeroAndItsReturnEventOne) {
    INI.JobsSTS[0].Log = INI.JobsSTS[1].Log = 1;
    SM_DEV& dev = AddDevice(0, DEVTYPE_STS);
    now = 1000;
    ControlCycle(++now);
    dev.Status = 254;
    ControlCycle(++now);
    dev.Status = 0;
    ControlCycle(++now);
    ControlCycle(++now);
    // The cycles run at 1001 to 1004. The loss is seen at 1002 and the return at 1003, while the
    // last cycle shows that neither is logged twice.
    EXPECT_EQ(runs, (std::vector<ACTION_RUN>{{1002, 0, 0, ACTION_LOG, false},
                                             {1003, 0, 1, ACTION_LOG, false}}));
}

TEST_F(StsDbxEventsTest, SensorEventsFollowThePairsOnlyWithASensorAttached) {
    for (int device : {0, 1}) {
        INI_SENSOR& sensor = INI.Sensor[device];
        std::snprintf(sensor.Name, sizeof sensor.Name, "Hot%d", device);
        sensor.IndexUPS = static_cast<BYTE>(device);
        // Counts from 1, so 2 belongs to SensorData[1], which is filled below. SensorData[0]
        // serves here to tell whether a sensor is attached.
        sensor.IndexSensor = 2;
        sensor.TempThrUp = 600;
        INI.UPS[device].HaveSensor = 1;
    }
    SM_DEV& sts = AddDevice(0, DEVTYPE_STS);
    SM_DEV& dbx = AddDevice(1, DEVTYPE_DBX);
    for (SM_DEV* dev : {&sts, &dbx}) dev->SensorData[1] = {0, 0, {0x02, 0x00}}; // 51.2
    now = 1000;
    // Record 0 tells no sensor is attached: the families stop at their pairs.
    ControlCycle(++now);
    for (int e = STS_EVENT_COUNT; e < EVENT_COUNT; ++e) EXPECT_EQ(DeviceEvents[0][e].Active, 0);
    for (int e = DBX_EVENT_COUNT; e < EVENT_COUNT; ++e) EXPECT_EQ(DeviceEvents[1][e].Active, 0);
    // A State of 0 marks the sensor as attached. The next cycle then raises the first event behind
    // each family's pairs, whose number differs because the pair counts differ.
    for (SM_DEV* dev : {&sts, &dbx}) dev->SensorData[0].State = 0;
    ControlCycle(++now);
    EXPECT_EQ(DeviceEvents[0][STS_EVENT_COUNT].Active, 1) << "STS temperature high";
    EXPECT_EQ(DeviceEvents[1][DBX_EVENT_COUNT].Active, 1) << "DBX temperature high";
    EXPECT_TRUE(DeviceDecoderState(0).SensorAlarm);
    EXPECT_TRUE(DeviceDecoderState(1).SensorAlarm);
}

TEST_F(StsDbxEventsTest, AShutdownActionWithoutUpsDevicesIsCarriedOut) {
    INI.System.EnabledGroups = 1;
    INI.JobsDBX[16].Shutdown = 1;
    SM_DEV& dev = AddDevice(2, DEVTYPE_DBX);
    dev.UPSShutdownDelay = -1;
    now = 1000;
    ControlCycle(++now);
    // The first cycle ran without this alarm, so event 16 is raised at 1002. The further cycle
    // must not start the shutdown again.
    DevBytes(dev)[423] = '5';
    ControlCycle(++now);
    ControlCycle(++now);
    // Neither groups nor scheduler may appear, even with EnabledGroups set.
    EXPECT_EQ(calls, std::vector<std::string>{"shutdown0"});
    EXPECT_EQ(ShutdownState.ShutdownReason, 16);
    EXPECT_EQ(ShutdownState.ShutdownDevice, 2);
}

TEST_F(StsDbxEventsTest, AfterARefusedShutdownWithoutUpsDevicesTheNextOneRunsToo) {
    INI.JobsDBX[16].Shutdown = 1;
    SM_DEV& dev = AddDevice(0, DEVTYPE_DBX);
    dev.UPSShutdownDelay = -1;
    // As a refused procedure does: the countdown is cancelled.
    ControlHooks.ShutdownProcedure = [this](int mode) {
        calls.push_back("shutdown" + std::to_string(mode));
        // This state must not block later shutdown actions.
        ShutdownState.CountdownCancelled = 1;
        ShutdownState.CountdownState = COUNTDOWN_IDLE;
        return 1;
    };
    now = 1000;
    // The first '5' raises event 16, the two '0' cycles let it end, and the second '5' raises it
    // anew. Two calls are expected, one for each rise.
    for (BYTE output : {'5', '0', '0', '5'}) {
        DevBytes(dev)[423] = output;
        ControlCycle(++now);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"shutdown0", "shutdown0"}));
}

} // namespace
