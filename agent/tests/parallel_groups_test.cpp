// The parallel groups through the control cycle: the battery and system shutdown rules, the
// count rules and the redundancy of group events, empty and foreign member slots, and the
// actions of a group event.
#include "event_test_support.h"

#include "agent/events/event_actions.h"
#include "agent/events/parallel_groups.h"
#include "agent/events/ups_events.h"
#include "common/config/device_type.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr WORD ON_MAINS = 0xFFFE; // a member's runtime in the tables: not on battery

// One group action run.
struct GROUP_RUN {
    // The test clock at the moment of the run, so delays can be checked to the second.
    std::uint32_t Time;
    int Group;
    int Event;
    int Action;
    bool operator==(const GROUP_RUN&) const = default;
};

// Found by GoogleTest through the type's namespace; a failed comparison then prints the fields and
// not raw bytes.
void PrintTo(const GROUP_RUN& run, std::ostream* os) {
    *os << "{t=" << run.Time << " g=" << run.Group << " e=" << run.Event << " a=" << run.Action
        << "}";
}

class ParallelGroupsTest : public EventTest {
  protected:
    void SetUp() override {
        EventTest::SetUp();
        InstallParallelGroups();
        // Groups must be enabled for their rules to run. Tests that reset INI for each table row
        // have to set this again.
        INI.System.EnabledGroups = 1;
        // The real action, so a group Shutdown action names its group.
        EventHooks.ExecuteAction = [this](int event, int action, bool cbx) {
            // Noted before the real action runs, with CurrentGroup as it stands at the call.
            groupRuns.push_back({now, CurrentGroup, event, action});
            ExecuteAction(event, action, cbx);
        };
        ControlHooks.ShutdownProcedure = [this](int mode) {
            procedures.push_back(mode);
            return 1; // refused: the cycles go on
        };
    }

    // Group g named, with the member numbers (device index + 1) in its slots.
    INI_GROUP& Group(int g, std::vector<WORD> members) {
        // Returns a reference into INI, so a test can set rules on the group afterwards, even
        // between cycles. Slots beyond the given members are left as they are.
        INI_GROUP& group = INI.Group[g];
        std::snprintf(group.Name, sizeof group.Name, "Group%d", g);
        for (size_t i = 0; i < members.size(); ++i) group.UPS[i] = members[i];
        return group;
    }
    // Devices 0..n-1 of the type, built after the groups are configured.
    void Devices(int n, BYTE type = DEVTYPE_KAVOR) {
        for (int i = 0; i < n; ++i) AddDevice(i, type);
    }
    void Battery(int device, bool on, WORD runtime = VALUE_NOT_AVAILABLE) {
        SM_DEV& dev = *SMDevices[device];
        // Replaces the whole status word. Other bits, such as a lost link, have to be set after
        // this call or they are wiped out.
        dev.UPSShutStatus.StatusWord = on ? ST_ON_BATTERY : 0;
        dev.UPSShutStatus.Battime = runtime;
    }
    // The clock moves first: with now = 1000 the first cycle runs at 1001, and each cycle is one
    // second.
    void Cycle() { ControlCycle(++now); }

    std::vector<GROUP_RUN> groupRuns;
    std::vector<int> procedures;
};

// The runtimes of the members on battery count in rising order, and RedundancyLevel picks one,
// from 0 for the smallest: at level 1, runtimes 12 and 8 give 12. The candidate is the time above
// the limit of 5 minutes, in seconds: (12 - 5) * 60 = 420. At or below the limit the shutdown is
// requested at once. For 2000 minutes the result of 119700 does not fit 16 bits, and 0xFFFF is
// expected.
TEST_F(ParallelGroupsTest, TheBatteryRuleTakesTheRuntimeAtTheRedundancyLevel) {
    struct CASE {
        const char* What;
        BYTE Level;
        std::vector<WORD> Runtimes; // per member; ON_MAINS not on battery
        BYTE Type;
        // 0xFFFF means that the group has no usable runtime, as when fewer members are on battery
        // than the level needs.
        WORD Runtime;
        WORD Candidate;
        bool Request;
    } cases[] = {
        {"two of three on battery", 1, {12, ON_MAINS, 8}, DEVTYPE_KAVOR, 12, 420, false},
        {"one of three on battery",
         1,
         {12, ON_MAINS, ON_MAINS},
         DEVTYPE_KAVOR,
         0xFFFF,
         0xFFFF,
         false},
        {"level 0: the smallest", 0, {12, 9, 8}, DEVTYPE_KAVOR, 8, 180, false},
        {"at the limit", 0, {5, 9, 8}, DEVTYPE_KAVOR, 5, 0, true},
        {"below the limit: no wrap", 0, {3, 9, 8}, DEVTYPE_KAVOR, 3, 0, true},
        {"a runtime beyond the 16-bit fold",
         0,
         {2000, 2000, 2000},
         DEVTYPE_KAVOR,
         2000,
         0xFFFF,
         false},
        {"level above 7", 8, {12, 9, 8}, DEVTYPE_KAVOR, 0xFFFF, 0xFFFF, false},
        {"long-frame units tell no runtime",
         0,
         {12, 9, 8},
         DEVTYPE_MORVA_LONG,
         0xFFFF,
         0xFFFF,
         false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        // Settings, cycle state and countdown are all reset for each row, or a request made in one
        // row would still show in the next.
        INI = INI_STRUCTURE{};
        INI.System.EnabledGroups = 1;
        ResetCycleState();
        SetBlockCountdown(COUNTDOWN_NONE);
        INI_GROUP& group = Group(2, {1, 2, 3});
        group.AllowedBatteryShutdown = 1;
        group.BatteryRuntimeShutdown = 5;
        group.RedundancyLevel = c.Level;
        Devices(3, c.Type);
        procedures.clear();
        // A member on mains also gets 0xFFFE as its runtime. In the row with one of three on
        // battery the expected 0xFFFF, not 0xFFFE, shows that such members are left out.
        for (int i = 0; i < 3; ++i) Battery(i, c.Runtimes[i] != ON_MAINS, c.Runtimes[i]);
        Cycle();
        EXPECT_EQ(GroupRuntime(2), c.Runtime);
        EXPECT_EQ(CompletedCycleState.CountdownCandidate, c.Request ? 0 : c.Candidate);
        EXPECT_EQ(procedures,
                  c.Request ? std::vector<int>{SHUTDOWN_GROUP_UPS} : std::vector<int>{});
        if (c.Request) {
            EXPECT_EQ(ShutdownState.ShutdownReason, REASON_GROUP_BATTERY);
            EXPECT_EQ(ShutdownState.ShutdownGroup, 2);
        }
    }
}

// The delay is given in minutes and counted in seconds: 2 gives a candidate of 120 in the first
// cycle with all members on battery, and 61 after 59 more.
TEST_F(ParallelGroupsTest, TheSystemRuleWaitsWhileAllMembersAreOnBattery) {
    INI_GROUP& group = Group(0, {1, 2});
    group.AllowedSystemShutdown = 1;
    group.SystemShutdownDelay = 2;
    Devices(2);
    now = 1000;
    Battery(0, true);
    Battery(1, true);
    Cycle();
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, 120);
    for (int i = 0; i < 59; ++i) Cycle();
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, 61);
    // One member back on mains restarts the delay from zero.
    Battery(1, false);
    Cycle();
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, NO_CANDIDATE);
    Battery(1, true);
    Cycle();
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, 120);
    // These bring the candidate from 120 down to 1, so nothing may have been requested yet; the
    // next cycle reaches 0 and makes the request.
    for (int i = 0; i < 119; ++i) Cycle();
    EXPECT_TRUE(procedures.empty());
    Cycle();
    EXPECT_EQ(procedures, std::vector<int>{SHUTDOWN_GROUP_UPS});
    EXPECT_EQ(ShutdownState.ShutdownReason, REASON_GROUP_SYSTEM);
    EXPECT_EQ(ShutdownState.ShutdownGroup, 0);
    // A group shutdown names its group and leaves the device unset.
    EXPECT_EQ(ShutdownState.ShutdownDevice, NO_INDEX);
}

// "All members on battery" and "none on battery" both hold trivially for an empty group, so a
// group without members has to be kept out of the rules explicitly.
TEST_F(ParallelGroupsTest, AGroupWithoutUpsMembersNeverActs) {
    // Slot 40 names no device, device 3 is an STS: no members at all.
    INI_GROUP& group = Group(1, {40, 4});
    group.AllowedSystemShutdown = 1;
    group.SystemShutdownDelay = 1;
    group.AllowedBatteryShutdown = 1;
    group.Event[0].Type[0] = CRITERION_NOT_OVERLOADED;
    group.Event[1].Type[0] = 3; // on battery
    // Asks for exactly none on battery, which zero members would satisfy.
    group.Event[1].Priority[0] = 0;
    group.Event[0].Job.Log = group.Event[1].Job.Log = 1;
    Devices(3);
    // The status bit is set on purpose: if the STS were taken as a member, the system rule would
    // start to count.
    AddDevice(3, DEVTYPE_STS).UPSShutStatus.StatusWord = ST_ON_BATTERY;
    now = 1000;
    // Longer than the system delay of one minute, so a wrongly started countdown would have run
    // out.
    for (int i = 0; i < 70; ++i) Cycle();
    EXPECT_TRUE(procedures.empty());
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, NO_CANDIDATE);
    EXPECT_EQ(GroupEvents[1][0].Active, 0);
    EXPECT_EQ(GroupEvents[1][1].Active, 0);
    EXPECT_TRUE(groupRuns.empty());
}

// The priority says how many members must be in the event. 255 asks for all, and with 254 two of
// three suffice. 101 asks for at least one and 102 for at least two. A small number must match
// exactly: 2 holds for two and fails for three. 300 does not hold even with all three.
TEST_F(ParallelGroupsTest, CountRulesOnTheMembersInADeviceEvent) {
    struct CASE {
        WORD Priority;
        int OnBattery; // of three members; the last one's slot is 40 (empty)
        bool Active;
    } cases[] = {
        {255, 3, true}, {255, 2, false}, {254, 2, true},  {254, 1, false},
        {101, 1, true}, {101, 0, false}, {102, 1, false}, {0, 0, true},
        {0, 1, false},  {2, 2, true},    {2, 3, false},   {300, 3, false},
    };
    // The slot that names no device stands in the middle: the search must pass over it and still
    // find the fourth slot, giving a count of 3.
    INI_GROUP& group = Group(0, {1, 2, 40, 3});
    // A criterion holds the event number plus one, which leaves 0 to mean unused.
    group.Event[7].Type[0] = EVENT_ON_BATTERY + 1;
    Devices(3);
    now = 1000;
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "priority " << c.Priority << ", " << c.OnBattery << " on battery");
        group.Event[7].Priority[0] = c.Priority;
        for (int i = 0; i < 3; ++i) Battery(i, i < c.OnBattery);
        Cycle();
        EXPECT_EQ(GroupEvents[0][7].Active, c.Active);
        EXPECT_EQ(GroupEvents[0][7].MemberCount, 3);
    }
}

// Each criterion is counted on its own over the members, so different units may satisfy different
// ones: here device 0 is on battery and device 1 on bypass.
TEST_F(ParallelGroupsTest, EveryCriterionInUseMustHold) {
    INI_GROUP& group = Group(0, {1, 2});
    INI_EVENT& event = group.Event[0];
    event.Type[0] = EVENT_ON_BATTERY + 1;
    event.Priority[0] = 101; // at least one on battery
    event.Type[2] = EVENT_ON_BYPASS + 1;
    event.Priority[2] = 101; // at least one on bypass; Type2 0 is skipped
    Devices(2);
    now = 1000;
    Battery(0, true);
    Cycle();
    EXPECT_EQ(GroupEvents[0][0].Active, 0);
    SMDevices[1]->UPSShutStatus.StatusWord = ST_ON_BYPASS;
    Cycle();
    EXPECT_EQ(GroupEvents[0][0].Active, 1);
    // Added while the event is active: the next cycle already reads the new setting and ends the
    // event.
    event.Type[5] = 99; // a type that never holds
    Cycle();
    EXPECT_EQ(GroupEvents[0][0].Active, 0);
}

TEST_F(ParallelGroupsTest, AMemberInTheEventWithItsLinkLostCountsOnce) {
    // Makes a lost link count as being in the event.
    INI.System.LostCommRaiseAlarm = 1;
    INI_GROUP& group = Group(0, {1, 2, 3});
    group.Event[0].Type[0] = EVENT_ON_BATTERY + 1;
    group.Event[0].Priority[0] = 255;
    Devices(3);
    now = 1000;
    Battery(0, true);
    SMDevices[0]->UPSShutStatus.StatusWord |= ST_COMM_LOST;
    Battery(1, true);
    Cycle();
    // Device 0 is both on battery and lost. Counted for each, it would bring the total to 3 of 3
    // and start the event with one unit still on mains.
    EXPECT_EQ(GroupEvents[0][0].InEventCount, 2);
    EXPECT_EQ(GroupEvents[0][0].CommLostCount, 1);
    EXPECT_EQ(GroupEvents[0][0].Active, 0) << "two of three units on battery";
    // A lost member counts as in the event.
    SMDevices[2]->UPSShutStatus.StatusWord = ST_COMM_LOST;
    Cycle();
    EXPECT_EQ(GroupEvents[0][0].InEventCount, 3);
    EXPECT_EQ(GroupEvents[0][0].Active, 1);
}

// Three units of 10 kVA at 60 % carry 18 kVA against the 20 kVA left when one is lost, and that
// passes; at 61 % it is 18.3 kVA and does not. With no unit left the group counts as overloaded
// even at load 0. If one unit tells no power, the group is taken as not overloaded, even at 99 %.
TEST_F(ParallelGroupsTest, RedundancyWeighsThePhaseLoadsAgainstThePowerLeft) {
    struct CASE {
        const char* What;
        BYTE Types[3];
        WORD Load;
        WORD Lost; // Priority1: units that may be lost
        bool Overloaded;
        bool NotOverloaded;
    } cases[] = {
        {"60 %", {DEVTYPE_MORVA, DEVTYPE_KAVOR, DEVTYPE_MORVA_LONG}, 60, 1, false, true},
        {"61 %", {DEVTYPE_MORVA, DEVTYPE_KAVOR, DEVTYPE_MORVA_LONG}, 61, 1, true, false},
        {"all units lost", {DEVTYPE_KAVOR, DEVTYPE_KAVOR, DEVTYPE_KAVOR}, 1, 3, true, false},
        {"more lost than there are",
         {DEVTYPE_KAVOR, DEVTYPE_KAVOR, DEVTYPE_KAVOR},
         0,
         4,
         true,
         false},
        {"a unit that tells no power",
         {DEVTYPE_KAVOR, DEVTYPE_KELTA, DEVTYPE_KAVOR},
         99,
         1,
         false,
         true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        INI = INI_STRUCTURE{};
        INI.System.EnabledGroups = 1;
        INI_GROUP& group = Group(0, {1, 2, 3});
        group.Event[0].Type[0] = CRITERION_OVERLOADED;
        group.Event[1].Type[0] = CRITERION_NOT_OVERLOADED;
        group.Event[0].Priority[0] = group.Event[1].Priority[0] = c.Lost;
        for (int i = 0; i < 3; ++i) {
            SM_DEV& dev = AddDevice(i, c.Types[i]);
            dev.NompowerKVA = 10;
            // Only the third phase carries the load. An average of 1, 1 and 61 would be 21 % and
            // hide the overload, so each phase must be weighed by itself.
            dev.Load1 = dev.Load2 = 1;
            dev.Load3 = c.Load;
        }
        // A binary unit that has not given its power yet: from its nominal code.
        if (c.Types[0] == DEVTYPE_MORVA) {
            SMDevices[0]->NompowerKVA = 0;
            SMDevices[0]->NominalCode = 3100;
        }
        Cycle();
        EXPECT_EQ(GroupEvents[0][0].Active, c.Overloaded);
        EXPECT_EQ(GroupEvents[0][1].Active, c.NotOverloaded);
        if (c.Types[0] == DEVTYPE_MORVA) {
            // The power derived from the code is also written to the record, where it was 0 before
            // the cycle.
            EXPECT_EQ(SMDevices[0]->NompowerKVA, 10);
        }
    }
}

// The log has no delay and runs in the first cycle, at 1001. The shutdown delay is in seconds and
// starts at 30, so ten more cycles leave 20.
TEST_F(ParallelGroupsTest, AGroupEventRunsItsActionsAndItsShutdownSwitchesTheGroup) {
    INI_GROUP& group = Group(3, {1, 2});
    INI_EVENT& event = group.Event[4];
    event.Type[0] = EVENT_ON_BATTERY + 1;
    event.Priority[0] = 255;
    event.Job.Log = 1;
    event.Job.Shutdown = 1;
    event.Job.ShutdownDelay = 30;
    Devices(2);
    now = 1000;
    Battery(0, true);
    Battery(1, true);
    Cycle();
    EXPECT_EQ(groupRuns, (std::vector<GROUP_RUN>{{1001, 3, 4, ACTION_LOG}}));
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, 30);
    for (int i = 0; i < 10; ++i) Cycle();
    EXPECT_EQ(CompletedCycleState.CountdownCandidate, 20);
    // Back on mains: the event ends and starts afresh.
    Battery(1, false);
    Cycle();
    Battery(1, true);
    // The event starts anew at 1013, so its 30 seconds end at 1043. These cycles reach 1042 and
    // must not shut anything down yet.
    for (int i = 0; i < 30; ++i) Cycle();
    EXPECT_TRUE(procedures.empty());
    Cycle();
    EXPECT_EQ(groupRuns.back(), (GROUP_RUN{now, 3, 4, ACTION_SHUTDOWN}));
    // Two logs, at 1001 and 1013, and one shutdown.
    EXPECT_EQ(groupRuns.size(), 3u) << "the log once for each activation";
    EXPECT_EQ(procedures, std::vector<int>{SHUTDOWN_GROUP_UPS});
    EXPECT_EQ(ShutdownState.ShutdownGroup, 3);
    // For a shutdown by an event the reason is the event's index in the group, here 4.
    EXPECT_EQ(ShutdownState.ShutdownReason, 4);
}

TEST_F(ParallelGroupsTest, DisableJobsHoldsGroupActionsBack) {
    INI.System.DisableJobs = 1;
    INI_GROUP& group = Group(0, {1});
    group.Event[0].Type[0] = EVENT_ON_BATTERY + 1;
    group.Event[0].Priority[0] = 255;
    group.Event[0].Job.Log = 1;
    Devices(1);
    now = 1000;
    Battery(0, true);
    // The log has no delay and would have run in the first of these cycles. The event itself still
    // becomes active, so only its actions are held back.
    for (int i = 0; i < 3; ++i) Cycle();
    EXPECT_EQ(GroupEvents[0][0].Active, 1);
    EXPECT_TRUE(groupRuns.empty());
}

TEST_F(ParallelGroupsTest, AGroupEventStartedInTheFutureRestartsAtNow) {
    INI_GROUP& group = Group(0, {1});
    group.Event[0].Type[0] = EVENT_ON_BATTERY + 1;
    group.Event[0].Priority[0] = 255;
    group.Event[0].Job.Log = 1;
    group.Event[0].Job.LogDelay = 5;
    Devices(1);
    Battery(0, true);
    now = 5000;
    // Starts the event at 5001, which lies in the future once the clock goes back.
    Cycle();
    // The clock is set back an hour.
    now = 1400;
    // The first of these cycles, at 1401, moves the start to 1401, and the last is at 1405. Kept
    // at 5001, the log would have waited until 5006.
    for (int i = 0; i < 5; ++i) Cycle();
    EXPECT_TRUE(groupRuns.empty());
    EXPECT_EQ(GroupEvents[0][0].StartTime, 1401u);
    Cycle();
    // 1401 plus the delay of 5 seconds.
    EXPECT_EQ(groupRuns, (std::vector<GROUP_RUN>{{1406, 0, 0, ACTION_LOG}}));
}

TEST_F(ParallelGroupsTest, AMemberWhoseActionsTheGroupsRunStartsItsEventsAfresh) {
    // Device actions are enabled and the device is in a group as well, the combination in which
    // its own event times must still be kept.
    INI.System.DeviceActions = 1;
    Group(0, {1});
    Devices(1);
    now = 1000;
    Battery(0, true);
    Cycle();
    EXPECT_EQ(DeviceEvents[0][EVENT_ON_BATTERY].StartTime, 1001u);
    Battery(0, false);
    Cycle();
    // The start returns to 0 when the event ends. Left at 1001, it would make the next time on
    // battery look two seconds old from the start.
    EXPECT_EQ(DeviceEvents[0][EVENT_ON_BATTERY].StartTime, 0u);
    Battery(0, true);
    Cycle();
    EXPECT_EQ(DeviceEvents[0][EVENT_ON_BATTERY].StartTime, 1003u);
}

} // namespace
