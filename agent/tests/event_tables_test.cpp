/*
 * Checks how the event tables are built from INI and the device type, and which actions then run
 * as a device's status changes. A test fills in INI first and then calls AddDevice, which builds
 * the rows from it; settings made later would miss that step. The timing tests go on with
 * RunCycles, which feeds a status over a span of seconds, and compare the recorded runs or the
 * row's own state with expected values.
 */
#include "agent/events/event_tables.h"

#include "agent/events/ups_events.h"
#include "agent/tests/event_test_support.h"
#include "common/config/device_type.h"

#include <cstring>

namespace {

struct INITIAL_CASE {
    BYTE Type;
    EVENT_TABLE Table;
    int Event;
    // An inverted row is active while its status bit is clear: row 3 starts once ST_ON_BATTERY
    // goes. Row 24 of DEVTYPE_KAVOR starts blocked without being inverted.
    BYTE Inverted;
    // A blocked event cannot start until its partner alarm has been active. In the scenario for
    // row 3 the clear status from 1000 to 1004 therefore runs nothing, and the one at 1007 does.
    BYTE Blocked;
    // Slots do not simply follow the row number: event 21 of DEVTYPE_KAVOR has 43 and event 22 has
    // 155. The same 155 serves event 24 of an STS and event 28 of a DBX.
    WORD TextSlot;
};

// Start flags and texts of each family's rows.
const INITIAL_CASE INITIAL_CASES[] = {
    {DEVTYPE_KAVOR, TABLE_DEVICE, 0, 0, 0, 15},   {DEVTYPE_KAVOR, TABLE_DEVICE, 1, 1, 1, 16},
    {DEVTYPE_KAVOR, TABLE_DEVICE, 7, 1, 1, 22},   {DEVTYPE_KAVOR, TABLE_DEVICE, 8, 0, 0, 30},
    {DEVTYPE_KAVOR, TABLE_DEVICE, 21, 1, 1, 43},  {DEVTYPE_KAVOR, TABLE_DEVICE, 22, 0, 0, 155},
    {DEVTYPE_KAVOR, TABLE_DEVICE, 24, 0, 1, 157}, {DEVTYPE_KAVOR, TABLE_DEVICE, 25, 0, 0, 158},
    {DEVTYPE_KAVOR, TABLE_DEVICE, 27, 0, 1, 160}, {DEVTYPE_KAVOR, TABLE_DEVICE, 29, 0, 1, 162},
    {DEVTYPE_KAVOR, TABLE_DEVICE, 30, 0, 0, 0},   {DEVTYPE_KAVOR, TABLE_CBX, 1, 1, 1, 0},
    {DEVTYPE_KAVOR, TABLE_CBX, 24, 0, 0, 0},      {DEVTYPE_CBX, TABLE_CBX, 0, 0, 0, 185},
    {DEVTYPE_CBX, TABLE_CBX, 11, 1, 1, 196},      {DEVTYPE_CBX, TABLE_CBX, 13, 1, 1, 0},
    {DEVTYPE_CBX, TABLE_CBX, 22, 0, 0, 0},        {DEVTYPE_CBX, TABLE_DEVICE, 3, 1, 1, 18},
    {DEVTYPE_STS, TABLE_DEVICE, 0, 0, 0, 197},    {DEVTYPE_STS, TABLE_DEVICE, 1, 1, 1, 198},
    {DEVTYPE_STS, TABLE_DEVICE, 2, 0, 0, 163},    {DEVTYPE_STS, TABLE_DEVICE, 23, 1, 1, 184},
    {DEVTYPE_STS, TABLE_DEVICE, 24, 0, 0, 155},   {DEVTYPE_STS, TABLE_DEVICE, 26, 0, 1, 157},
    {DEVTYPE_STS, TABLE_DEVICE, 29, 0, 1, 160},   {DEVTYPE_STS, TABLE_DEVICE, 31, 0, 1, 162},
    {DEVTYPE_STS, TABLE_DEVICE, 32, 0, 0, 0},     {DEVTYPE_DBX, TABLE_DEVICE, 0, 0, 0, 199},
    {DEVTYPE_DBX, TABLE_DEVICE, 27, 1, 1, 226},   {DEVTYPE_DBX, TABLE_DEVICE, 28, 0, 0, 155},
    {DEVTYPE_DBX, TABLE_DEVICE, 30, 0, 1, 157},   {DEVTYPE_DBX, TABLE_DEVICE, 33, 0, 1, 160},
    {DEVTYPE_DBX, TABLE_DEVICE, 35, 0, 1, 162},
};

using EventTablesTest = EventTest;

const EVENT_STATE& Row(EVENT_TABLE table, int device, int event) {
    return table == TABLE_CBX ? CbxEvents[device][event] : DeviceEvents[device][event];
}

} // namespace

TEST_F(EventTablesTest, BuildsEachFamilysFlagsAndTexts) {
    for (const INITIAL_CASE& c : INITIAL_CASES) {
        // The same index is rebuilt for one type after another, so flags left from the previous
        // family would show up here.
        AddDevice(3, c.Type);
        const EVENT_STATE& event = Row(c.Table, 3, c.Event);
        SCOPED_TRACE(testing::Message()
                     << "type " << int(c.Type) << " table " << c.Table << " event " << c.Event);
        EXPECT_EQ(event.Inverted, c.Inverted);
        EXPECT_EQ(event.Blocked, c.Blocked);
        EXPECT_EQ(event.TextSlot, c.TextSlot);
    }
}

TEST_F(EventTablesTest, CopiesTheJobsOfTheDevicesFamily) {
    INI_JOB& job = INI.Jobs[2];
    job.Log = 1;
    job.LogDelay = 5;
    job.Execute = 0x0101; // only the low byte counts
    job.ExecuteDelay = 3;
    job.ExecuteInterval = 7;
    job.NetMessage = 1;
    job.NetMessageInterval = 9;
    job.Shutdown = 1;
    job.ShutdownDelay = 60;
    // The low byte is 0, so this job counts as disabled.
    job.SMS = 0x0100;
    INI.JobsCBX[2].Email = 1;
    INI.JobsSTS[2].Email = 1;
    AddDevice(0, DEVTYPE_KAVOR);
    AddDevice(1, DEVTYPE_CBX);
    AddDevice(2, DEVTYPE_STS);

    const ACTION_STATE* actions = DeviceEvents[0][2].Actions;
    EXPECT_EQ(actions[ACTION_LOG].Enabled, 1);
    EXPECT_EQ(actions[ACTION_LOG].Delay, 5);
    EXPECT_EQ(actions[ACTION_EXECUTE].Enabled, 1);
    EXPECT_EQ(actions[ACTION_EXECUTE].Delay, 3);
    EXPECT_EQ(actions[ACTION_EXECUTE].Interval, 7);
    EXPECT_EQ(actions[ACTION_NET_MESSAGE].Interval, 9);
    EXPECT_EQ(actions[ACTION_SHUTDOWN].Delay, 60);
    EXPECT_EQ(actions[ACTION_SHUTDOWN].Interval, 0);
    EXPECT_EQ(actions[ACTION_SMS].Enabled, 0);
    // The CBX jobs reach only a CBX system's second row; the STS jobs only an STS.
    EXPECT_EQ(CbxEvents[0][2].Actions[ACTION_EMAIL].Enabled, 0);
    EXPECT_EQ(CbxEvents[1][2].Actions[ACTION_EMAIL].Enabled, 1);
    EXPECT_EQ(DeviceEvents[2][2].Actions[ACTION_EMAIL].Enabled, 1);
    EXPECT_EQ(DeviceEvents[2][2].Actions[ACTION_LOG].Enabled, 0);
}

TEST_F(EventTablesTest, ResetsTheGroupEventsFromTheGroupFiles) {
    GROUP_EVENT_STATE& event = GroupEvents[3][5];
    // Makes the group event look as if it were already running. AddDevice must clear that and load
    // the job again, even though the test puts no device in group 3.
    event.Active = 1;
    event.StartTime = 500;
    event.Actions[ACTION_EMAIL].LastRun = 600;
    INI.Group[3].Event[5].Job.Email = 1;
    INI.Group[3].Event[5].Job.EmailDelay = 9;
    AddDevice(0, DEVTYPE_KAVOR);
    EXPECT_EQ(event.Active, 0);
    EXPECT_EQ(event.StartTime, 0u);
    EXPECT_EQ(event.Actions[ACTION_EMAIL].Enabled, 1);
    EXPECT_EQ(event.Actions[ACTION_EMAIL].Delay, 9);
    EXPECT_EQ(event.Actions[ACTION_EMAIL].LastRun, 0u);
}

// Ordinary pairs point at each other, as 0 and 1 do. Sensor events point one way: in FAMILY_UPS
// both 22 and 23 lead to their shared return 24, which itself gives -1 because it has no single
// partner. Events beyond a family's pairs, such as 12 in FAMILY_CBX, give -1 too.
TEST(EventPartner, PairsAndSensorReturns) {
    struct CASE {
        EVENT_FAMILY Family;
        int Event;
        int Partner;
    } cases[] = {
        {FAMILY_UPS, 0, 1},   {FAMILY_UPS, 1, 0},   {FAMILY_UPS, 21, 20}, {FAMILY_UPS, 22, 24},
        {FAMILY_UPS, 23, 24}, {FAMILY_UPS, 24, -1}, {FAMILY_UPS, 25, 27}, {FAMILY_UPS, 26, 27},
        {FAMILY_UPS, 28, 29}, {FAMILY_UPS, 29, -1}, {FAMILY_UPS, 30, -1}, {FAMILY_STS, 23, 22},
        {FAMILY_STS, 24, 26}, {FAMILY_STS, 27, 29}, {FAMILY_STS, 30, 31}, {FAMILY_STS, 31, -1},
        {FAMILY_DBX, 27, 26}, {FAMILY_DBX, 28, 30}, {FAMILY_DBX, 31, 33}, {FAMILY_DBX, 34, 35},
        {FAMILY_DBX, 35, -1}, {FAMILY_CBX, 11, 10}, {FAMILY_CBX, 12, -1},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(EventPartner(c.Family, c.Event), c.Partner) << c.Family << "/" << c.Event;
}

namespace {

// One device's status over time, and the actions that must run.
struct PHASE {
    // Both ends are included, so 1003 to 1003 is one cycle. A phase may start earlier than the
    // last one ended, which plays a clock set back.
    std::uint32_t From, To;
    WORD Status;
};
struct SCENARIO {
    const char* Name;
    // A plain function pointer, so the lambdas below cannot capture anything; they work on the
    // global INI.
    void (*Configure)();
    std::vector<PHASE> Phases;
    std::vector<ACTION_RUN> Expected;
};

// Fills in the two fields that are the same in each expected run, so a scenario gives just time,
// event and action.
ACTION_RUN Run(std::uint32_t time, int event, int action) {
    return {time, 0, event, action, false};
}

const SCENARIO SCENARIOS[] = {
    {"an interval repeats while the event lasts and stops when it ends",
     [] {
         // Active from 1010, the event first runs at 1010 + 5 = 1015 and then every 10 seconds, at
         // 1025 and 1035. The next would be 1045, but the event ends at 1040.
         INI.Jobs[EVENT_ON_BATTERY].LocalMessage = 1;
         INI.Jobs[EVENT_ON_BATTERY].LocalMessageDelay = 5;
         INI.Jobs[EVENT_ON_BATTERY].LocalMessageInterval = 10;
     },
     {{1000, 1009, 0}, {1010, 1039, ST_ON_BATTERY}, {1040, 1060, 0}},
     {Run(1015, 2, ACTION_LOCAL_MESSAGE), Run(1025, 2, ACTION_LOCAL_MESSAGE),
      Run(1035, 2, ACTION_LOCAL_MESSAGE)}},
    {"without an interval an action runs once per activation",
     [] { INI.Jobs[EVENT_ON_BATTERY].Log = 1; },
     {{1000, 1010, ST_ON_BATTERY}, {1011, 1012, 0}, {1013, 1014, ST_ON_BATTERY}},
     {Run(1000, 2, ACTION_LOG), Run(1013, 2, ACTION_LOG)}},
    {"the return event is blocked until its alarm has been active",
     [] { INI.Jobs[3].Log = 1; },
     {{1000, 1004, 0}, {1005, 1006, ST_ON_BATTERY}, {1007, 1010, 0}},
     {Run(1007, 3, ACTION_LOG)}},
    {"a delay longer than the event never runs; the next activation starts again",
     [] {
         // The first activation would be due at 1030 but ends at 1020. The second starts its own
         // wait at 1026 and runs at 1056.
         INI.Jobs[EVENT_ON_BATTERY].Log = 1;
         INI.Jobs[EVENT_ON_BATTERY].LogDelay = 30;
     },
     {{1000, 1019, ST_ON_BATTERY}, {1020, 1025, 0}, {1026, 1060, ST_ON_BATTERY}},
     {Run(1056, 2, ACTION_LOG)}},
    {"DisableJobs runs nothing",
     [] {
         INI.System.DisableJobs = 1;
         INI.Jobs[EVENT_ON_BATTERY].Log = 1;
         INI.Jobs[3].Log = 1;
     },
     {{1000, 1005, ST_ON_BATTERY}, {1006, 1008, 0}},
     {}},
    {"a clock set back makes a waiting action wait again, not run at once",
     [] {
         // The wait begun at 1000 is dropped when the time falls to 900. It starts again from
         // there and ends at 930.
         INI.Jobs[EVENT_ON_BATTERY].Log = 1;
         INI.Jobs[EVENT_ON_BATTERY].LogDelay = 30;
     },
     {{1000, 1010, ST_ON_BATTERY}, {900, 940, ST_ON_BATTERY}},
     {Run(930, 2, ACTION_LOG)}},
    {"a group member whose actions the groups run runs none of its own",
     [] {
         INI.System.DeviceActions = 1;
         std::strcpy(INI.Group[4].Name, "Pair");
         // The entry 1 stands for device 0, the one the test adds. It sits in slot 6, so
         // membership does not depend on the first slot.
         INI.Group[4].UPS[6] = 1;
         INI.Jobs[EVENT_ON_BATTERY].Log = 1;
     },
     {{1000, 1005, ST_ON_BATTERY}},
     {}},
};

class EventScenarioTest : public EventTest, public testing::WithParamInterface<SCENARIO> {};

} // namespace

TEST_P(EventScenarioTest, RunsTheDueActions) {
    SCOPED_TRACE(GetParam().Name);
    GetParam().Configure();
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    // The rows keep their state from one phase to the next, which is what blocking and repeated
    // activations depend on.
    for (const PHASE& phase : GetParam().Phases) RunCycles(dev, phase.From, phase.To, phase.Status);
    EXPECT_EQ(runs, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EventScenarioTest, testing::ValuesIn(SCENARIOS),
                         [](const testing::TestParamInfo<SCENARIO>& info) {
                             // Test names may not contain spaces, so the index is used here and
                             // the readable name appears in the trace.
                             return "Scenario" + std::to_string(info.index);
                         });

TEST_F(EventTablesTest, AnInactiveEventForgetsItsTiming) {
    INI.Jobs[EVENT_ON_BATTERY].Execute = 1;
    // Longer than the three active seconds, so the action runs once and LastRun stays at 1000.
    INI.Jobs[EVENT_ON_BATTERY].ExecuteInterval = 60;
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    RunCycles(dev, 1000, 1002, ST_ON_BATTERY);
    EXPECT_EQ(DeviceEvents[0][2].StartTime, 1000u);
    EXPECT_EQ(DeviceEvents[0][2].Actions[ACTION_EXECUTE].LastRun, 1000u);
    RunCycles(dev, 1003, 1003, 0);
    EXPECT_EQ(DeviceEvents[0][2].Active, 0);
    EXPECT_EQ(DeviceEvents[0][2].StartTime, 0u);
    EXPECT_EQ(DeviceEvents[0][2].Actions[ACTION_EXECUTE].LastRun, 0u);
    // The cycle that ends the alarm also starts its return event: row 3 was unblocked while row 2
    // was active.
    EXPECT_EQ(DeviceEvents[0][3].Active, 1);
    EXPECT_EQ(DeviceEvents[0][3].Blocked, 0);
}
