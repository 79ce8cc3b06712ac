// The shutdown countdown: its passes with the time given, its thread, the frames the companion
// sees, and the abort with the UPS switched back on.
#include "shutdown_test_support.h"

#include "agent/agent_threads.h"

using namespace shutdown_test;

namespace {

// Adds frame reading to the shutdown fixture. Tests that read frames have to start the channel
// first, because that gives them the connected client.
class CountdownTest : public ShutdownTest {
  protected:
    // The next countdown frame the companion gets, skipping tray frames.
    Bytes NextCountdownFrame() {
        // An empty read means that no frame came within the client's waiting time. It ends the
        // loop, so a missing frame fails the comparison instead of hanging the test.
        for (Bytes frame = client->Read(); !frame.empty(); frame = client->Read())
            if (frame[1] != CHANGEICON) return frame;
        return {};
    }
};

// Builds the expected frame: its own length, the code, then the seconds with the low byte first.
// 300 seconds would give 0x2C, 0x01.
Bytes CountdownFrame(WORD seconds) {
    return {4, MEX_COUNTDOWN, BYTE(seconds & 0xFF), BYTE(seconds >> 8)};
}
const Bytes ABORT_COUNTDOWN = {2, MEX_ABORTCOUNTDOWN};

} // namespace

// CountdownPass gets the time as an argument, so jumps of the clock can be tested without waiting
// or a thread.
TEST_F(CountdownTest, PassesCountTheSecondsSinceTheLastTick) {
    struct Case {
        const char* Name;
        BYTE State;
        WORD Seconds;        // CountdownSeconds before the pass
        std::int16_t Block;  // Countdown before the pass
        std::int64_t Passed; // seconds since the last tick
        WORD Left;           // the pass's result
        std::int16_t After;  // Countdown after the pass
    };
    // A jump of 100 seconds takes 30 to 0, not below it. A clock set back takes nothing off. 40000
    // less one second is 39999, still above 32768, and gives 0. In the automatic state the block's
    // 12 replaces the 30, as the control cycle does the counting there.
    const Case cases[] = {
        {"commanded, one second", COUNTDOWN_COMMANDED, 30, 30, 1, 29, 29},
        {"commanded, within the second", COUNTDOWN_COMMANDED, 30, 30, 0, 30, 30},
        {"the clock jumps past the end", COUNTDOWN_COMMANDED, 30, 30, 100, 0, 0},
        {"the clock is set back", COUNTDOWN_COMMANDED, 30, 30, -3600, 30, 30},
        {"more than 32768 seconds count as 0", COUNTDOWN_COMMANDED, 40000, 30, 1, 0, 0},
        {"automatic: the cycle's value wins", COUNTDOWN_AUTOMATIC, 30, 12, 1, 12, 12},
    };
    for (const Case& c : cases) {
        ShutdownState.CountdownState = c.State;
        ShutdownState.CountdownSeconds = c.Seconds;
        ShutdownState.CountdownTick = 1'700'000'000;
        SetBlockCountdown(c.Block);
        EXPECT_EQ(CountdownPass(std::uint32_t(1'700'000'000 + c.Passed)), c.Left) << c.Name;
        EXPECT_EQ(BlockCountdown(), c.After) << c.Name;
        // The tick follows the clock even when it goes back. If it kept the old time, the
        // countdown would stand still until the clock had made up the 3600 seconds.
        EXPECT_EQ(ShutdownState.CountdownTick, std::uint32_t(1'700'000'000 + c.Passed)) << c.Name;
    }
}

TEST_F(CountdownTest, BeginTellsTheCompanionsAndRestartsTheTiming) {
    ASSERT_NO_FATAL_FAILURE(StartChannel());
    // Left over from an earlier cancel; a new countdown has to clear it.
    ShutdownState.CountdownCancelled = 1;
    SetBlockCountdown(19);
    // A fixed time lets the start and the tick be compared exactly.
    AgentTime = 1'700'000'123;
    BeginCountdown(0);
    EXPECT_EQ(NextCountdownFrame(), CountdownFrame(19));
    EXPECT_EQ(ShutdownState.CountdownCancelled, 0);
    EXPECT_EQ(ShutdownState.CountdownStart, 1'700'000'123u);
    EXPECT_EQ(ShutdownState.CountdownTick, 1'700'000'123u);
    EXPECT_EQ(ShutdownState.CountdownSeconds, 19);
    EXPECT_FALSE(CountdownThreadRunning()) << "an automatic countdown has no thread";
}

TEST_F(CountdownTest, ACommandedCountdownRunsOutAndShutsTheSystemDown) {
    ASSERT_NO_FATAL_FAILURE(StartLogind());
    ASSERT_NO_FATAL_FAILURE(StartChannel());
    INI.System.ShutdownType = 1;
    Device(0).UPSOffState = UPSOFF_ASKED;
    // The state has to be set before the thread starts, because a pass in the automatic state
    // takes the block's value and counts nothing off.
    ShutdownState.CountdownState = COUNTDOWN_COMMANDED;
    SetBlockCountdown(2);
    // The start takes its tick from AgentTime while the thread counts on the real clock; an old
    // time would make the first pass take off too many seconds.
    SetAgentTime();
    BeginCountdown(1);
    EXPECT_EQ(NextCountdownFrame(), CountdownFrame(2));
    EXPECT_TRUE(CountdownThreadRunning());
    // A second begin while the thread runs only tells the companions and restarts the timing.
    BeginCountdown(1);
    // The thread may already have counted a second off.
    const Bytes again = NextCountdownFrame();
    EXPECT_TRUE(again == CountdownFrame(2) || again == CountdownFrame(1));
    EXPECT_TRUE(rig->WaitForLog("PowerOff False")) << rig->Log();
    // The thread ends by itself after the shutdown, a little later than the log entry, so this
    // waits for it.
    EXPECT_TRUE(Eventually([] { return !CountdownThreadRunning(); }));
    EXPECT_EQ(BlockCountdown(), 0);
    EXPECT_EQ(ShutdownState.ShutdownReason, REASON_COMMANDED);
    // One frame only: the second begin did not lead to a second switch-off of the marked unit.
    EXPECT_EQ(Frames(), (std::vector<std::pair<WORD, COMMAND_FRAME>>{{0, Frame("S02\r")}}));
    EXPECT_TRUE(SystemShutdownUnderWay());
}

TEST_F(CountdownTest, CancelStopsTheThreadAndSwitchesTheLocalUpsBackOn) {
    ASSERT_NO_FATAL_FAILURE(StartLogind());
    ASSERT_NO_FATAL_FAILURE(StartChannel());
    // The first unit is on TCP/IP, so it must be passed over when the local UPS is switched back
    // on.
    Device(0, CONN_TCPIP);
    Device(1);
    ShutdownState.CountdownState = COUNTDOWN_COMMANDED;
    SetBlockCountdown(30);
    SetAgentTime();
    BeginCountdown(1);
    EXPECT_EQ(NextCountdownFrame(), CountdownFrame(30));
    CancelCountdown();
    EXPECT_FALSE(CountdownThreadRunning()) << "stopped and joined at once";
    EXPECT_EQ(NextCountdownFrame(), ABORT_COUNTDOWN);
    // The first unit on the serial line, with a delay of 1 s.
    EXPECT_EQ(Frames(), (std::vector<std::pair<WORD, COMMAND_FRAME>>{{1, Frame("CS\r")}}));
    EXPECT_NE(EventLog().find("Shutdown countdown cancelled"), std::string::npos);
    EXPECT_EQ(ShutdownState.CountdownState, COUNTDOWN_IDLE);
    // This flag stays set after the cancel, and the control cycle uses it to hold back an
    // automatic countdown while the same cause lasts.
    EXPECT_EQ(ShutdownState.CountdownCancelled, 1);
    EXPECT_EQ(ShutdownState.CountdownSeconds, 0);
    EXPECT_EQ(ShutdownState.CountdownStart, 0u);
    EXPECT_EQ(rig->Log().find("PowerOff"), std::string::npos);
}

// A thread cannot join itself, so here the cancel must leave the thread to end on its own, unlike
// a cancel from outside, which has joined it on return.
TEST_F(CountdownTest, ACancelFromTheCountdownThreadItselfLetsItFinish) {
    // At zero the procedure is refused (console debug run) and cancels on the same thread.
    ASSERT_NO_FATAL_FAILURE(StartLogind());
    Device(0);
    Debug.ConsoleRun = Debug.Console = true;
    ShutdownState.CountdownState = COUNTDOWN_COMMANDED;
    SetBlockCountdown(1);
    SetAgentTime();
    BeginCountdown(1);
    // The flag shows that the cancel was reached; the thread may still be running then, so its end
    // is awaited separately.
    EXPECT_TRUE(Eventually([] { return ShutdownState.CountdownCancelled == 1; }));
    EXPECT_TRUE(Eventually([] { return !CountdownThreadRunning(); }));
    EXPECT_EQ(Frames(), (std::vector<std::pair<WORD, COMMAND_FRAME>>{{0, Frame("CS\r")}}));
    EXPECT_EQ(ShutdownState.CountdownState, COUNTDOWN_IDLE);
    EXPECT_EQ(rig->Log().find("PowerOff"), std::string::npos);
}

TEST_F(CountdownTest, NoLocalUpsIsSwitchedOnOnceTheSystemGoesDown) {
    ASSERT_NO_FATAL_FAILURE(StartLogind());
    Device(0);
    INI.System.ShutdownType = 1;
    // The rest of the test has meaning only once the shutdown has been accepted, hence the fatal
    // assertion.
    ASSERT_EQ(ShutdownProcedure(SHUTDOWN_MARKED_UPS), SHUTDOWN_GOING_DOWN);
    // From this point a cancel sends no command to the UPS and writes no entry to the event log.
    CancelCountdown();
    EXPECT_TRUE(Frames().empty()) << "the UPS-off that went out stands";
    EXPECT_EQ(EventLog().find("Shutdown countdown cancelled"), std::string::npos);
}
