/*
 * Checks how device events and shutdown rules turn into a shutdown time, a countdown and a
 * shutdown request. Most tests set rules in INI and the device record, then let RunCycles play the
 * seconds from one time to another, both included, with a given status word. The outcome is read
 * from the record's ShutdownTime, where -1 means none, from CompletedCycleState and ShutdownState,
 * and from hooks in place of the shutdown procedure. These return 1, a refusal, so that the cycles
 * go on. The condition tests need no cycles and look at single records.
 */
#include "agent/events/ups_events.h"

#include "agent/tests/event_test_support.h"
#include "common/config/device_type.h"

#include <cstring>

namespace {

using UpsEventsTest = EventTest;

// A device's shutdown settings and its battery runtime.
struct RULES {
    BYTE SystemShutdown;
    // Bit 0 turns on the delay rule and bit 1 the runtime rule; 3 is both.
    WORD ShutType;
    std::int16_t BatteryLife; // seconds
    WORD Battime;             // minutes left
    // Minutes of runtime to keep for the shutdown: with 8 left and 5 here, the runtime rule gives
    // (8 - 5) * 60 = 180 seconds.
    std::int16_t ShutdownBattTime;
};

struct SHUTDOWN_TIME_CASE {
    const char* Name;
    RULES Rules;
    std::uint32_t OnBattery; // seconds
    WORD Result;
    // FFFFh stands for a rule that gives no time. ByDelay keeps a negative rest, -40 for 60
    // seconds allowed and 100 gone, while the result and ByRuntime stop at 0.
    std::int32_t ByDelay, ByRuntime;
};

const SHUTDOWN_TIME_CASE SHUTDOWN_TIME_CASES[] = {
    {"both rules, runtime first", {1, 3, 600, 8, 5}, 100, 180, 500, 180},
    {"delay rule only", {1, 1, 600, 8, 5}, 100, 500, 500, 0xFFFF},
    {"delay rule past its time", {1, 1, 60, 8, 5}, 100, 0, -40, 0xFFFF},
    {"runtime at the lead time", {1, 2, 600, 5, 5}, 100, 0, 0xFFFF, 0},
    {"runtime below the lead time", {1, 2, 600, 3, 5}, 100, 0, 0xFFFF, 0},
    {"runtime not reported", {1, 2, 600, VALUE_NOT_AVAILABLE, 5}, 100, 0xFFFF, 0xFFFF, 0xFFFF},
    {"runtime 0 leaves the rule out", {1, 2, 600, 0, 5}, 100, 0xFFFF, 0xFFFF, 0xFFFF},
    {"no rule", {1, 0, 600, 8, 5}, 100, 0xFFFF, 0xFFFF, 0xFFFF},
    {"no system shutdown", {0, 3, 600, 8, 5}, 100, 0xFFFF, 0xFFFF, 0xFFFF},
};

void SetRules(int index, const RULES& rules) {
    SM_DEV& dev = *SMDevices[index];
    INI.UPS[index].SystemShutdown = rules.SystemShutdown;
    dev.UPSShutStatus.ShutType = rules.ShutType;
    dev.UPSShutStatus.BatteryLife = rules.BatteryLife;
    dev.UPSShutStatus.Battime = rules.Battime;
    dev.UPSShutStatus.ShutdownBattTime = rules.ShutdownBattTime;
}

} // namespace

TEST_F(UpsEventsTest, CalculateShutdownTimeByDelayAndRuntime) {
    AddDevice(0, DEVTYPE_KAVOR);
    for (const SHUTDOWN_TIME_CASE& c : SHUTDOWN_TIME_CASES) {
        SetRules(0, c.Rules);
        // The delay rule counts from the start of the on-battery event, which is set by hand
        // because no cycles run here.
        DeviceEvents[0][EVENT_ON_BATTERY].StartTime = 5000;
        SHUTDOWN_TIMES times;
        EXPECT_EQ(CalculateShutdownTime(0, 5000 + c.OnBattery, times), c.Result) << c.Name;
        EXPECT_EQ(times.ByDelay, c.ByDelay) << c.Name;
        EXPECT_EQ(times.ByRuntime, c.ByRuntime) << c.Name;
    }
}

namespace {

struct DEVICE_TIME_CASE {
    const char* Name;
    RULES Rules;
    std::uint32_t OnBattery; // the cycles run on battery from 1000 until 1000 + OnBattery
    WORD Status;
    std::int16_t ShutdownTime;
    BYTE Reason;
    bool Requested;
};

// With both rules on, the shorter time wins: 300 - 100 = 200 comes before (10 - 5) * 60 = 300.
// When 300 - 120 and (8 - 5) * 60 both give 180, the runtime rule is named as the reason. A low
// battery gives 0 with no rule set, as long as system shutdown is on.
const DEVICE_TIME_CASE DEVICE_TIME_CASES[] = {
    {"the runtime rule gives the time",
     {1, 3, 600, 8, 5},
     100,
     ST_ON_BATTERY,
     180,
     SHUTTIME_BY_RUNTIME,
     false},
    {"the delay rule gives the time",
     {1, 3, 300, 10, 5},
     100,
     ST_ON_BATTERY,
     200,
     SHUTTIME_BY_DELAY,
     false},
    {"equal times choose the runtime rule",
     {1, 3, 300, 8, 5},
     120,
     ST_ON_BATTERY,
     180,
     SHUTTIME_BY_RUNTIME,
     false},
    {"runtime at the lead time shuts down at once",
     {1, 2, 600, 5, 5},
     0,
     ST_ON_BATTERY,
     0,
     SHUTTIME_BY_RUNTIME,
     true},
    {"low battery shuts down whatever the rules say",
     {1, 0, 600, 30, 5},
     10,
     ST_ON_BATTERY | ST_LOW_BATTERY,
     0,
     SHUTTIME_LOW_BATTERY,
     true},
    {"no rule: no time", {1, 0, 600, 30, 5}, 10, ST_ON_BATTERY, -1, 0xFF, false},
    {"no system shutdown reads -1", {0, 3, 600, 8, 5}, 100, ST_ON_BATTERY, -1, 0xFF, false},
};

class DeviceTimeTest : public EventTest, public testing::WithParamInterface<DEVICE_TIME_CASE> {};

} // namespace

TEST_P(DeviceTimeTest, ShutdownTimeReasonAndRequest) {
    const DEVICE_TIME_CASE& c = GetParam();
    int procedures = 0;
    ControlHooks.ShutdownProcedure = [&](int mode) {
        EXPECT_EQ(mode, SHUTDOWN_MARKED_UPS);
        ++procedures;
        return 1;
    };
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    SetRules(0, c.Rules);
    // A value that is no reason, so that a case without a shutdown time shows it unchanged.
    ShutdownTimeReason = 0xFF;
    RunCycles(dev, 1000, 1000 + c.OnBattery, c.Status);
    EXPECT_EQ(dev.UPSShutStatus.ShutdownTime, c.ShutdownTime);
    EXPECT_EQ(ShutdownTimeReason, c.Reason);
    EXPECT_EQ(procedures > 0, c.Requested);
    if (c.Requested) {
        EXPECT_EQ(ShutdownState.ShutdownReason,
                  c.Status & ST_LOW_BATTERY ? REASON_LOW_BATTERY : REASON_ON_BATTERY);
        EXPECT_EQ(ShutdownState.ShutdownDevice, 0);
        EXPECT_EQ(dev.UPSOffState, UPSOFF_ASKED);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceTimeTest, testing::ValuesIn(DEVICE_TIME_CASES),
                         [](const testing::TestParamInfo<DEVICE_TIME_CASE>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // sentences in Name cannot be used.
                             return "Case" + std::to_string(info.index);
                         });

// The device has no system shutdown here. A low battery then feeds neither the countdown nor the
// procedure, though the same status asks for a shutdown at once when system shutdown is on.
TEST_F(UpsEventsTest, LowBatteryWithoutSystemShutdownFeedsNoCountdown) {
    int begun = 0, procedures = 0;
    ControlHooks.BeginCountdown = [&](int) { ++begun; };
    ControlHooks.ShutdownProcedure = [&](int) { return ++procedures, 1; };
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    RunCycles(dev, 1000, 1010, ST_ON_BATTERY | ST_LOW_BATTERY);
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, NO_CANDIDATE);
    EXPECT_EQ(BlockCountdown(), COUNTDOWN_NONE);
    EXPECT_EQ(dev.UPSShutStatus.ShutdownTime, -1);
    EXPECT_EQ(begun, 0);
    EXPECT_EQ(procedures, 0);
    EXPECT_EQ(ShutdownState.CountdownState, COUNTDOWN_IDLE);
}

// The job's delay of 5 runs out at 1005, where the procedure sees the mark and changes it to sent,
// and the cycle at 1006 clears it. The single entry in marks shows that a used mark makes no
// second request.
TEST_F(UpsEventsTest, AJobsShutdownMarkLastsUntilTheProcedureUsedIt) {
    INI.Jobs[EVENT_ON_BATTERY].Shutdown = 1;
    INI.Jobs[EVENT_ON_BATTERY].ShutdownDelay = 5;
    INI.UPS[0].SystemShutdown = 1; // with no rule of its own: the job decides
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    std::vector<BYTE> marks;
    ControlHooks.ShutdownProcedure = [&](int mode) {
        EXPECT_EQ(mode, SHUTDOWN_MARKED_UPS);
        marks.push_back(dev.UPSOffState);
        if (dev.UPSOffState == UPSOFF_ASKED) dev.UPSOffState = UPSOFF_SENT;
        return 1; // refused: the agent goes on
    };
    RunCycles(dev, 1000, 1006, ST_ON_BATTERY);
    EXPECT_EQ(marks, std::vector<BYTE>{UPSOFF_ASKED});
    EXPECT_EQ(ShutdownState.ShutdownReason, EVENT_ON_BATTERY);
    // Used: the next pass clears it as any other.
    EXPECT_EQ(dev.UPSOffState, UPSOFF_NONE);
}

// The job has no delay, so its shutdown is due in the first cycle, but the cancelled countdown
// stops the request. The mark must go with it, or it would still be there for a later shutdown.
// The next three cycles show that it is not set again while the event lasts.
TEST_F(UpsEventsTest, AShutdownMarkWhoseShutdownWasCancelledIsDropped) {
    INI.Jobs[EVENT_ON_BATTERY].Shutdown = 1;
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    int procedures = 0;
    ControlHooks.ShutdownProcedure = [&](int) { return ++procedures, 1; };
    ShutdownState.CountdownCancelled = 1;
    SetBlockCountdown(30);
    RunCycles(dev, 1000, 1000, ST_ON_BATTERY);
    EXPECT_EQ(procedures, 0);
    EXPECT_EQ(dev.UPSOffState, UPSOFF_NONE);
    RunCycles(dev, 1001, 1003, ST_ON_BATTERY);
    EXPECT_EQ(dev.UPSOffState, UPSOFF_NONE);
}

// The rest of the job's delay, 300 at first and 300 - 100 = 200 at 1100, becomes the countdown of
// the whole block.
TEST_F(UpsEventsTest, AWaitingShutdownActionFoldsIntoTheCountdown) {
    INI.Jobs[EVENT_ON_BATTERY].Shutdown = 1;
    INI.Jobs[EVENT_ON_BATTERY].ShutdownDelay = 300;
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    RunCycles(dev, 1000, 1000, ST_ON_BATTERY);
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, 300);
    EXPECT_EQ(BlockCountdown(), 300);
    RunCycles(dev, 1001, 1100, ST_ON_BATTERY);
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, 200);
    EXPECT_EQ(BlockCountdown(), 200);
    // No system shutdown of its own: its record shows no time.
    EXPECT_EQ(dev.UPSShutStatus.ShutdownTime, -1);
}

// Two things here would shut down a single UPS: a job without delay, and a delay rule whose 60
// seconds are over at 1060. Membership of a named group under DisableShutdownForSingleUPS holds
// both back, while the log action still runs.
TEST_F(UpsEventsTest, AGroupMemberWhoseShutdownTheGroupsDecide) {
    INI.System.DisableShutdownForSingleUPS = 1;
    std::strcpy(INI.Group[0].Name, "Pair");
    INI.Group[0].UPS[0] = 1;
    INI.UPS[0].SystemShutdown = 1;
    INI.Jobs[EVENT_ON_BATTERY].Log = 1;
    INI.Jobs[EVENT_ON_BATTERY].Shutdown = 1;
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    dev.UPSShutStatus.ShutType = SHUTTYPE_DELAY_ALLOW;
    dev.UPSShutStatus.BatteryLife = 60;
    RunCycles(dev, 1000, 1100, ST_ON_BATTERY);
    EXPECT_EQ(runs, (std::vector<ACTION_RUN>{{1000, 0, EVENT_ON_BATTERY, ACTION_LOG, false}}));
    EXPECT_EQ(DeviceEvents[0][EVENT_ON_BATTERY].Actions[ACTION_SHUTDOWN].LastRun, 1000u);
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, NO_CANDIDATE);
    EXPECT_EQ(CompletedCycleState.ShutdownRequest, 0);
    EXPECT_EQ(dev.UPSShutStatus.ShutdownTime, -1);
}

// Group entries count devices from 1, so 5 is device 4. Group 9, entry 7 lies far down both lists,
// where a search that stops at the first empty group or entry would miss it.
TEST_F(UpsEventsTest, IsGroupMemberLooksAtEveryNamedGroup) {
    EXPECT_EQ(IsGroupMember(4), 0);
    INI.Group[9].UPS[7] = 5;
    // No group acts for the member of an unnamed one: it keeps its own actions.
    EXPECT_EQ(IsGroupMember(4), 0);
    std::strcpy(INI.Group[9].Name, "Last");
    EXPECT_EQ(IsGroupMember(4), 1);
    EXPECT_EQ(IsGroupMember(3), 0);
}

// Status 1008h is no bypass event for a KAVOR unit of type 3 or 4. Another type or family, the
// extra bit 20h or a missing bit 1000h makes it one.
TEST(UpsEventCondition, BypassOfAKavorUnitThatFeedsFromItByDesign) {
    struct CASE {
        BYTE Type;
        char UpsType;
        WORD Status;
        bool OnBypass;
    } cases[] = {
        {DEVTYPE_KAVOR, '4', 0x1008, false}, {DEVTYPE_KAVOR, '3', 0x1008, false},
        {DEVTYPE_KAVOR, '4', 0x1028, true},  {DEVTYPE_KAVOR, '1', 0x1008, true},
        {DEVTYPE_MORVA, '4', 0x1008, true},  {DEVTYPE_KAVOR, '4', 0x0008, true},
    };
    for (const CASE& c : cases) {
        SM_DEV dev{};
        dev.DeviceType = c.Type;
        dev.UPSType = c.UpsType;
        dev.UPSShutStatus.StatusWord = c.Status;
        EXPECT_EQ(UpsEventCondition(dev, EVENT_ON_BYPASS), c.OnBypass)
            << int(c.Type) << c.UpsType << std::hex << c.Status;
        // Both events of a pair give the same answer: the second one also reports the condition
        // itself, not its end.
        EXPECT_EQ(UpsEventCondition(dev, EVENT_OFF_BYPASS), c.OnBypass);
    }
}

TEST(UpsEventCondition, EachPairTestsItsBit) {
    const WORD bits[] = {ST_COMM_LOST,   ST_ON_BATTERY, ST_LOW_BATTERY,      ST_OVERLOAD,
                         ST_ON_BYPASS,   ST_FAULT,      ST_TEMPERATURE,      ST_OUTPUT_BAD,
                         ST_BATTERY_BAD, ST_BYPASS_BAD, ST_SHUTDOWN_IMMINENT};
    SM_DEV dev{};
    // Events 2n and 2n + 1 belong to pair n, so bits must list the pairs in event order. The
    // device type left at 0 keeps the KAVOR bypass exception out.
    for (int pair = 0; pair < 11; ++pair) {
        dev.UPSShutStatus.StatusWord = bits[pair];
        for (int e = 0; e < UPS_EVENT_COUNT; ++e)
            EXPECT_EQ(UpsEventCondition(dev, e), e / 2 == pair) << pair << "/" << e;
    }
    // Bits that raise no event.
    dev.UPSShutStatus.StatusWord =
        ST_OUTPUT_OFF | ST_CHARGER_FAIL | ST_TEST | ST_SENSOR_ALARM | ST_BYPASS_FEED;
    for (int e = 0; e < UPS_EVENT_COUNT; ++e) EXPECT_FALSE(UpsEventCondition(dev, e)) << e;
}

TEST(CbxEventCondition, SystemAndCabinetAlarms) {
    // EFh is every bit but 10h, which shows that the others in byte 223 raise nothing. The rows
    // for byte 222 together cover its eight bits, with 0Bh for the three that raise no event.
    struct CASE {
        int Byte; // record offset
        BYTE Value;
        int Pair; // -1 none
    } cases[] = {
        {223, 0x10, 0}, {223, 0xEF, -1}, {100, 0x04, 1},  {142, 0x04, 1},
        {128, 0x08, 2}, {222, 0x40, 3},  {222, 0x80, 4},  {222, 0x04, 5},
        {222, 0x10, 5}, {222, 0x20, 5},  {222, 0x0B, -1},
    };
    for (const CASE& c : cases) {
        SM_DEV dev{};
        reinterpret_cast<BYTE*>(&dev)[c.Byte] = c.Value;
        for (int e = 0; e < CBX_EVENT_COUNT; ++e)
            EXPECT_EQ(CbxEventCondition(dev, e), e / 2 == c.Pair) << c.Byte << " " << e;
    }
}

// A CBX device takes its jobs from JobsCBX, numbered by CBX event: 0 when the alarm comes, 1 when
// it goes. Each runs once in its three cycles, and the last field of the run is true for CBX jobs.
TEST_F(UpsEventsTest, ACbxSystemEventAndItsReturnRunTheirCbxJobs) {
    INI.JobsCBX[0].Log = 1;
    INI.JobsCBX[1].Log = 1;
    INI.Jobs[0].Log = 1; // communication lost: not raised
    SM_DEV& dev = AddDevice(1, DEVTYPE_CBX);
    dev.CbxAlarms[5] = 0x10;
    RunCycles(dev, 1000, 1002, 0);
    dev.CbxAlarms[5] = 0;
    RunCycles(dev, 1003, 1005, 0);
    std::vector<ACTION_RUN> expected = {{1000, 1, 0, ACTION_LOG, true},
                                        {1003, 1, 1, ACTION_LOG, true}};
    EXPECT_EQ(runs, expected);
}

// Without a sensor no condition is asked, yet the command switch runs in both cycles. State 0
// makes the sensor count as attached, and conditions 22 to 29 are then asked once each, in order.
TEST_F(UpsEventsTest, SensorEventsOnlyWithAnAttachedSensor) {
    std::vector<int> asked;
    int switches = 0;
    EventHooks.SensorCondition = [&](int condition) {
        asked.push_back(condition);
        return condition == 22;
    };
    EventHooks.SensorCommandSwitch = [&] { ++switches; };
    INI.Jobs[22].Log = 1;
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    RunCycles(dev, 1000, 1000, 0);
    EXPECT_TRUE(asked.empty());
    dev.SensorData[0].State = 0;
    RunCycles(dev, 1001, 1001, 0);
    EXPECT_EQ(asked, (std::vector<int>{22, 23, 24, 25, 26, 27, 28, 29}));
    EXPECT_EQ(switches, 2);
    EXPECT_EQ(runs, (std::vector<ACTION_RUN>{{1001, 0, 22, ACTION_LOG, false}}));
}

namespace {

// A device whose shutdown time is about to run out when the mains returns.
struct MAINS_RETURN_CASE {
    const char* Name;
    RULES Rules;
    WORD BattimeOnMains; // the runtime the device reports with the mains back
};

// Under the delay rule 59 of the 60 seconds are gone at 1059, so the next cycle would be due.
// Under the runtime rule (10 - 5) * 60 leaves 300, but the 5 minutes reported with the mains back
// would give 0 at once.
const MAINS_RETURN_CASE MAINS_RETURN_CASES[] = {
    {"delay", {1, 1, 60, VALUE_NOT_AVAILABLE, 5}, VALUE_NOT_AVAILABLE},
    {"runtime", {1, 2, 600, 10, 5}, 5},
};

class MainsReturnTest : public EventTest, public testing::WithParamInterface<MAINS_RETURN_CASE> {};

} // namespace

// The first events of a cycle run before the on-battery event has seen the mains return.
TEST_P(MainsReturnTest, ADeviceBackOnMainsRequestsNoShutdown) {
    const MAINS_RETURN_CASE& c = GetParam();
    int procedures = 0;
    ControlHooks.ShutdownProcedure = [&](int) { return ++procedures, 1; };
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    SetRules(0, c.Rules);
    RunCycles(dev, 1000, 1059, ST_ON_BATTERY);
    ASSERT_EQ(procedures, 0);
    // Without a time still running before the mains returns, the checks after it would prove
    // nothing.
    ASSERT_GT(dev.UPSShutStatus.ShutdownTime, 0);
    dev.UPSShutStatus.Battime = c.BattimeOnMains;
    RunCycles(dev, 1060, 1062, 0);
    EXPECT_EQ(procedures, 0);
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, NO_CANDIDATE);
    EXPECT_EQ(dev.UPSShutStatus.ShutdownTime, -1);
    EXPECT_EQ(dev.UPSOffState, UPSOFF_NONE);
}

INSTANTIATE_TEST_SUITE_P(Rules, MainsReturnTest, testing::ValuesIn(MAINS_RETURN_CASES),
                         [](const testing::TestParamInfo<MAINS_RETURN_CASE>& info) {
                             // Row names become part of the test name here, so they must stay free
                             // of spaces.
                             return std::string(info.param.Name);
                         });

// A lost link wipes the reported runtime; the battery still runs down from the last one seen.
TEST_F(UpsEventsTest, TheRuntimeRuleGoesOnFromTheLastRuntimeWhenTheLinkIsLost) {
    int procedures = 0;
    ControlHooks.ShutdownProcedure = [&](int) { return ++procedures, 1; };
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    SetRules(0, {1, SHUTTYPE_LEAD_ALLOW, 600, 10, 5});
    RunCycles(dev, 1000, 1010, ST_ON_BATTERY);
    ASSERT_EQ(dev.UPSShutStatus.ShutdownTime, 300);
    // What the status word makes of a record without valid data.
    dev.UPSShutStatus.Battime = VALUE_NOT_AVAILABLE;
    // The 300 seconds last worked out at 1010 count down: at 1100, 90 seconds later, 210 are left.
    RunCycles(dev, 1011, 1100, ST_ON_BATTERY | ST_COMM_LOST);
    EXPECT_EQ(dev.UPSShutStatus.ShutdownTime, 210);
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, 210);
    EXPECT_EQ(ShutdownTimeReason, SHUTTIME_BY_RUNTIME);
    EXPECT_EQ(procedures, 0);
    // The time reaches 0 at 1310, 300 seconds after 1010 and in the final cycle, so the procedure
    // runs exactly once.
    RunCycles(dev, 1101, 1310, ST_ON_BATTERY | ST_COMM_LOST);
    EXPECT_EQ(procedures, 1);
    EXPECT_EQ(ShutdownState.ShutdownReason, REASON_ON_BATTERY);
    EXPECT_EQ(ShutdownState.ShutdownDevice, 0);
}

// The runtime seen in an earlier battery period says nothing about this one.
TEST_F(UpsEventsTest, ARuntimeFromAnEarlierBatteryPeriodIsNotUsed) {
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    SetRules(0, {1, SHUTTYPE_LEAD_ALLOW, 600, 10, 5});
    RunCycles(dev, 1000, 1010, ST_ON_BATTERY);
    RunCycles(dev, 1011, 1020, 0);
    dev.UPSShutStatus.Battime = VALUE_NOT_AVAILABLE;
    // The link is lost from the first second of the new battery period, so no runtime has been
    // seen in it. The ten cycles on mains ended the first period, and its 10 minutes no longer
    // count.
    RunCycles(dev, 1021, 1030, ST_ON_BATTERY | ST_COMM_LOST);
    EXPECT_EQ(dev.UPSShutStatus.ShutdownTime, -1);
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, NO_CANDIDATE);
}
