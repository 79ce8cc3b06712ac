/*
 * Drives ControlCycle one second at a time with its hooks replaced by recorders, so the order of
 * calls can be compared as a list of names. Tests put status words into device records, run the
 * cycle, then read the results from CompletedCycleState, ShutdownState and the block's countdown.
 * The recorders do no work of their own, so changes to the countdown state come from the cycle or
 * from the test itself.
 */
#include "agent/control_cycle.h"

#include "agent/events/ups_events.h"
#include "agent/tests/event_test_support.h"
#include "common/config/device_type.h"

#include <algorithm>
#include <string>

namespace {

// Records the order in which the cycle calls the modules around it.
class ControlCycleTest : public EventTest {
  protected:
    // The hooks are shared by the process and capture this fixture, so they are installed afresh
    // for each test, after the base class has prepared its state.
    void SetUp() override {
        EventTest::SetUp();
        ControlHooks.StsEvents = [this](std::uint32_t) { calls.push_back("sts"); };
        ControlHooks.DbxEvents = [this](std::uint32_t) { calls.push_back("dbx"); };
        ControlHooks.EvaluateGroups = [this](std::uint32_t) { calls.push_back("groups"); };
        // The argument becomes part of the recorded name, so "begin0" checks both the call and its
        // flag.
        ControlHooks.BeginCountdown = [this](int flag) {
            calls.push_back("begin" + std::to_string(flag));
        };
        ControlHooks.CancelCountdown = [this] { calls.push_back("cancel"); };
        // Records the mode: "shutdown0" for a request from a device, "shutdown2" for one from a
        // group. The result is read when the hook is called, so a test can still change it after
        // SetUp.
        ControlHooks.ShutdownProcedure = [this](int mode) {
            calls.push_back("shutdown" + std::to_string(mode));
            return procedureResult;
        };
        ControlHooks.RefreshHtmlPages = [this](std::uint32_t) { calls.push_back("html"); };
        ControlHooks.SchedulerTick = [this](std::uint32_t) { calls.push_back("scheduler"); };
    }

    // Calls of one kind.
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    std::vector<std::string> calls;
    // Nonzero means the procedure refused and the cycle carries on; 0 makes ControlCycle stop
    // early and return 1.
    int procedureResult = 1;
};

using Calls = std::vector<std::string>;

} // namespace

TEST_F(ControlCycleTest, StepsInOrder) {
    INI.System.EnabledGroups = 1;
    AddDevice(0, DEVTYPE_KAVOR);
    AddDevice(1, DEVTYPE_STS);
    AddDevice(2, DEVTYPE_DBX);
    EXPECT_EQ(ControlCycle(1000), 0);
    EXPECT_EQ(calls, (Calls{"sts", "dbx", "groups", "html", "scheduler"}));
    // The cursors for the current device, group and group event must not keep pointing at the last
    // one handled once the cycle is over.
    EXPECT_EQ(EventDevice, NO_INDEX);
    EXPECT_EQ(CurrentGroup, NO_INDEX);
    EXPECT_EQ(CurrentGroupEvent, NO_INDEX);
}

// Groups are enabled, yet with no UPS device the cycle calls neither the group evaluation nor the
// page refresh nor the scheduler.
TEST_F(ControlCycleTest, WithoutUpsDevicesOnlyTheirEventsRun) {
    INI.System.EnabledGroups = 1;
    AddDevice(1, DEVTYPE_STS);
    AddDevice(2, DEVTYPE_DBX);
    EXPECT_EQ(ControlCycle(1000), 0);
    EXPECT_EQ(calls, (Calls{"sts", "dbx"}));
}

TEST_F(ControlCycleTest, ASecondCallInTheSameSecondOnlyRefreshesTheHeartbeat) {
    INI.Jobs[EVENT_ON_BATTERY].Log = 1;
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    EXPECT_EQ(ControlCycle(1000), 0);
    dev.UPSShutStatus.StatusWord = ST_ON_BATTERY;
    // Both fields are zeroed so that the second call has to write them again; the values from the
    // first call would otherwise pass the check.
    SMHeader->Running = 0;
    SMHeader->Heartbeat = 0;
    calls.clear();
    EXPECT_EQ(ControlCycle(1000), 0);
    EXPECT_EQ(SMHeader->Running, 1);
    EXPECT_EQ(SMHeader->Heartbeat, 1000u);
    EXPECT_TRUE(calls.empty());
    // The status change made above is not noticed within second 1000; its event runs in the cycle
    // of 1001.
    EXPECT_TRUE(runs.empty());
    now = 1001;
    ControlCycle(1001);
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(ControlCycleTest, AStatusChangeReachesTheEventsInTheSecondItIsDecoded) {
    INI.System.EnabledGroups = 1;
    INI.Jobs[EVENT_ON_BATTERY].Log = 1;
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    AddDevice(1, DEVTYPE_STS);
    EXPECT_EQ(ControlCycle(1000), 0);
    dev.UPSShutStatus.StatusWord = ST_ON_BATTERY;
    calls.clear();
    // The second argument lets the cycle run again within a second it has already handled.
    EXPECT_EQ(ControlCycle(1000, true), 0);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(CompletedCycleState.AllStatusWord, ST_ON_BATTERY);
    // The devices and groups again, but the once-a-second work waits for the next second.
    EXPECT_EQ(calls, (Calls{"sts", "groups"}));
    now = 1001;
    calls.clear();
    ControlCycle(1001);
    EXPECT_EQ(runs.size(), 1u); // the delay counted from the first sight, not once more
    EXPECT_EQ(calls, (Calls{"sts", "groups", "html", "scheduler"}));
}

TEST_F(ControlCycleTest, SummarisesTheUpsDevices) {
    AddDevice(0, DEVTYPE_KAVOR).UPSShutStatus.StatusWord = ST_ON_BATTERY;
    SM_DEV& second = AddDevice(4, DEVTYPE_MORVA);
    second.UPSShutStatus.StatusWord = ST_OVERLOAD;
    second.CommStatus = COMM_TIMEOUT;
    // The STS device's fault must stay out of the summary, which combines the status words of UPS
    // devices only.
    AddDevice(5, DEVTYPE_STS).UPSShutStatus.StatusWord = ST_FAULT;
    ControlCycle(1000);
    EXPECT_EQ(CompletedCycleState.AllStatusWord, ST_ON_BATTERY | ST_OVERLOAD);
    EXPECT_EQ(CompletedCycleState.AllCommStatus, COMM_TIMEOUT);
    // A candidate needs an event with shutdown enabled, and none is configured here.
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, NO_CANDIDATE);
}

TEST_F(ControlCycleTest, TheCountdownStartsBelowTwentySecondsAndEndsWithItsCause) {
    INI.Jobs[EVENT_ON_BATTERY].Shutdown = 1;
    INI.Jobs[EVENT_ON_BATTERY].ShutdownDelay = 25;
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    // The delay counts from the first sight at 1000, so 20 seconds are left at 1005. The block
    // already shows the value, but the countdown begins only at 19, in second 1006.
    RunCycles(dev, 1000, 1005, ST_ON_BATTERY);
    EXPECT_EQ(Count("begin0"), 0);
    EXPECT_EQ(BlockCountdown(), 20);
    RunCycles(dev, 1006, 1010, ST_ON_BATTERY);
    EXPECT_EQ(Count("begin0"), 1);
    EXPECT_EQ(ShutdownState.CountdownState, COUNTDOWN_AUTOMATIC);
    EXPECT_EQ(BlockCountdown(), 15);
    // With the status back to 0 the cause is gone: the cycle cancels once, although it runs twice,
    // and empties the countdown in the block.
    RunCycles(dev, 1011, 1012, 0);
    EXPECT_EQ(Count("cancel"), 1);
    EXPECT_EQ(ShutdownState.CountdownState, COUNTDOWN_IDLE);
    EXPECT_EQ(BlockCountdown(), COUNTDOWN_NONE);
    EXPECT_EQ(Count("shutdown0"), 0);
}

TEST_F(ControlCycleTest, ACountdownTheUserCancelledStaysSuppressedUntilItsCauseEnds) {
    INI.Jobs[EVENT_ON_BATTERY].Shutdown = 1;
    // A delay below twenty seconds starts the countdown in the very first cycle.
    INI.Jobs[EVENT_ON_BATTERY].ShutdownDelay = 10;
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    RunCycles(dev, 1000, 1002, ST_ON_BATTERY);
    EXPECT_EQ(Count("begin0"), 1);
    // What the countdown's cancel leaves behind.
    ShutdownState.CountdownCancelled = 1;
    // The recorder in place of the cancel hook changes no state, so the test sets these fields
    // itself.
    ShutdownState.CountdownState = COUNTDOWN_IDLE;
    // Runs well past second 1010, when the ten seconds would have ended, to show that the
    // suppressed countdown does not shut down unseen.
    RunCycles(dev, 1003, 1030, ST_ON_BATTERY);
    EXPECT_EQ(Count("begin0"), 1);
    EXPECT_EQ(Count("shutdown0"), 0);
    EXPECT_EQ(BlockCountdown(), COUNTDOWN_NONE);
    // The end of the cause lifts the suppression, so the next time on battery begins a new
    // countdown.
    RunCycles(dev, 1031, 1032, 0);
    EXPECT_EQ(ShutdownState.CountdownCancelled, 0);
    RunCycles(dev, 1033, 1033, ST_ON_BATTERY);
    EXPECT_EQ(Count("begin0"), 2);
}

TEST_F(ControlCycleTest, ACommandedCountdownYieldsOnlyToAShorterOne) {
    INI.Jobs[EVENT_ON_BATTERY].Shutdown = 1;
    INI.Jobs[EVENT_ON_BATTERY].ShutdownDelay = 400;
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    ShutdownState.CountdownState = COUNTDOWN_COMMANDED;
    SetBlockCountdown(300);
    // The event asks for 400 seconds and the commanded countdown has 300 left, so the cycle leaves
    // state and value alone.
    RunCycles(dev, 1000, 1000, ST_ON_BATTERY);
    EXPECT_EQ(ShutdownState.CountdownState, COUNTDOWN_COMMANDED);
    EXPECT_EQ(BlockCountdown(), 300);
    INI.Jobs[EVENT_ON_BATTERY].ShutdownDelay = 250;
    // The tables are rebuilt after the delay changed. The full 250 seconds at 1001 show that the
    // delay then counts anew, not from 1000.
    BuildEventTables(0);
    RunCycles(dev, 1001, 1001, ST_ON_BATTERY);
    EXPECT_EQ(ShutdownState.CountdownState, COUNTDOWN_AUTOMATIC);
    EXPECT_EQ(BlockCountdown(), 250);
}

TEST_F(ControlCycleTest, ADeviceRequestSwitchesOffTheMarkedUnits) {
    INI.Jobs[EVENT_ON_BATTERY].Shutdown = 1;
    SM_DEV& dev = AddDevice(2, DEVTYPE_KAVOR);
    procedureResult = 0;
    dev.UPSShutStatus.StatusWord = ST_ON_BATTERY;
    now = 1000;
    // A procedure that goes ahead ends the cycle at once, so neither the page refresh nor the
    // scheduler appears in the calls.
    EXPECT_EQ(ControlCycle(1000), 1);
    EXPECT_EQ(calls, (Calls{"begin0", "shutdown0"}));
    EXPECT_EQ(ShutdownState.ShutdownReason, EVENT_ON_BATTERY);
    EXPECT_EQ(ShutdownState.ShutdownDevice, 2);
    EXPECT_EQ(ShutdownState.ShutdownGroup, NO_INDEX);
    EXPECT_EQ(ShutdownState.CountdownState, COUNTDOWN_AUTOMATIC);
}

TEST_F(ControlCycleTest, AGroupRequestSwitchesOffTheGroup) {
    INI.System.EnabledGroups = 1;
    AddDevice(0, DEVTYPE_KAVOR);
    // Stands in for the group evaluation by writing a request into CycleState, the working state
    // the cycle acts on after this hook. It replaces the recorder, so "groups" is missing from the
    // calls.
    ControlHooks.EvaluateGroups = [](std::uint32_t) {
        CycleState.ShutdownRequest = 1;
        CycleState.ShutdownGroupIndex = 3;
        CycleState.ShutdownReasonCode = REASON_GROUP_BATTERY;
        CycleState.CountdownCandidate = 0;
    };
    EXPECT_EQ(ControlCycle(1000), 0); // the procedure refused
    EXPECT_EQ(calls, (Calls{"begin0", "shutdown2", "html", "scheduler"}));
    EXPECT_EQ(ShutdownState.ShutdownReason, REASON_GROUP_BATTERY);
    EXPECT_EQ(ShutdownState.ShutdownGroup, 3);
    // A refused request does not remain in the completed state.
    EXPECT_EQ(CompletedCycleState.ShutdownRequest, 0);
}

TEST_F(ControlCycleTest, WithoutAShutdownProcedureTheCycleGoesOn) {
    // An empty hook must be skipped: calling an empty std::function would throw.
    ControlHooks.ShutdownProcedure = nullptr;
    INI.Jobs[EVENT_ON_BATTERY].Shutdown = 1;
    SM_DEV& dev = AddDevice(0, DEVTYPE_KAVOR);
    dev.UPSShutStatus.StatusWord = ST_ON_BATTERY;
    EXPECT_EQ(ControlCycle(1000), 0);
    EXPECT_EQ(Count("scheduler"), 1);
}
