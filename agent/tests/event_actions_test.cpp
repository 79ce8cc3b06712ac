/*
 * Drives the actions of UPS and group events (log, messages, shutdown, program start, mail, SMS)
 * and checks what arrives at the far end: the event log, stdout, a listener, a scripted modem or
 * CycleState. Typically a test fills in the on-battery job, then RunOnBattery builds the event
 * tables, marks the event active and runs what is due. Other tests call ExecuteAction directly and
 * need no job. Jobs must be set before the first RunOnBattery, because the tables are built there.
 * INI, CycleState, EventDevice and the bindings are globals shared by the tests, so the fixture
 * resets them around each one.
 */
#include "agent/events/event_actions.h"

#include "agent/control_cycle.h"
#include "agent/events/event_recorder.h"
#include "agent/events/event_tables.h"
#include "agent/events/program_action.h"
#include "agent/events/ups_events.h"
#include "agent/tests/companion_client.h"
#include "common/config/connection_kinds.h"
#include "common/config/device_type.h"
#include "common/debug_print.h"
#include "common/language_texts.h"
#include "common/messages/gsm_modem.h"
#include "common/messages/smtp_client.h"
#include "platform/pseudo_terminal.h"
#include "tests/rig/loopback_listener.h"
#include "tests/rig/mailslot_listener.h"
#include "tests/rig/scripted_modem.h"
#include "tests/rig/smtp_server.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sstream>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// RunOnBattery rebuilds the tables only at exactly this time, so later moments are written as T0
// plus an offset.
constexpr std::uint32_t T0 = 1700000000;

// N is deduced from the array, so a long value is cut to fit and still terminated. The "%s"
// matters because some values contain percent signs themselves.
template <std::size_t N> void Set(char (&field)[N], const std::string& value) {
    std::snprintf(field, N, "%s", value.c_str());
}

// A missing file reads as an empty string. NUL and CR bytes survive, which the argument and mail
// tests compare.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives the line without its newline, or an empty string when the file is missing or empty.
std::string LastLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
}

// The size check must come first: with a shorter text the subtraction would wrap around and
// compare would throw.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the mail client traced; it traces from its mail thread.
std::mutex MailTraceLock;
// Guarded by MailTraceLock. It outlives a single test, so SetUp clears it.
std::string MailTrace;
int RecordMailTrace(const char* text) {
    std::lock_guard guard(MailTraceLock);
    MailTrace += text;
    return 0;
}
// Returns a copy made under the lock, so a test can search it while the mail thread goes on
// appending.
std::string MailTraced() {
    std::lock_guard guard(MailTraceLock);
    return MailTrace;
}
void ClearMailTrace() {
    std::lock_guard guard(MailTraceLock);
    MailTrace.clear();
}

// A server that takes connections and never says a word.
class SilentServer {
  public:
    // Nothing ever calls accept: the kernel completes the connection from the listen backlog, so a
    // client gets connected but receives no byte.
    SilentServer() : fd(LoopbackListener(port)) {}
    ~SilentServer() { ::close(fd); }
    WORD Port() const { return port; }
    // True once a client has connected, waiting up to five seconds.
    bool Connected() {
        // A listening socket turns readable once a connection waits to be accepted. A timeout (0)
        // or an error (-1) both count as not connected.
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, 5000) == 1;
    }

  private:
    WORD port = 0; // before fd, which sets it
    int fd;
};

// The agent's block and a UPS "UPS1" on battery as device 0, whose actions run for real.
class EventActionsTest : public AgentSandbox {
  protected:
    void SetUp() override {
        AgentSandbox::SetUp();
        INI = INI_STRUCTURE{};
        ASSERT_EQ(AllocTexts(), 0);
        ASSERT_EQ(LoadTexts(TEXTS_WARDEN, 0), 0);
        fs::create_directories(DataFolder());
        // A log left behind would spoil the test that expects no file at all.
        fs::remove(EventLog());
        INI.System.EventLog = 2; // the file only
        SMHeader->EventLog = 2;
        Set(SMHeader->EventLogFile, EVENT_LOG_FILE_NAME);
        SetBlockCountdown(COUNTDOWN_NONE);
        ResetCycleState();
        InstallEventActions();
        ClearMailTrace();
        SM_DEV& dev = *SMDevices[0];
        Set(dev.Name, "UPS1");
        dev.DeviceType = DEVTYPE_KAVOR;
        for (SENSOR_DATA& sensor : dev.SensorData) sensor.State = SENSOR_ABSENT;
        dev.UPSShutStatus.StatusWord = ST_ON_BATTERY;
        dev.UPSShutStatus.Battime = VALUE_NOT_AVAILABLE;
        // The 85 that $REMCAP expands to in the message and program tests.
        dev.UPSShutStatus.Batcap = 85;
        // A delay that lets the shutdown action mark the UPS; with -1 it stays UPSOFF_NONE.
        dev.UPSShutdownDelay = 120;
        // No job is set yet, as INI was just cleared; RunOnBattery builds the tables again after a
        // test has filled in its jobs.
        BuildEventTables(0);
        // ExecuteAction has no device parameter; it works for EventDevice, or for CurrentGroup
        // when EventDevice is NO_INDEX.
        EventDevice = 0;
        CurrentGroup = NO_INDEX;
    }
    void TearDown() override {
        // Mail and modem are closed while their bindings still stand; only then are the bindings
        // reset.
        MapiClose();
        GSM_Close();
        SmtpBinding = SMTP_BINDING{};
        GsmBinding = GSM_BINDING{};
        EventHooks = EVENT_HOOKS{};
        // The pipe server is a local of the test body and already destroyed here, so the pointer
        // to it must not stay.
        SetActionPipe(nullptr);
        EventDevice = NO_INDEX;
        CurrentGroup = NO_INDEX;
        Debug = DEBUG_STATE{};
        fs::remove(EventLog());
        FreeText();
        AgentSandbox::TearDown();
    }

    static fs::path EventLog() { return fs::path(DataFolder()) / EVENT_LOG_FILE_NAME; }
    static INI_JOB& OnBatteryJob() { return INI.Jobs[EVENT_ON_BATTERY]; }
    // The on-battery event, active since T0 with the jobs as they stand, at agent time now.
    static void RunOnBattery(std::uint32_t now = T0) {
        // A call at a later time keeps the tables, and with them the last run times from which the
        // intervals count.
        if (now == T0) BuildEventTables(0);
        // The start stays T0 even when now is later, so the event counts as one that has lasted
        // since then.
        UpdateEventActivity(TABLE_DEVICE, 0, EVENT_ON_BATTERY, true, T0);
        RunDueActions(TABLE_DEVICE, 0, EVENT_ON_BATTERY, now);
    }
    // Messages carry the device name in front of the text; the log line has the bare text after
    // its own name column.
    static std::string OnBatteryText() { return "UPS1: "s + Text(17); }
};

} // namespace

TEST_F(EventActionsTest, LogWritesTheEventLineAndTracesTheAction) {
    OnBatteryJob().Log = 1;
    Debug.Console = true;
    testing::internal::CaptureStdout();
    RunOnBattery();
    std::string traced = testing::internal::GetCapturedStdout();
    EXPECT_EQ(traced, "\nN:UPS1 S:4 E:2 A:0 - Log->"s + Text(17) + "\n");
    std::string line = LastLine(EventLog());
    // Only the end is compared: the padded name, the event number in two digits (02) and the text.
    EXPECT_TRUE(EndsWith(line, " UPS1             02 "s + Text(17))) << line;
}

TEST_F(EventActionsTest, WithoutTheEventLogNoLine) {
    OnBatteryJob().Log = 1;
    // SMHeader->EventLog still holds 2 from SetUp, so the INI value alone must be enough to stop
    // the line.
    INI.System.EventLog = EVENTLOG_OFF;
    RunOnBattery();
    EXPECT_FALSE(fs::exists(EventLog()));
}

TEST_F(EventActionsTest, ALostLinkIsLoggedWithItsMark) {
    SM_DEV& dev = *SMDevices[0];
    struct Case {
        BYTE Connection, ErrorCount;
        const char* Mark;
    };
    // Serial and modem links give S whatever the error count. On TCP/IP the count decides: 0 and 3
    // give R, 254 gives N, 255 gives P. The SNMP case with 4 gives N.
    for (const Case& c :
         {Case{CONN_SERIAL, 9, "S"}, Case{CONN_MODEM, 255, "S"}, Case{CONN_TCPIP, 0, "R"},
          Case{CONN_TCPIP, 3, "R"}, Case{CONN_SNMP, 4, "N"}, Case{CONN_TCPIP, 254, "N"},
          Case{CONN_TCPIP, 255, "P"}}) {
        dev.Connection = c.Connection;
        dev.ErrorCount = c.ErrorCount;
        ExecuteAction(EVENT_COMM_LOST, ACTION_LOG, false);
        std::string line = LastLine(EventLog());
        EXPECT_TRUE(EndsWith(line, " 00 "s + Text(15) + " [" + c.Mark + "]")) << line;
    }
    // The device still has the connection and error count of the last case, yet another event's
    // line ends with its text and no mark.
    ExecuteAction(EVENT_ON_BATTERY, ACTION_LOG, false);
    EXPECT_TRUE(EndsWith(LastLine(EventLog()), " 02 "s + Text(17)));
}

TEST_F(EventActionsTest, LocalMessageReachesTheCompanion) {
    PipeServer pipe(*sm, {});
    ASSERT_EQ(pipe.Start(), 0);
    SetActionPipe(&pipe);
    CompanionClient companion;
    // The server must have counted the companion before the action runs, or the message could go
    // out with nobody connected.
    ASSERT_TRUE(Eventually([&] { return pipe.ConnectedCount() == 1; }));
    OnBatteryJob().LocalMessage = 1;
    RunOnBattery();
    Bytes frame = companion.Read();
    // Length byte, type byte, text, stamp: the check guarantees at least one text byte, so the
    // iterator range below cannot run backwards.
    ASSERT_GT(frame.size(), 2 + sizeof(PIPE_MESSAGE_STAMP));
    // The length byte counts the whole frame, itself included.
    EXPECT_EQ(frame[0], frame.size());
    EXPECT_EQ(frame[1], MEX_MESSAGE);
    std::string text(frame.begin() + 2, frame.end() - sizeof(PIPE_MESSAGE_STAMP));
    EXPECT_EQ(text, OnBatteryText());
    EXPECT_EQ(frame[frame.size() - 2], 1); // entry 1 of the list
    EXPECT_EQ(sm->Messages.Count(), 1);
}

TEST_F(EventActionsTest, NetMessageRepeatsEveryIntervalWhileTheEventLasts) {
    MailslotListener listener;
    INI.MessConfigType = 1;
    Set(INI.Mess[0].Name, "127.0.0.1");
    OnBatteryJob().NetMessage = 1;
    OnBatteryJob().NetMessageInterval = 10;
    Set(OnBatteryJob().Message, "$NAME on battery at $REMCAP_%, $SYSNAME");
    Set(INI.System.Name, "Cost $5");
    // The dollar sign of "Cost $5" arrives as a NUL byte. The literal is split behind it because
    // "\05" would be read as a single octal escape, and the s suffix keeps the embedded NULs in
    // the string.
    std::string payload = UdpLocalHostName() + "\0\0UPS1: UPS1 on battery at 85%, Cost \0"
                                               "5\0"s;
    RunOnBattery(T0);
    EXPECT_EQ(listener.Next(), payload);
    // With an interval of 10 and a run at T0, T0 + 9 is too early and T0 + 10 is due, so the limit
    // itself counts.
    RunOnBattery(T0 + 9);
    EXPECT_EQ(listener.Next(200), "<none>");
    RunOnBattery(T0 + 10);
    EXPECT_EQ(listener.Next(), payload);
}

TEST_F(EventActionsTest, ShutdownRequestsTheSystemShutdownAndMarksTheUps) {
    OnBatteryJob().Shutdown = 1;
    RunOnBattery();
    // The action only leaves a request in CycleState; the device index names the source here and
    // the group index stays NO_INDEX.
    EXPECT_EQ(CycleState.ShutdownRequest, 1);
    EXPECT_EQ(CycleState.ShutdownReasonCode, EVENT_ON_BATTERY);
    EXPECT_EQ(CycleState.CountdownCandidate, 0);
    EXPECT_EQ(CycleState.ShutdownDeviceIndex, 0);
    EXPECT_EQ(CycleState.ShutdownGroupIndex, NO_INDEX);
    EXPECT_EQ(SMDevices[0]->UPSOffState, UPSOFF_ASKED);
}

TEST_F(EventActionsTest, AGroupShutdownNamesTheGroupAndAUpsWithoutDelayStaysOn) {
    SMDevices[0]->UPSShutdownDelay = -1;
    ExecuteAction(EVENT_ON_BATTERY, ACTION_SHUTDOWN, false);
    EXPECT_EQ(SMDevices[0]->UPSOffState, UPSOFF_NONE);
    // Clears the first request, so that the checks below cannot pass on what it left.
    ResetCycleState();
    // A group event runs without a device: the request then carries the group index, and the
    // reason code is the group's event number.
    EventDevice = NO_INDEX;
    CurrentGroup = 3;
    ExecuteAction(7, ACTION_SHUTDOWN, false);
    EXPECT_EQ(CycleState.ShutdownRequest, 1);
    EXPECT_EQ(CycleState.ShutdownReasonCode, 7);
    EXPECT_EQ(CycleState.ShutdownGroupIndex, 3);
    EXPECT_EQ(CycleState.ShutdownDeviceIndex, NO_INDEX);
}

TEST_F(EventActionsTest, ExecuteKeepsEveryExpandedMacroOneArgument) {
    // No system bus behind the address: no user session, so the program starts directly.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir + "/no_bus_here").c_str(), 1);
    fs::path script = fs::path(DataFolder()) / "record-args.sh";
    fs::path record = dir + "/args";
    // Writes each argument followed by a NUL. The output goes to a .part file that is renamed at
    // the end, so once the record exists it is complete.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << record.string()
                          << ".part' && mv '" << record.string() << ".part' '" << record.string()
                          << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    // Blanks, quotes and shell characters in the names would split an argument or run a command if
    // the expanded line went through a shell.
    Set(SMDevices[0]->Name, "U 1;\"x\" $(id)");
    Set(INI.System.Name, "A 'B'; C|`id`");
    OnBatteryJob().Execute = 1;
    Set(OnBatteryJob().File, "record-args.sh");
    // The line is split into arguments before the macros are expanded, so a value with blanks
    // stays whole. The semicolon goes with the $SYSNAME token, the tab separates, and the empty
    // quotes give an empty last argument.
    Set(OnBatteryJob().FileParameter, "$NAME \"at $REMCAP_% of $NAME\" $SYSNAME; plain\t\"\"");
    RunOnBattery();
    // The program runs on its own after the action has returned, so its result has to be waited
    // for.
    ASSERT_TRUE(Eventually([&] { return fs::exists(record); }));
    EXPECT_EQ(ReadFile(record), "U 1;\"x\" $(id)\0at 85% of U 1;\"x\" $(id)\0A 'B'; C|`id`\0"
                                "plain\0\0"s);
    fs::remove(script);
}

TEST_F(EventActionsTest, ExecuteWithoutAProgramStartsNothingAndWaitsForItsInterval) {
    OnBatteryJob().Execute = 1;
    OnBatteryJob().ExecuteInterval = 60;
    Set(OnBatteryJob().File, "not-there.sh");
    Set(OnBatteryJob().FileParameter, "-n \"$NAME\"");
    Debug.Console = Debug.ConsoleRun = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunExecuteAction(EVENT_ON_BATTERY, "UPS1", false), EXECUTE_NO_FILE);
    // The traced command line has its macros expanded and its quotes removed; 99 is the value of
    // EXECUTE_NO_FILE.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nExecute -> UPS1:   File: not-there.sh   Command line: -n UPS1  Result: 99\n");
    Debug = DEBUG_STATE{};
    RunOnBattery();
    // The failed start is recorded as a run too, so the next attempt waits for the interval
    // instead of coming with every cycle.
    EXPECT_EQ(DeviceEvents[0][EVENT_ON_BATTERY].Actions[ACTION_EXECUTE].LastRun, T0);
}

TEST_F(EventActionsTest, EmailArrivesAtTheServer) {
    SmtpServer server(dir + "/smtp", {"plain"});
    ASSERT_NE(server.Port(), 0);
    SmtpBinding.Trace = RecordMailTrace;
    INI_EMAILCONFIG& email = INI.EmailConfig;
    email.Allowed = 1;
    email.Timeout = 10;
    Set(email.Server, "127.0.0.1");
    email.Port = server.Port();
    Set(email.Domain, "kestrel-host");
    Set(email.Name, "Warden");
    Set(email.Address, "warden@example.com");
    Set(email.Subject, "UPS alarm");
    Set(INI.Email[0].Name, "Alice");
    Set(INI.Email[0].EmailAddress, "alice@example.com");
    OnBatteryJob().Email = 1;
    RunOnBattery();
    fs::path mail = dir + "/smtp/mail-0";
    ASSERT_TRUE(Eventually([&] { return fs::exists(mail); })) << MailTraced();
    // The blank line ends the headers, so this pins the whole body: the message and one line end.
    EXPECT_TRUE(EndsWith(ReadFile(mail), "\r\n\r\n" + OnBatteryText() + "\r\n")) << ReadFile(mail);
}

TEST_F(EventActionsTest, EmailToAServerThatNeverAnswersHoldsUpNothing) {
    SilentServer server;
    SmtpBinding.Trace = RecordMailTrace;
    INI.EmailConfig.Allowed = 1;
    // Long enough that the mail thread is still waiting when the checks below run.
    INI.EmailConfig.Timeout = 255;
    Set(INI.EmailConfig.Server, "127.0.0.1");
    INI.EmailConfig.Port = server.Port();
    Set(INI.Email[0].Name, "Alice");
    Set(INI.Email[0].EmailAddress, "alice@example.com");
    OnBatteryJob().Email = 1;
    OnBatteryJob().Log = 1;
    RunOnBattery();
    // The action came back while the mail thread still waits for the greeting.
    EXPECT_TRUE(server.Connected());
    // No timeout traced means the thread had not given up, so the action cannot have returned
    // because the wait was over.
    EXPECT_EQ(MailTraced().find("TIMEOUT"), std::string::npos);
    EXPECT_TRUE(EndsWith(LastLine(EventLog()), Text(17)));
}

TEST_F(EventActionsTest, EmailThatIsNotAllowedIsTraced) {
    // EmailConfig.Allowed is still 0 from the cleared INI, so the job asks for a mail that the
    // configuration forbids.
    OnBatteryJob().Email = 1;
    Debug.Console = true;
    testing::internal::CaptureStdout();
    RunOnBattery();
    std::string traced = testing::internal::GetCapturedStdout();
    EXPECT_NE(traced.find("\nMAPI_InitApplication return error !\n"), std::string::npos) << traced;
}

TEST_F(EventActionsTest, SmsGoesOutThroughTheModem) {
    ScriptedModem modem;
    INI.SMSConfig.Allowed = 1;
    Set(INI.SMSConfig.Port, modem.Path());
    Set(INI.SMSConfig.SMSCentre, "+123456");
    Set(INI.SMS[0].Name, "Ops");
    Set(INI.SMS[0].TelNumber, "+1234567");
    OnBatteryJob().SMS = 1;
    Set(OnBatteryJob().Message, "hello");
    RunOnBattery();
    // "UPS1: hello" to +1234567 through the centre +123456.
    EXPECT_EQ(modem.Pdus(), std::vector<std::string>{"0491214365"
                                                     "1100"
                                                     "0791214365F7"
                                                     "0000AA"
                                                     "0B55E834A603A1CB6CF61B"});
    // The modem stays initialised after the message; GSM_Close in TearDown ends that.
    EXPECT_TRUE(GsmInitialised());
    EXPECT_FALSE(GsmSending);
}

TEST_F(EventActionsTest, AModemPortThatCannotBeOpenedIsRecordedOnce) {
    INI.SMSConfig.Allowed = 1;
    Set(INI.SMSConfig.Port, dir + "/no-modem");
    Set(INI.SMSConfig.SMSCentre, "+123456");
    Set(INI.SMS[0].Name, "Ops");
    Set(INI.SMS[0].TelNumber, "+1234567");
    Debug.Console = true;
    testing::internal::CaptureStdout();
    ExecuteAction(EVENT_ON_BATTERY, ACTION_SMS, false);
    // The second try fails as well, but must not add another line to the log.
    ExecuteAction(EVENT_ON_BATTERY, ACTION_SMS, false);
    std::string traced = testing::internal::GetCapturedStdout();
    EXPECT_NE(traced.find("\nGSM_InitApplication return error: 1 !\n"), std::string::npos);
    std::string log = ReadFile(EventLog());
    std::string line = "    Cannot open GSM modem port " + dir + "/no-modem !\n";
    // Must come before the comparison below: without a match, find and rfind would both give npos
    // and count as equal.
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // The first and the last match are the same, so the line stands there exactly once.
    EXPECT_EQ(log.find(line), log.rfind(line));
}
