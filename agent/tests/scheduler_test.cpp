// The scheduler on a clock the test gives, in several time zones: which entries run at which
// ticks, with what the UPS-off carries as its restart, across daylight-saving changes.
#include "agent/shutdown/scheduler.h"

#include "agent/control_cycle.h"
#include "agent/tests/line_rig.h"
#include "common/block/shared_memory.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Entries and ticks written as local times are turned into seconds in a chosen zone and fed to the
// scheduler, whose outward actions are replaced by lambdas that write strings to a list. A table
// test compares that list with the expected runs, while three further tests call the matching and
// restart functions directly. The zone has to be set before a time is converted, since entries,
// ticks and recorded texts share the process's TZ. The last test leaves the fixture aside and
// looks for the command frames a running agent sends to a simulated UPS.
struct ENTRY {
    const char* Time; // local "YYYY-MM-DD HH:MM"
    WORD Device;
    BYTE Action;
    BYTE Repeat;
    BYTE Day = 0;
};

// Without Daily the ticks are real seconds apart, so 600 ticks of 10 s from 01:55 in Rome on 29
// March end at 04:34:50, the skipped hour included. With Daily, Step is not used and the local
// time is converted anew for each day.
struct TICKS {
    const char* From; // local "YYYY-MM-DD HH:MM:SS"
    int Count;
    int Step;           // seconds between ticks
    bool Daily = false; // else: the same local time on Count days
};

// Runs is compared as a whole, so an extra, missing or reordered run fails the case. A
// UpsShutdownDelay of -1 leaves just the shutdown of an off-and-shutdown entry.
struct SCHEDULE_CASE {
    const char* Name;
    const char* Zone;
    std::vector<ENTRY> Entries;
    TICKS Ticks;
    std::vector<std::string> Runs; // "local time: what", in order
    std::int16_t UpsShutdownDelay = 120;
};

// GoogleTest finds this through the namespace of the type and prints the name in place of the
// bytes of the struct.
void PrintTo(const SCHEDULE_CASE& c, std::ostream* out) {
    *out << c.Name;
}

// The local time in the zone set, -1 when it does not parse.
std::time_t Local(const char* text, int addDays = 0) {
    std::tm local{};
    if (!strptime(text, "%Y-%m-%d %H:%M", &local)) return -1;
    // mktime normalizes a day past the end of the month: 30 March plus 62 days is day 92 of March,
    // which becomes 31 May.
    local.tm_mday += addDays;
    // With -1 mktime takes the offset in force on that date; 0 would read a summer time as
    // standard time and land an hour off.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// The offset belongs to the text because it tells the two 02:30 of an autumn night in Rome apart:
// +0200 for the first, +0100 for the second.
std::string Shown(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[40];
    std::strftime(text, sizeof text, "%F %T%z", &local);
    return text;
}

constexpr WORD UNCONFIGURED = 5;

// The texts read "off device delay restart", "cmd device command value" and "shutdown reason",
// with 65535 as the restart when no power-on entry serves the device. Restart is in elapsed
// minutes, not in clock difference: 23:00 to 06:00 is normally 420, but in New York on 7 March it
// runs from 04:00 to 10:00 UTC, which is 360. Lord Howe shifts by half an hour, hence 390 and 450.
const SCHEDULE_CASE CASES[] = {
    {"daily_once_in_its_minute",
     "UTC",
     {{"2026-01-01 22:30", 0, SCHEDULE_OFF, SCHED_DAILY}},
     {"2026-06-01 22:29:50", 20, 5},
     {"2026-06-01 22:30:00+0000 off 0 1 65535"}},
    {"weekly_sunday_only",
     "Europe/Rome",
     {{"2026-01-01 08:00", 0, SCHEDULE_PANEL_TEST, SCHED_WEEKLY, 0}},
     {"2026-06-01 08:00:00", 14, 0, true},
     {"2026-06-07 08:00:00+0200 cmd 0 5 1", "2026-06-14 08:00:00+0200 cmd 0 5 1"}},
    {"monthly_31_never_in_april",
     "America/New_York",
     {{"2026-01-01 12:00", 0, SCHEDULE_BATTERY_TEST, SCHED_MONTHLY, 31}},
     {"2026-03-30 12:00:00", 63, 0, true},
     {"2026-03-31 12:00:00-0400 cmd 0 4 1", "2026-05-31 12:00:00-0400 cmd 0 4 1"}},
    {"one_time_on_its_date",
     "UTC",
     {{"2026-06-02 12:00", 0, SCHEDULE_SHUTDOWN, SCHED_ONETIME}},
     {"2026-06-01 12:00:00", 3, 0, true},
     {"2026-06-02 12:00:00+0000 shutdown 96"}},
    {"off_with_restart_then_shutdown",
     "Asia/Kolkata",
     {{"2026-01-01 23:00", 0, SCHEDULE_OFF_AND_SHUTDOWN, SCHED_DAILY},
      {"2026-01-01 06:00", 0, SCHEDULE_POWER_ON, SCHED_DAILY}},
     {"2026-06-01 23:00:00", 7, 10},
     {"2026-06-01 23:00:00+0530 off 0 120 420", "2026-06-01 23:00:00+0530 shutdown 97"}},
    {"ups_shutdown_off_still_shuts_down",
     "UTC",
     {{"2026-01-01 23:00", 0, SCHEDULE_OFF_AND_SHUTDOWN, SCHED_DAILY}},
     {"2026-06-01 23:00:00", 6, 10},
     {"2026-06-01 23:00:00+0000 shutdown 97"},
     -1},
    {"power_on_of_another_device_is_no_restart",
     "UTC",
     {{"2026-01-01 23:00", 0, SCHEDULE_OFF, SCHED_DAILY},
      {"2026-01-01 06:00", 1, SCHEDULE_POWER_ON, SCHED_DAILY}},
     {"2026-06-01 23:00:00", 1, 10},
     {"2026-06-01 23:00:00+0000 off 0 1 65535"}},
    {"unconfigured_device_holds_back_nothing",
     "UTC",
     {{"2026-01-01 10:00", UNCONFIGURED, SCHEDULE_OFF, SCHED_DAILY},
      {"2026-01-01 10:00", 0, SCHEDULE_GENERAL_TEST, SCHED_DAILY}},
     {"2026-06-01 10:00:00", 6, 10},
     {"2026-06-01 10:00:00+0000 cmd 0 3 1"}},
    {"skipped_local_hour_runs_nothing",
     "Europe/Rome",
     {{"2026-03-28 02:30", 0, SCHEDULE_GENERAL_TEST, SCHED_DAILY},
      {"2026-03-28 03:30", 0, SCHEDULE_BATTERY_TEST, SCHED_DAILY}},
     {"2026-03-29 01:55:00", 600, 10},
     {"2026-03-29 03:30:00+0200 cmd 0 4 1"}},
    {"repeated_local_hour_runs_once",
     "Europe/Rome",
     {{"2026-10-24 02:30", 0, SCHEDULE_GENERAL_TEST, SCHED_DAILY}},
     {"2026-10-25 01:55:00", 780, 10},
     {"2026-10-25 02:30:00+0200 cmd 0 3 1"}},
    {"restart_across_spring_change",
     "America/New_York",
     {{"2026-01-01 23:00", 0, SCHEDULE_OFF, SCHED_DAILY},
      {"2026-01-01 06:00", 0, SCHEDULE_POWER_ON, SCHED_DAILY}},
     {"2026-03-07 23:00:00", 1, 10},
     {"2026-03-07 23:00:00-0500 off 0 1 360"}},
    {"restart_across_autumn_change",
     "America/New_York",
     {{"2026-01-01 23:00", 0, SCHEDULE_OFF, SCHED_DAILY},
      {"2026-01-01 06:00", 0, SCHEDULE_POWER_ON, SCHED_DAILY}},
     {"2026-10-31 23:00:00", 1, 10},
     {"2026-10-31 23:00:00-0400 off 0 1 480"}},
    {"restart_across_half_hour_spring_change",
     "Australia/Lord_Howe",
     {{"2026-01-01 23:00", 0, SCHEDULE_OFF, SCHED_DAILY},
      {"2026-01-01 06:00", 0, SCHEDULE_POWER_ON, SCHED_DAILY}},
     {"2026-10-03 23:00:00", 1, 10},
     {"2026-10-03 23:00:00+1030 off 0 1 390"}},
    {"restart_across_half_hour_autumn_change",
     "Australia/Lord_Howe",
     {{"2026-01-01 23:00", 0, SCHEDULE_OFF, SCHED_DAILY},
      {"2026-01-01 06:00", 0, SCHEDULE_POWER_ON, SCHED_DAILY}},
     {"2026-04-04 23:00:00", 1, 10},
     {"2026-04-04 23:00:00+1100 off 0 1 450"}},
};

// One configured UPS as device 0 (device 1 too, for power-on entries of another device) and
// the scheduler's actions recorded with the local time of the tick.
class SchedulerTest : public ::testing::TestWithParam<SCHEDULE_CASE> {
  protected:
    void SetUp() override {
        // The value is copied because the later setenv may invalidate the pointer; an unset TZ
        // leaves savedZone empty, so TearDown unsets it again.
        if (const char* tz = std::getenv("TZ")) savedZone = tz;
        INI = INI_STRUCTURE{};
        block = std::make_unique<TSharedMemory>(SM_MODE_PRIVATE);
        ASSERT_TRUE(block->IsOk());
        for (int device : {0, 1}) {
            std::snprintf(SMDevices[device]->Name, sizeof SMDevices[device]->Name, "UPS%d",
                          device + 1);
            SMDevices[device]->UPSShutdownDelay = 120;
        }
        SchedulerActions.UpsOff = [this](WORD device, WORD delay, WORD reboot) {
            Record("off " + std::to_string(device) + " " + std::to_string(delay) + " " +
                   std::to_string(reboot));
            return 0;
        };
        SchedulerActions.UpsCommand = [this](WORD device, WORD command, WORD value) {
            Record("cmd " + std::to_string(device) + " " + std::to_string(command) + " " +
                   std::to_string(value));
            return 0;
        };
        // The reason is read during the call, so the scheduler must have set it by then. A nonzero
        // mode would show in the text and fail the cases, which expect none.
        SchedulerActions.ShutdownProcedure = [this](int mode) {
            Record("shutdown " + std::to_string(ShutdownState.ShutdownReason) +
                   (mode ? " mode " + std::to_string(mode) : ""));
            return 1;
        };
    }
    // The lambdas hold this fixture's address, so the saved actions must be back before it is
    // destroyed.
    void TearDown() override {
        SchedulerActions = savedActions;
        block.reset();
        if (savedZone)
            ::setenv("TZ", savedZone->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    // localtime_r need not look at TZ by itself, so tzset has to follow the change. Call this
    // before Enter or Local.
    static void UseZone(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    static void Enter(int i, const ENTRY& e) {
        INI_SCHEDULE& entry = INI.Schedule[i];
        entry.Time = static_cast<DWORD>(Local(e.Time));
        entry.UPS_index = e.Device;
        entry.Action_type = e.Action;
        entry.Repeat = e.Repeat;
        entry.Day = e.Day;
    }
    void Record(const std::string& what) { runs.push_back(Shown(tick) + " " + what); }
    void Tick(std::time_t t) {
        // Set before the scheduler runs, because Record stamps the actions fired inside that call
        // with it.
        tick = t;
        SchedulerTick(static_cast<std::uint32_t>(t));
    }

    std::unique_ptr<TSharedMemory> block;
    std::optional<std::string> savedZone;
    // Copied when the fixture is constructed, so it holds the actions as they were before SetUp
    // replaces them.
    SCHEDULER_ACTIONS savedActions = SchedulerActions;
    std::vector<std::string> runs;
    std::time_t tick = 0;
};

} // namespace

TEST_P(SchedulerTest, EntriesRunInTheirLocalMinute) {
    const SCHEDULE_CASE& c = GetParam();
    UseZone(c.Zone);
    SMDevices[0]->UPSShutdownDelay = c.UpsShutdownDelay;
    for (std::size_t i = 0; i < c.Entries.size(); ++i) Enter(static_cast<int>(i), c.Entries[i]);
    std::time_t from = Local(c.Ticks.From);
    ASSERT_NE(from, -1);
    // A daily tick goes back to the text, so it keeps its local hour across a clock change, which
    // adding 86400 s would not.
    for (int n = 0; n < c.Ticks.Count; ++n)
        Tick(c.Ticks.Daily ? Local(c.Ticks.From, n) : from + n * c.Ticks.Step);
    EXPECT_EQ(runs, c.Runs);
}

INSTANTIATE_TEST_SUITE_P(Zones, SchedulerTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

// Neither device 5 nor 32 is set up, so no action may run. The second call, at 10:00:10, is still
// in the entries' minute and must give 0.
TEST_F(SchedulerTest, UnconfiguredDeviceIsReportedOnceInItsMinute) {
    UseZone("UTC");
    Enter(0, {"2026-01-01 10:00", UNCONFIGURED, SCHEDULE_OFF, SCHED_DAILY});
    Enter(1, {"2026-01-01 10:00", 32, SCHEDULE_OFF, SCHED_DAILY});
    std::time_t t = Local("2026-06-01 10:00");
    EXPECT_EQ(RunSchedule(t), 1);
    EXPECT_EQ(RunSchedule(t + 10), 0);
    EXPECT_TRUE(runs.empty());
}

TEST_F(SchedulerTest, MatchKeepsTheEntryAndItsMinute) {
    UseZone("UTC");
    Enter(3, {"2026-01-01 10:00", 0, SCHEDULE_GENERAL_TEST, SCHED_DAILY});
    std::time_t t = Local("2026-06-01 10:00") + 20;
    ASSERT_EQ(MatchSchedule(t, 3), 1);
    EXPECT_EQ(LastMatched, 3);
    EXPECT_EQ(MatchedEntry.Action_type, SCHEDULE_GENERAL_TEST);
    // LastRun gets the start of the minute, 10:00:00, not the tick at 10:00:20. That blocks a
    // second match within the minute, yet the same entry matches again a day later.
    INI.Schedule[3].LastRun = static_cast<DWORD>(t - 20);
    EXPECT_EQ(MatchSchedule(t, 3), 0);
    EXPECT_EQ(LastMatched, NO_SCHEDULE);
    EXPECT_EQ(MatchSchedule(t + 60 * 60 * 24, 3), 1);
}

// The limit is exclusive: from 2 July 06:00 to 2 August 06:00 is exactly 31 days, or 44640
// minutes, and gives no restart, while a minute later 44639 is returned.
TEST_F(SchedulerTest, PowerOnBeyondThirtyOneDaysIsNoRestart) {
    UseZone("UTC");
    Enter(0, {"2026-08-02 06:00", 0, SCHEDULE_POWER_ON, SCHED_ONETIME});
    EXPECT_EQ(MinutesToPowerOn(Local("2026-07-02 06:00"), 0), NO_POWER_ON);
    EXPECT_EQ(MinutesToPowerOn(Local("2026-07-02 06:01"), 0), 31 * 24 * 60 - 1);
}

namespace {

// [Schedule_NN] Data: Time, UPS_index, Action_type, Repeat and Day in hexadecimal.
std::string ScheduleSection(int n, std::time_t time, BYTE action) {
    char text[96];
    // The leading newline keeps the section header off the last line of the file it is appended
    // to. The 18 digits are 8 for the time, 4 for the device, then 2 each for action, repeat and
    // day.
    std::snprintf(text, sizeof text, "\n[Schedule_%02d]\nData=\"%08X%04X%02X%02X00\"\n", n,
                  static_cast<unsigned>(time), 0u, action, SCHED_DAILY);
    return text;
}

} // namespace

// On the real clock: an agent polling a binary UPS at address 0 runs a daily UPS-off due in
// the coming minute, with the restart of a power-on entry 7 hours later.
TEST(SchedulerAgentTest, ScheduledUpsOffReachesTheLine) {
    agent_test::LineRig rig;
    rig.box.env["TZ"] = "UTC";
    ASSERT_EQ(rig.StartSimulator({{"14:0", "Morva", "MORVA1000000", 0}}), "");
    // Rounding down after adding 90 leaves the agent at least half a minute to start: 10:00:29
    // gives 10:01:00, and 10:00:30 gives 10:02:00.
    std::time_t minute = (std::time(nullptr) + 90) / 60 * 60; // 30 to 90 s from now
    // Append mode keeps the settings already in the file. The temporary stream closes at the end
    // of the statement, so the sections are on disk before the agent starts.
    std::ofstream(rig.box.DataFolder() / "kestrel.ini", std::ios::app)
        << ScheduleSection(0, minute, SCHEDULE_OFF)
        << ScheduleSection(1, minute + 7 * 3600, SCHEDULE_POWER_ON);
    ASSERT_EQ(rig.StartAgent(), "");
    // Searches the frames seen so far, so the wait below checks that both were sent but not their
    // order. In B0 02 A4 01 57 the value is low byte first, and the last byte is the sum of the
    // others, 157h, cut to 8 bits.
    auto sent = [&](const std::string& frame) {
        std::vector<std::string> frames = rig.sim.Frames();
        return std::find(frames.begin(), frames.end(), frame) != frames.end();
    };
    // Restart after 420 minutes (01A4h), then off after 1 s.
    EXPECT_TRUE(
        agent_test::WaitUntil([&] { return sent("B0 02 A4 01 57") && sent("B0 01 01 00 B2"); },
                              std::chrono::seconds(180)))
        << rig.AgentOutput();
    EXPECT_TRUE(agent_test::WaitUntil([&] {
        return agent_test::ReadFile(rig.box.DataFolder() / "event.log")
                   .find("Scheduled action: UPS off and restart") != std::string::npos;
    }));
}
