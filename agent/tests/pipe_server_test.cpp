/*
 * Drives the companion pipe server over its real socket: test clients send raw frames, and the
 * hook calls or reply frames that result are compared with expected ones. The fixture builds the
 * server on the sandbox's shared memory, with hooks that append to a locked log and a clock the
 * test moves by hand. Frames are handled on another thread, so a check that nothing happened needs
 * a point to wait for first, such as a later frame's hook call. Two plain tests need no server and
 * put tables of cases to the decision functions directly.
 */
#include "agent/companions/pipe_server.h"
#include "agent/tests/companion_client.h"
#include "common/debug_print.h"
#include "common/language_texts.h"
#include "platform/named_event.h"

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <sys/stat.h>

namespace {

// The fake clock starts here and stands still until a test moves it, so message stamps and ages
// can be foretold.
constexpr std::uint32_t T0 = 1700000000;

// What the hooks were asked to do, in order; they run on the pipe's reader thread.
class HookLog {
  public:
    void Add(const std::string& call) {
        std::lock_guard guard(lock);
        calls.push_back(call);
    }
    void Clear() {
        std::lock_guard guard(lock);
        calls.clear();
    }
    // Hands out a copy, so the caller can compare it without the lock while the reader thread goes
    // on adding.
    std::vector<std::string> Calls() {
        std::lock_guard guard(lock);
        return calls;
    }
    // Waits until the last call is the given one.
    bool WaitFor(const std::string& call) {
        // Looks at the last call only: a call already followed by another is missed, and an old
        // one still at the end satisfies the wait at once. The lock is taken anew for each try, so
        // Add gets in between tries.
        return Eventually([&] {
            std::lock_guard guard(lock);
            return !calls.empty() && calls.back() == call;
        });
    }

  private:
    std::mutex lock;
    std::vector<std::string> calls;
};

class PipeServerTest : public AgentSandbox {
  protected:
    void SetUp() override {
        AgentSandbox::SetUp();
        // The texts have to be loaded before a shutdown is refused, since the refusal is shown to
        // the companion as one of them.
        ASSERT_EQ(AllocTexts(), 0);
        ASSERT_EQ(LoadTexts(TEXTS_WARDEN, 0), 0);
        PIPE_HOOKS hooks;
        hooks.LocalUpsOff = [this](std::uint16_t d) { log.Add("ups off " + std::to_string(d)); };
        hooks.ShutdownNow = [this] { log.Add("shutdown now"); };
        hooks.CommandedCountdown = [this](std::uint16_t d) {
            log.Add("countdown " + std::to_string(d));
        };
        // Also serves as the end marker that SendAndSettle waits for.
        hooks.CancelCountdown = [this] { log.Add("cancel"); };
        hooks.StopAgent = [this] { log.Add("stop"); };
        hooks.Now = [this] { return now.load(); };
        server = std::make_unique<PipeServer>(*sm, hooks);
        ASSERT_EQ(server->Start(), 0);
    }
    void TearDown() override {
        // The server works on the sandbox's shared memory and its hooks point into this fixture,
        // so it has to go before either is torn down.
        server.reset();
        // Debug is global; a console run left on would let a stop request through in a later test.
        Debug.ConsoleRun = false;
        AgentSandbox::TearDown();
    }

    // n clients, each accepted by the server.
    std::vector<std::unique_ptr<CompanionClient>> Connect(int n) {
        std::vector<std::unique_ptr<CompanionClient>> clients;
        // Counting from the present number lets a test connect more clients later: with 19
        // connected, Connect(1) waits for 20.
        int before = server->ConnectedCount();
        for (int i = 0; i < n; ++i) clients.push_back(std::make_unique<CompanionClient>());
        EXPECT_TRUE(Eventually([&] { return server->ConnectedCount() == before + n; }));
        return clients;
    }

    // Sends the frames, then a cancel, and waits for the cancel: the reader takes one
    // connection's frames in order, so everything before it has been handled.
    void SendAndSettle(const CompanionClient& client, const std::vector<Bytes>& frames) {
        // The log must not already end in "cancel", or the wait returns before these frames are
        // handled; clear it between rounds. A failed ASSERT leaves only this helper, not the
        // calling test.
        for (const Bytes& frame : frames) client.Send(frame);
        client.Send({2, MEX_CANCELCOUNTDOWN});
        ASSERT_TRUE(log.WaitFor("cancel"));
    }

    HookLog log;
    // Atomic because the server may ask for the time on its own thread while the test moves it.
    std::atomic<std::uint32_t> now{T0};
    // Declared after the log and the clock, so it is destroyed before them if TearDown has not
    // already done so.
    std::unique_ptr<PipeServer> server;
};

// Delay goes low byte first: 30 becomes 1E 00. The leading 6 is the whole frame's length, itself
// included.
Bytes Shutdown(std::uint16_t delay, std::uint8_t system, std::uint8_t deviceOff) {
    return {6, MEX_SHUTDOWN, std::uint8_t(delay), std::uint8_t(delay >> 8), system, deviceOff};
}

// Drops the two header bytes and the stamp at the end. The frame must be at least that long, so
// check for an empty one first.
std::string MessageText(const Bytes& frame) {
    return std::string(frame.begin() + 2, frame.end() - sizeof(PIPE_MESSAGE_STAMP));
}
// The entry number is the last byte but one; a stamp ending in 1, 20 belongs to entry 1.
std::uint8_t MessageEntry(const Bytes& frame) {
    return frame[frame.size() - 2];
}

TEST(PipeFrames, ShutdownRequestsAreDecidedAgainstTheRunningCountdown) {
    struct Case {
        std::uint16_t delay;
        std::uint8_t system;
        std::uint16_t countdown;
        SHUTDOWN_DECISION decision;
    };
    // A request without the system flag is ignored whatever its delay. With it, delay 0 acts at
    // once even while a countdown runs, and any other delay must be shorter than the running
    // countdown: 19 against 20 replaces it, 20 against 20 is refused. With no countdown the value
    // is 0xFFFF, so 30 passes the same comparison.
    const Case cases[] = {
        {30, 0, 0xFFFF, SHUTDOWN_DECISION::Ignored},
        {0, 0, 0xFFFF, SHUTDOWN_DECISION::Ignored},
        {0, 1, 15, SHUTDOWN_DECISION::Immediate},
        {30, 1, 0xFFFF, SHUTDOWN_DECISION::Countdown}, // no countdown runs
        {19, 1, 20, SHUTDOWN_DECISION::Countdown},
        {20, 1, 20, SHUTDOWN_DECISION::Refused},
        {30, 1, 20, SHUTDOWN_DECISION::Refused},
    };
    for (const Case& c : cases) {
        PIPE_SHUTDOWN request{6, MEX_SHUTDOWN, {}, c.system, 1};
        request.Delay = c.delay;
        EXPECT_EQ(DecideShutdownRequest(request, c.countdown), c.decision)
            << c.delay << " " << int(c.system) << " " << c.countdown;
    }
}

TEST(PipeFrames, TrayStateFollowsTheCycleSummary) {
    struct Case {
        std::uint8_t comm;
        std::uint16_t status;
        TRAY_STATE state;
    };
    // The rows fix the order of precedence. Comm above 200 wins over any status, so 201 on battery
    // is a lost link while 200 still counts as good; then battery wins over overload. The
    // lost-link status bit with comm 0 gives only an alarm.
    const Case cases[] = {
        {0, 0, TRAY_NORMAL},
        {200, 0, TRAY_NORMAL},
        {201, ST_ON_BATTERY, TRAY_COMMLOST},
        {0, ST_ON_BATTERY | ST_OVERLOAD, TRAY_ONBATTERY},
        {0, ST_OVERLOAD, TRAY_ALARM},
        {0, ST_COMM_LOST, TRAY_ALARM},
        {0, ST_ON_BYPASS | ST_TEST | ST_BYPASS_FEED, TRAY_NORMAL}, // outside 0xC3D7
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrayStateOf(c.comm, c.status), c.state) << int(c.comm) << " " << c.status;
}

TEST_F(PipeServerTest, EveryAgentFrameReachesEveryCompanion) {
    auto clients = Connect(2);
    struct Case {
        std::function<void()> send;
        Bytes wire;
    };
    // Kinds are written as plain numbers, so renumbering a constant fails here, while tests that
    // use the names would not notice. Words travel low byte first: 300 is 0x012C and arrives as 2C
    // 01.
    const Case cases[] = {
        {[&] { server->PipeSendChangeIcon(TRAY_ONBATTERY, 300); }, {5, 10, 3, 0x2C, 0x01}},
        {[&] { server->PipeSendCountdown(0x1234); }, {4, 11, 0x34, 0x12}},
        {[&] { server->PipeSendAbortCountdown(); }, {2, 12}},
        {[&] { server->PipeSendAbortMex(); }, {2, 13}},
        {[&] { server->PipeSendAbortApp(); }, {2, 15}},
    };
    for (const Case& c : cases) {
        c.send();
        for (auto& client : clients) EXPECT_EQ(client->Read(), c.wire);
    }
}

TEST_F(PipeServerTest, MessageFrameCarriesTextTimeAndEntry) {
    auto clients = Connect(1);
    ASSERT_EQ(server->PipeShowMessage("UPS on battery"), 0);
    Bytes frame = clients[0]->Read();
    // 14 characters of text, 2 header bytes and 8 stamp bytes make 24.
    ASSERT_EQ(frame.size(), 14u + 10u);
    EXPECT_EQ(frame[0], frame.size());
    EXPECT_EQ(frame[1], MEX_MESSAGE);
    EXPECT_EQ(MessageText(frame), "UPS on battery");
    std::time_t t = T0;
    std::tm local{};
    // The stamp is in local time, so the expected one is worked out in the zone of the machine
    // running the test.
    localtime_r(&t, &local);
    Bytes stamp(frame.end() - 8, frame.end());
    // Months count from 1 but years from 1900: November 2023 is sent as 11 and 123.
    EXPECT_EQ(stamp, (Bytes{std::uint8_t(local.tm_mday), std::uint8_t(local.tm_mon + 1),
                            std::uint8_t(local.tm_year), std::uint8_t(local.tm_hour),
                            std::uint8_t(local.tm_min), std::uint8_t(local.tm_sec), 1, 20}));

    // A text too long for the one-byte Length is cut to 245.
    ASSERT_EQ(server->PipeShowMessage(std::string(300, 'x')), 0);
    frame = clients[0]->Read();
    // 245 characters and the 10 other bytes give 255, the most a one-byte Length can hold.
    EXPECT_EQ(frame.size(), 255u);
    EXPECT_EQ(MessageText(frame), std::string(245, 'x'));
    // The first message has not been read yet and still holds entry 1.
    EXPECT_EQ(MessageEntry(frame), 2);

    EXPECT_EQ(server->PipeSendMessage(-1), -1);
    EXPECT_EQ(server->PipeSendMessage(21), -1);
    EXPECT_EQ(server->PipeSendMessage(5), -1); // not in use
    EXPECT_TRUE(clients[0]->Take().empty());
}

TEST_F(PipeServerTest, MessagesAreHandedOutOneByOneNewestFirst) {
    auto clients = Connect(1);
    for (const char* text : {"one", "two", "three"}) {
        ASSERT_EQ(server->PipeShowMessage(text), 0);
        EXPECT_EQ(MessageText(clients[0]->Read()), text);
    }
    // Each such frame removes the newest message, the one on show, and brings up the next older
    // one. "three" is on show at first, so the first answer is "two".
    Bytes read = {3, MEX_MESSAGEREAD, TRAY_NORMAL};
    clients[0]->Send(read);
    Bytes frame = clients[0]->Read();
    EXPECT_EQ(MessageText(frame), "two");
    EXPECT_EQ(MessageEntry(frame), 2);
    clients[0]->Send(read);
    frame = clients[0]->Read();
    EXPECT_EQ(MessageText(frame), "one");
    EXPECT_EQ(MessageEntry(frame), 1);
    clients[0]->Send(read);
    // The third one removes "one"; with nothing left to show, the companion is told to close its
    // message window.
    EXPECT_EQ(clients[0]->Read(), (Bytes{2, MEX_ABORTMEX}));
    // Read without waiting, so the server must have removed the message before it sent the frame
    // above.
    EXPECT_EQ(sm->Messages.Count(), 0);
}

TEST_F(PipeServerTest, ShutdownRequestIsDecidedBeforeAnyUpsIsSwitchedOff) {
    auto clients = Connect(1);
    struct Case {
        Bytes frame;
        std::int16_t countdown;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {Shutdown(30, 1, 0), COUNTDOWN_NONE, {"countdown 30"}},
        {Shutdown(30, 1, 1), COUNTDOWN_NONE, {"ups off 30", "countdown 30"}},
        {Shutdown(0, 1, 1), 15, {"ups off 0", "shutdown now"}},
        {Shutdown(30, 0, 1), COUNTDOWN_NONE, {}},
        {Shutdown(30, 1, 1), 20, {}}, // refused: text 113 shown instead, no UPS off
    };
    for (const Case& c : cases) {
        // Set before the frame is sent, because the server weighs the request against the
        // countdown in shared memory when the frame arrives.
        sm->GetHeader()->Countdown = c.countdown;
        SendAndSettle(*clients[0], {c.frame});
        std::vector<std::string> calls = c.calls;
        calls.push_back("cancel");
        EXPECT_EQ(log.Calls(), calls) << int(c.frame[2]) << " countdown " << c.countdown;
        // Without this the old "cancel" would end the next round's wait at once.
        log.Clear();
    }
    // The first frame to reach this client in all five rounds must be the refusal; a message sent
    // in an earlier round would turn up here instead.
    Bytes refusal = clients[0]->Read();
    ASSERT_FALSE(refusal.empty());
    EXPECT_EQ(refusal[1], MEX_MESSAGE);
    EXPECT_EQ(MessageText(refusal), Text(TEXT_SHUTDOWN_REFUSED));
    // Had the text not been loaded, both sides of the comparison above could be empty and still
    // match.
    EXPECT_NE(MessageText(refusal), "");
}

TEST_F(PipeServerTest, StopRequestCountsOnlyInAConsoleRun) {
    auto clients = Connect(1);
    SendAndSettle(*clients[0], {{2, MEX_STOPAGENT}});
    EXPECT_EQ(log.Calls(), std::vector<std::string>{"cancel"});
    // The earlier stop request has been handled by now, as its marker was waited for, so the
    // switch cannot affect it.
    Debug.ConsoleRun = true;
    clients[0]->Send({2, MEX_STOPAGENT});
    EXPECT_TRUE(log.WaitFor("stop"));
}

TEST_F(PipeServerTest, MalformedFramesChangeNothing) {
    auto clients = Connect(1);
    // 300 is 256 + 44, so the Length byte agrees with the real size once that is cut to one byte.
    // A length check made in eight bits would take this for a valid cancel.
    Bytes longFrame(300, 0);
    longFrame[0] = 44;
    longFrame[1] = MEX_CANCELCOUNTDOWN;
    Bytes lengthPastTheEnd = Shutdown(0, 1, 1);
    lengthPastTheEnd.pop_back(); // Length 6, five bytes arrive
    SendAndSettle(*clients[0], {
                                   {},                               // empty
                                   {1},                              // shorter than a header
                                   lengthPastTheEnd,                 //
                                   {4, MEX_SHUTDOWN, 0, 0},          // too short for its kind
                                   {7, MEX_SHUTDOWN, 0, 0, 1, 1, 0}, // too long for its kind
                                   {3, MEX_CANCELCOUNTDOWN, 0},      //
                                   {2, 0x55},                        // unknown kind
                                   longFrame,                        //
                                   {2, MEX_MESSAGEREAD},             //
                               });
    // One cancel exactly, the marker. Accepting the three-byte cancel would add another, and
    // accepting the cut shutdown would log "ups off 0" and "shutdown now".
    EXPECT_EQ(log.Calls(), std::vector<std::string>{"cancel"});
    EXPECT_EQ(server->ConnectedCount(), 1);
    EXPECT_TRUE(clients[0]->Take().empty());
}

TEST_F(PipeServerTest, TwentyFirstCompanionIsRefusedUntilOneLogsOff) {
    auto clients = Connect(PIPE_INSTANCES);
    CompanionClient extra;
    ASSERT_TRUE(extra.Ok());
    // The refusal shows only after connecting, which is why Ok() holds for this client as well.
    EXPECT_TRUE(extra.Refused());
    EXPECT_EQ(server->ConnectedCount(), PIPE_INSTANCES);

    EXPECT_FALSE(server->WaitLogoffOk(0));
    // The client object stays alive, so the count can fall only through the logoff frame, not
    // through a closed connection.
    clients[7]->Send({2, MEX_LOGOFF});
    ASSERT_TRUE(Eventually([&] { return server->ConnectedCount() == PIPE_INSTANCES - 1; }));
    EXPECT_FALSE(server->WaitLogoffOk(0)); // others remain
    auto late = Connect(1);
    EXPECT_EQ(server->ConnectedCount(), PIPE_INSTANCES);

    // A companion that went away without logging off frees its slot too.
    clients.clear();
    late.clear();
    ASSERT_TRUE(Eventually([&] { return server->ConnectedCount() == 0; }));
    EXPECT_TRUE(server->WaitLogoffOk(0));
}

TEST_F(PipeServerTest, TrayChangesGoOutSixTimes) {
    auto clients = Connect(1);
    // Drains what has arrived for the first client, up to the first empty result.
    auto frames = [&] {
        std::vector<Bytes> got;
        for (Bytes f = clients[0]->Take(); !f.empty(); f = clients[0]->Take()) got.push_back(f);
        return got;
    };
    // The seventh and eighth ticks with an unchanged state send nothing.
    for (int i = 0; i < 8; ++i) server->PipeTrayTick(TRAY_NORMAL, TRAY_VALUE_NONE);
    EXPECT_EQ(frames(), std::vector<Bytes>(6, Bytes{5, CHANGEICON, TRAY_NORMAL, 0, 0}));
    // A new state starts the six repeats afresh. The 90 goes out as 0, since the state is not on
    // battery.
    for (int i = 0; i < 8; ++i) server->PipeTrayTick(TRAY_ALARM, 90); // value only on battery
    EXPECT_EQ(frames(), std::vector<Bytes>(6, Bytes{5, CHANGEICON, TRAY_ALARM, 0, 0}));

    // On battery every new value goes out at once; within 20 s the countdown takes over.
    for (std::uint16_t v : {300, 299, 21, 20, 20, 5}) server->PipeTrayTick(TRAY_ONBATTERY, v);
    EXPECT_EQ(frames(), (std::vector<Bytes>{{5, CHANGEICON, TRAY_ONBATTERY, 44, 1},
                                            {5, CHANGEICON, TRAY_ONBATTERY, 43, 1},
                                            {5, CHANGEICON, TRAY_ONBATTERY, 21, 0}}));

    // A companion that connects later still learns a state that has stopped repeating.
    for (int i = 0; i < 8; ++i) server->PipeTrayTick(TRAY_COMMLOST, TRAY_VALUE_NONE);
    frames();
    auto late = Connect(1);
    server->PipeTrayTick(TRAY_COMMLOST, TRAY_VALUE_NONE);
    EXPECT_EQ(late[0]->Read(), (Bytes{5, CHANGEICON, TRAY_COMMLOST, 0, 0}));
}

TEST_F(PipeServerTest, AutoCloseWithdrawsMessagesTenSecondsAfterTheLast) {
    auto clients = Connect(1);
    ASSERT_EQ(server->PipeShowMessage("first"), 0);
    clients[0]->Read();
    // Three calls, one condition changed at a time: at 9 seconds the message is too young, at 30
    // it is old enough but the switch is off, and at 30 with the switch on it is withdrawn.
    now = T0 + 9;
    server->PipeAutoClose(true);
    now = T0 + 30;
    server->PipeAutoClose(false);
    EXPECT_TRUE(clients[0]->Take().empty());
    EXPECT_EQ(sm->Messages.Count(), 1);
    server->PipeAutoClose(true);
    EXPECT_EQ(clients[0]->Read(), (Bytes{2, MEX_ABORTMEX}));
    EXPECT_EQ(sm->Messages.Count(), 0);
    server->PipeAutoClose(true); // nothing left to withdraw
    EXPECT_TRUE(clients[0]->Take().empty());
}

TEST_F(PipeServerTest, SocketAndEventsExistWhileTheServerRuns) {
    struct stat st {};
    std::string path = RuntimeFolder() + PIPE_NAME;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Users outside the owner and the group get no access to the socket.
    EXPECT_EQ(st.st_mode & 0007, 0u);
    int error = 0;
    for (const char* name : {EVENT_WRITE_PIPE_SERVER, EVENT_WAIT_READING_STATE})
        EXPECT_NE(NamedEvent::Open(GlobalObjectName(name), error), nullptr) << name;
    // TearDown destroys the server after this, so destruction has to cope with a server already
    // stopped.
    server->Stop();
    EXPECT_FALSE(server->Running());
    EXPECT_NE(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(NamedEvent::Open(GlobalObjectName(EVENT_WRITE_PIPE_SERVER), error), nullptr);
}

} // namespace
