// The system shutdown procedure: the UPS-off step of each mode, the user shutdown file, the
// logind request of each ShutdownType against the mock logind, hibernation and the fresh start
// after the resume, refusals and failures.
#include "shutdown_test_support.h"

#include "agent/agent_threads.h"
#include "agent/events/event_tables.h"
#include "agent/events/parallel_groups.h"
#include "agent/events/ups_events.h"

#include <cstring>
#include <thread>
#include <unistd.h>

using namespace shutdown_test;

namespace {

using Frames_t = std::vector<std::pair<WORD, COMMAND_FRAME>>;

// Works on the base fixture's shared state: INI, the device table, ShutdownState, and the fake
// agent that takes the frames for the units. Tests fill these in, call ShutdownProcedure and then
// read the frames, the events and the mock logind's log.
class ShutdownProcedureTest : public ShutdownTest {
  protected:
    // Three units on the line and one reached through another agent; group 0 holds the first
    // and the third.
    void AddDevices() {
        // The delay is in seconds and the restart in minutes: 120 and 1 give the frame S02R0001.
        // Device 1 is marked too but has no delay, device 2 has a delay but no mark, and device 3
        // is marked but not on the line.
        Device(0, CONN_SERIAL, 120, 1).UPSOffState = UPSOFF_ASKED;
        Device(1, CONN_SERIAL, 0).UPSOffState = UPSOFF_ASKED;
        Device(2, CONN_SERIAL, 180);
        Device(3, CONN_TCPIP, 240).UPSOffState = UPSOFF_ASKED;
        // Group members are numbered from 1, so 1 and 3 stand for devices 0 and 2.
        INI.Group[0].UPS[0] = 1;
        INI.Group[0].UPS[1] = 3;
        INI.Group[0].UPSShutdownDelay = 300;
    }
    // Where the mock logind's log stood before the procedure, to read what it added.
    std::size_t LogMark() const { return rig->Log().size(); }
    // The mark is the log's length at an earlier moment. It stays valid because the log only grows
    // while the mock runs.
    std::string LogSince(std::size_t mark) const { return rig->Log().substr(mark); }
};

} // namespace

TEST_F(ShutdownProcedureTest, EachModeSwitchesOffItsUpsUnits) {
    struct Case {
        const char* Name;
        int Mode;
        BYTE AllowedUPSShutdown;
        Frames_t Expected;
        std::vector<BYTE> OffStates; // of devices 0-3 afterwards
    };
    // In the marked mode device 0 alone gets a frame, yet devices 1 and 3 also move from asked to
    // sent: one has no delay, the other is not on the line. The local and group modes leave the
    // marks alone. The local mode takes each serial unit with S01, whatever its own delay; the
    // group mode uses the group's 300 seconds, S05, in place of the members' own.
    const Case cases[] = {
        {"marked units, with their delay and restart",
         SHUTDOWN_MARKED_UPS,
         1,
         {{0, Frame("S02R0001\r")}},
         {UPSOFF_SENT, UPSOFF_SENT, UPSOFF_NONE, UPSOFF_SENT}},
        {"an unknown mode acts as the marked one",
         7,
         1,
         {{0, Frame("S02R0001\r")}},
         {UPSOFF_SENT, UPSOFF_SENT, UPSOFF_NONE, UPSOFF_SENT}},
        {"every unit on the line after 60 s",
         SHUTDOWN_LOCAL_UPS,
         1,
         {{0, Frame("S01\r")}, {1, Frame("S01\r")}, {2, Frame("S01\r")}},
         {UPSOFF_ASKED, UPSOFF_ASKED, UPSOFF_NONE, UPSOFF_ASKED}},
        {"the group's members with its delay and restart",
         SHUTDOWN_GROUP_UPS,
         1,
         {{0, Frame("S05R0001\r")}, {2, Frame("S05R0001\r")}},
         {UPSOFF_ASKED, UPSOFF_ASKED, UPSOFF_NONE, UPSOFF_ASKED}},
        {"a group that allows no UPS shutdown", SHUTDOWN_GROUP_UPS, 0, {}, {1, 1, 0, 1}},
    };
    ASSERT_NO_FATAL_FAILURE(StartLogind());
    INI.System.ShutdownType = 1;
    for (const Case& c : cases) {
        // Set up anew for each case, because the marked mode changes the states that the next case
        // starts from.
        AddDevices();
        INI.Group[0].AllowedUPSShutdown = c.AllowedUPSShutdown;
        INI.Group[0].AllowedUPSReboot = 1;
        ShutdownState.ShutdownGroup = 0;
        // A new fake agent starts with no frames, so each comparison sees those of its own case.
        line = std::make_unique<FakeAgent>(true);
        EXPECT_EQ(ShutdownProcedure(c.Mode), SHUTDOWN_GOING_DOWN) << c.Name;
        EXPECT_EQ(Frames(), c.Expected) << c.Name;
        for (int device = 0; device < 4; ++device)
            EXPECT_EQ(SMDevices[device]->UPSOffState, c.OffStates[device]) << c.Name << device;
        // Without this the shutdown would still count as under way, and the next call would report
        // going down without doing any of its steps.
        ForgetSystemShutdownForTest();
    }
}

TEST_F(ShutdownProcedureTest, ShutdownTypeChoosesTheLogindRequest) {
    struct Case {
        BYTE Type;
        const char* Logged;
    };
    // Type 3 restarts the computer, types 2, 6 and 11 end the user's session, and the others
    // listed here power off.
    const Case cases[] = {
        {0, "PowerOff False"},
        {1, "PowerOff False"},
        {3, "Reboot False"},
        {4, "PowerOff False"},
        {5, "PowerOff False"},
        {7, "PowerOff False"},
        {8, "PowerOff False"},
        {2, "TerminateSession \"c1\""},
        {6, "TerminateSession \"c1\""},
        {11, "TerminateSession \"c1\""},
    };
    ASSERT_NO_FATAL_FAILURE(StartLogind());
    // The types that end a session need one to end; its id is the one expected in the log.
    ASSERT_TRUE(rig->AddSession("c1", "seat0", 65534, "nobody", true)) << rig->CallError();
    for (const Case& c : cases) {
        INI.System.ShutdownType = c.Type;
        // The log keeps the requests of earlier types, and "PowerOff False" is in it from the
        // first case on. Only the part after the mark shows what this type asked for.
        std::size_t mark = LogMark();
        EXPECT_EQ(ShutdownProcedure(SHUTDOWN_MARKED_UPS), SHUTDOWN_GOING_DOWN) << int(c.Type);
        EXPECT_TRUE(rig->WaitForLog(c.Logged)) << int(c.Type);
        std::string added = LogSince(mark);
        EXPECT_NE(added.find(c.Logged), std::string::npos) << int(c.Type) << "\n" << added;
        // One request each: type 8 asks a second time only when the first was refused.
        EXPECT_EQ(added.find("PowerOff", added.find("PowerOff") + 1), std::string::npos)
            << int(c.Type);
        ForgetSystemShutdownForTest();
    }
}

TEST_F(ShutdownProcedureTest, RecordsTheShutdownAndItsReason) {
    ASSERT_NO_FATAL_FAILURE(StartLogind());
    INI.System.ShutdownType = 1;
    ShutdownState.ShutdownReason = REASON_ON_BATTERY;
    ShutdownTimeReason = SHUTTIME_BY_RUNTIME;
    EXPECT_EQ(ShutdownProcedure(SHUTDOWN_MARKED_UPS), SHUTDOWN_GOING_DOWN);
    // The bracket holds the two reasons set above, first why the system shuts down, then what
    // fixed the time.
    EXPECT_NE(EventLog().find("System shutdown started             [2-1]"), std::string::npos)
        << EventLog();
    EXPECT_TRUE(SystemShutdownUnderWay());
}

TEST_F(ShutdownProcedureTest, TheSystemGoesDownOnceHoweverOftenTheProcedureIsCalled) {
    ASSERT_NO_FATAL_FAILURE(StartLogind());
    INI.System.ShutdownType = 1;
    // The user file holds the first run, so that a second one starts meanwhile.
    WriteShutFile("sleep 1");
    std::thread first(
        [] { EXPECT_EQ(ShutdownProcedure(SHUTDOWN_MARKED_UPS), SHUTDOWN_GOING_DOWN); });
    // This event shows that the first run has reached the user file, which holds it for a second.
    // Only then is the second call sure to meet a procedure that is still running.
    ASSERT_TRUE(Eventually(
        [&] { return EventLog().find("Running the user shutdown file") != std::string::npos; }));
    EXPECT_EQ(ShutdownProcedure(SHUTDOWN_MARKED_UPS), SHUTDOWN_REFUSED) << "runs already";
    first.join();
    // The answer depends on the moment: refused while another call is at work, but going down once
    // the request has been made, and then without a second request.
    EXPECT_EQ(ShutdownProcedure(SHUTDOWN_MARKED_UPS), SHUTDOWN_GOING_DOWN) << "under way";
    std::string log = rig->Log();
    // The same position for the first and the last match means that the word does not occur twice.
    EXPECT_EQ(log.find("PowerOff"), log.rfind("PowerOff")) << log;
}

TEST_F(ShutdownProcedureTest, TheUserShutdownFileRunsOnceBeforeTheSystemRequest) {
    ASSERT_NO_FATAL_FAILURE(StartLogind());
    INI.System.ShutdownType = 1;
    std::string ran = dir + "/ran";
    // The file notes its own name, its argument count and whether logind was asked already.
    WriteShutFile("grep -q PowerOff '" + dir + "/logind.log' && echo late >> '" + ran +
                  "'\necho \"$0|$#\" >> '" + ran + "'");
    EXPECT_EQ(ShutdownProcedure(SHUTDOWN_MARKED_UPS), SHUTDOWN_GOING_DOWN);
    // An exact comparison covers three things: a request made before the file ran would put "late"
    // in front, a second run would append another line, and an argument would change the 0.
    EXPECT_EQ(ReadText(ran), DataFolder() + "ups_shut.bat|0\n");
    EXPECT_TRUE(rig->WaitForLog("PowerOff False"));
    std::string events = EventLog();
    EXPECT_NE(events.find("Running the user shutdown file"), std::string::npos) << events;
    EXPECT_NE(events.find("System shutdown started ->"), std::string::npos) << events;
}

TEST_F(ShutdownProcedureTest, OnlyASafeUserFileRunsAndNeverThroughAShell) {
    // Handed to a shell, this folder name would be split at the space and the semicolon, and its
    // touch command would leave a file named x behind. The last two checks look for that file.
    std::string folder = dir + "/a b;$(touch x)";
    fs::create_directories(folder);
    std::string marker = dir + "/ran";
    // Each script appends its own path to one shared marker, so a single look at the marker tells
    // whether any of them ran. The mode is set explicitly, which makes it independent of the
    // umask.
    auto script = [&](const std::string& name, fs::perms perms) {
        std::string path = folder + "/" + name;
        std::ofstream(path) << "#!/bin/sh\necho \"$0|$#\" >> '" << marker << "'\n";
        fs::permissions(path, perms);
        return path;
    };
    std::string safe = script("safe", fs::perms(0755));
    std::string link = folder + "/link";
    fs::create_symlink(safe, link);
    std::string foreign = script("foreign", fs::perms(0755));
    // The mode is the same as that of the accepted file, so the owner is the only reason for the
    // refusal. Giving a file away needs root.
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0) << "the tests run as root";
    struct Case {
        std::string Path;
        USER_FILE_RUN Expected;
    };
    // Refused means that the file was not even tried: others may write to it, it belongs to
    // someone else, or it is a link or a folder. The link is refused although its target would be
    // accepted. A file without the execute bit passes these checks and fails only at the start,
    // hence Failed.
    const Case cases[] = {
        {script("group-writable", fs::perms(0775)), USER_FILE_RUN::Refused},
        {script("world-writable", fs::perms(0757)), USER_FILE_RUN::Refused},
        {link, USER_FILE_RUN::Refused},
        {foreign, USER_FILE_RUN::Refused},
        {folder, USER_FILE_RUN::Refused},
        {folder + "/none", USER_FILE_RUN::Missing},
        {script("not-executable", fs::perms(0644)), USER_FILE_RUN::Failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunUserShutFile(c.Path, std::chrono::seconds(5)), c.Expected) << c.Path;
    // Must come before the accepted file runs, since that run creates the marker.
    EXPECT_FALSE(fs::exists(marker)) << ReadText(marker);
    EXPECT_EQ(RunUserShutFile(safe, std::chrono::seconds(5)), USER_FILE_RUN::Ran);
    EXPECT_EQ(ReadText(marker), safe + "|0\n");
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
    EXPECT_FALSE(fs::exists(folder + "/x"));
}

TEST_F(ShutdownProcedureTest, AUserFileThatKeepsRunningDoesNotHoldTheShutdown) {
    std::string path = dir + "/slow";
    std::ofstream(path) << "#!/bin/sh\nsleep 5\n";
    fs::permissions(path, fs::perms(0755));
    // The script sleeps for five seconds against a limit of 200 ms, so the call has to return on
    // the limit and not on the script's end.
    EXPECT_EQ(RunUserShutFile(path, std::chrono::milliseconds(200)), USER_FILE_RUN::TimedOut);
}

TEST_F(ShutdownProcedureTest, ARefusalInAConsoleDebugRunCancelsTheCountdown) {
    ASSERT_NO_FATAL_FAILURE(StartLogind());
    // The cancel needs a unit on the line to send its frame to; without one there would be nothing
    // to compare below.
    Device(0);
    Debug.ConsoleRun = Debug.Console = true;
    ShutdownState.CountdownState = COUNTDOWN_AUTOMATIC;
    INI.System.ShutdownType = 1;
    // The refusal comes before logind is asked: the mock is running and could take a request, but
    // its log must stay without a PowerOff.
    EXPECT_EQ(ShutdownProcedure(SHUTDOWN_MARKED_UPS), SHUTDOWN_REFUSED);
    EXPECT_EQ(rig->Log().find("PowerOff"), std::string::npos);
    EXPECT_FALSE(SystemShutdownUnderWay());
    // The countdown's cancel switches the first unit on the line back on.
    EXPECT_EQ(Frames(), (Frames_t{{0, Frame("CS\r")}}));
    EXPECT_EQ(ShutdownState.CountdownState, COUNTDOWN_IDLE);
    EXPECT_EQ(ShutdownState.CountdownCancelled, 1);
    EXPECT_NE(EventLog().find("Shutdown countdown cancelled"), std::string::npos);
}

TEST_F(ShutdownProcedureTest, AFailedRequestIsRecordedAndTheAgentKeepsMonitoring) {
    // No logind on the bus: the request cannot be made.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir + "/no_bus").c_str(), 1);
    Device(0);
    INI.System.ShutdownType = 1;
    // The failure shows only after the request was tried, but it ends like a refusal: the shutdown
    // is not under way, the countdown is cancelled and the unit gets CS.
    EXPECT_EQ(ShutdownProcedure(SHUTDOWN_MARKED_UPS), SHUTDOWN_REFUSED);
    EXPECT_FALSE(SystemShutdownUnderWay());
    EXPECT_NE(EventLog().find("ExitWindowsEx error:"), std::string::npos) << EventLog();
    EXPECT_EQ(Frames(), (Frames_t{{0, Frame("CS\r")}}));
    EXPECT_EQ(ShutdownState.CountdownCancelled, 1);
    // Not stuck: a later procedure runs again.
    EXPECT_EQ(ShutdownProcedure(SHUTDOWN_MARKED_UPS), SHUTDOWN_REFUSED);
    // One frame from each of the two calls, so the second went through the whole procedure and did
    // not stop at a leftover state.
    EXPECT_EQ(line->Seen().size(), 2u);
}

TEST_F(ShutdownProcedureTest, AfterHibernatingTheAgentStartsAfreshAndKeepsMonitoring) {
    struct Case {
        BYTE HibernateSupport;
        BYTE ShutdownType;
    };
    ASSERT_NO_FATAL_FAILURE(StartLogind());
    // Listening has to start before the first hibernation, because the signal sent by the mock
    // below is what lets the procedure return.
    ASSERT_EQ(StartPowerSignals(), 0);
    // Two ways lead to hibernation: HibernateSupport turns type 1, otherwise a power-off, into it,
    // while types 9 and 10 hibernate with the support switched off.
    for (const Case& c : {Case{1, 1}, Case{0, 9}, Case{0, 10}}) {
        INI.System.HibernateSupport = c.HibernateSupport;
        INI.System.ShutdownType = c.ShutdownType;
        SM_DEV& dev = Device(0);
        // State from before the sleep, which the resume must clear: the status word, the active
        // event with its start time, the group's wait and the countdown. The battery life is there
        // to show what must survive.
        dev.UPSShutStatus.StatusWord = ST_ON_BATTERY | ST_LOW_BATTERY;
        dev.UPSShutStatus.BatteryLife = 600;
        DeviceEvents[0][EVENT_ON_BATTERY].Active = 1;
        DeviceEvents[0][EVENT_ON_BATTERY].StartTime = 1'700'000'000;
        // Its group has seen all its members on battery for a minute.
        std::strcpy(INI.Group[0].Name, "Pair");
        INI.Group[0].UPS[0] = 1;
        INI.Group[0].AllowedSystemShutdown = 1;
        INI.Group[0].SystemShutdownDelay = 5;
        EvaluateGroups(1'700'000'000);
        EvaluateGroups(1'700'000'060);
        SetBlockCountdown(0);
        ShutdownState.CountdownState = COUNTDOWN_AUTOMATIC;
        std::size_t mark = rig->Log().size();
        int result = -1;
        // The procedure returns only after the resume, so it runs in its own thread while this one
        // plays the part of the computer that sleeps and wakes.
        std::thread procedure([&] { result = ShutdownProcedure(SHUTDOWN_MARKED_UPS); });
        EXPECT_TRUE(Eventually([&] {
            return rig->Log().find("Hibernate False", mark) != std::string::npos;
        })) << rig->Log();
        EXPECT_TRUE(Eventually([] { return NoThreadTest.load(); }))
            << "the hang check rests while the computer sleeps";
        // The value false announces the end of the sleep. It is sent only after the request has
        // appeared in the log and the hang check rests, so the procedure is already in its
        // sleeping phase.
        ASSERT_TRUE(rig->EmitManagerSignal("PrepareForSleep", false));
        // The result is written by the other thread and may be read only after the join.
        procedure.join();
        EXPECT_EQ(result, SHUTDOWN_RESUMED) << int(c.ShutdownType);
        EXPECT_FALSE(NoThreadTest);
        EXPECT_FALSE(SystemShutdownUnderWay());
        EXPECT_EQ(BlockCountdown(), COUNTDOWN_NONE);
        EXPECT_EQ(dev.UPSShutStatus.StatusWord, 0);
        EXPECT_EQ(dev.UPSShutStatus.BatteryLife, 600) << "beyond the fresh part";
        EXPECT_EQ(DeviceEvents[0][EVENT_ON_BATTERY].Active, 0);
        EXPECT_EQ(DeviceEvents[0][EVENT_ON_BATTERY].StartTime, 0u);
        EXPECT_EQ(ShutdownState.CountdownState, COUNTDOWN_IDLE);
        EXPECT_EQ(CompletedCycleState.CountdownCandidate, NO_CANDIDATE);
        // The group's wait starts afresh too.
        dev.UPSShutStatus.StatusWord = ST_ON_BATTERY;
        EvaluateGroups(1'700'000'100);
        // The group's delay of 5 minutes is 300 seconds, and all of them are left. Had the wait
        // begun at 1'700'000'000 been kept, 100 seconds would have passed and 200 would remain.
        EXPECT_EQ(CycleState.CountdownCandidate, 300);
        // The evaluation above may leave a countdown behind, so it is cleared before the next case
        // sets up its own.
        SetBlockCountdown(COUNTDOWN_NONE);
    }
    EXPECT_NE(EventLog().find("Hibernation state forced"), std::string::npos);
}
