// The agent's hooks behind the companion's frames: a shutdown request becomes a commanded
// countdown (or the shutdown at once), with the local UPS switched off first when asked; a
// cancel ends it; the tray state follows the last cycle.
#include "shutdown_test_support.h"

using namespace shutdown_test;

namespace {

using FRAMES = std::vector<std::pair<WORD, COMMAND_FRAME>>;

Bytes ShutdownRequest(WORD delay, BYTE system, BYTE localOff) {
    return {6, MEX_SHUTDOWN, BYTE(delay & 0xFF), BYTE(delay >> 8), system, localOff};
}

class CompanionChannelTest : public ShutdownTest {
  protected:
    // The countdown thread counts on the real clock.
    void SetUp() override {
        ShutdownTest::SetUp();
        SetAgentTime();
    }
    Bytes NextFrame() {
        for (Bytes frame = client->Read(); !frame.empty(); frame = client->Read())
            if (frame[1] != CHANGEICON) return frame;
        return {};
    }
};

} // namespace

TEST_F(CompanionChannelTest, AShutdownRequestStartsACommandedCountdownThatACancelEnds) {
    ASSERT_NO_FATAL_FAILURE(StartChannel());
    Device(0, CONN_SERIAL, 120);
    client->Send(ShutdownRequest(30, 1, 1));
    EXPECT_EQ(NextFrame(), (Bytes{4, MEX_COUNTDOWN, 30, 0}));
    EXPECT_EQ(ShutdownState.CountdownState, COUNTDOWN_COMMANDED);
    EXPECT_TRUE(Eventually([] { return CountdownThreadRunning(); }));
    // The local UPS goes off after its own delay and the requested one: 150 s, no restart.
    EXPECT_EQ(Frames(), (FRAMES{{0, UpsOffFrames(DEVTYPE_KELTA, 0, 150, NO_RESTART, 0)[0]}}));

    client->Send({2, MEX_CANCELCOUNTDOWN});
    EXPECT_EQ(NextFrame(), (Bytes{2, MEX_ABORTCOUNTDOWN}));
    EXPECT_TRUE(Eventually([] { return ShutdownState.CountdownState == COUNTDOWN_IDLE; }));
    EXPECT_FALSE(CountdownThreadRunning());
    EXPECT_TRUE(Eventually([this] { return Frames().size() == 2; }));
    EXPECT_EQ(Frames().back(), (std::pair<WORD, COMMAND_FRAME>{0, Frame("CS\r")}));
}

TEST_F(CompanionChannelTest, ACountdownLongerThanTheBlockCanHoldIsCutToIt) {
    ASSERT_NO_FATAL_FAILURE(StartChannel());
    client->Send(ShutdownRequest(40000, 1, 0));
    EXPECT_EQ(NextFrame(), (Bytes{4, MEX_COUNTDOWN, 0xFF, 0x7F}));
    // The thread may already have counted a second off.
    EXPECT_GE(BlockCountdown(), 32766);
    EXPECT_TRUE(Frames().empty());
}

TEST_F(CompanionChannelTest, AShutdownRequestWithoutDelayShutsDownAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartLogind());
    ASSERT_NO_FATAL_FAILURE(StartChannel());
    INI.System.ShutdownType = 1;
    Device(0, CONN_SERIAL, 120).UPSOffState = UPSOFF_ASKED;
    client->Send(ShutdownRequest(0, 1, 0));
    EXPECT_TRUE(rig->WaitForLog("PowerOff False"));
    EXPECT_EQ(ShutdownState.ShutdownReason, REASON_COMMANDED);
    EXPECT_TRUE(Eventually([this] { return Frames().size() == 1; }));
    EXPECT_EQ(Frames(), (FRAMES{{0, Frame("S02\r")}}));
}

TEST_F(CompanionChannelTest, TheTrayStateFollowsTheLastCycle) {
    ASSERT_NO_FATAL_FAILURE(StartChannel());
    CompletedCycleState.AllStatusWord = ST_ON_BATTERY;
    CompletedCycleState.CountdownCandidate = 300;
    UpdateCompanionTray();
    EXPECT_EQ(client->Read(), (Bytes{5, CHANGEICON, TRAY_ONBATTERY, 0x2C, 0x01}));
}

namespace {

// The control thread alone, running a cycle that reports the status word the test sets, and
// counting its cycles.
class TrayStepTest : public CompanionChannelTest {
  protected:
    void SetUp() override {
        CompanionChannelTest::SetUp();
        SetControlCycleForTest([this](bool) {
            CompletedCycleState.AllStatusWord = statusWord;
            CompletedCycleState.AllCommStatus = 0;
            CompletedCycleState.CountdownCandidate = NO_CANDIDATE;
            ++cycles;
            return 0;
        });
        CommunicationStarted = true;
    }
    void TearDown() override {
        StopThreads(THREAD_ALL);
        SetControlCycleForTest(nullptr);
        CommunicationStarted = false;
        EndShutdownWaits(false);
        CompanionChannelTest::TearDown();
    }
    // The next frames and the cycles counted when each arrived.
    std::vector<std::pair<Bytes, int>> ReadFrames(int count) {
        std::vector<std::pair<Bytes, int>> frames;
        for (int i = 0; i < count; ++i) frames.emplace_back(client->Read(), cycles.load());
        return frames;
    }

    std::atomic<WORD> statusWord{ST_OVERLOAD};
    std::atomic<int> cycles{0};
};

} // namespace

// Each tray state goes out six times on the tray's own step, between the once-a-second cycles
// (six frames riding the cycles would take five cycles after the first), then no more while
// it stays; the next state follows in the same way.
TEST_F(TrayStepTest, SixFramesOfEachStateComeInOrderOnTheTraysOwnStep) {
    ASSERT_NO_FATAL_FAILURE(StartChannel());
    StartThreads(THREAD_CONTROL);
    for (auto [state, word] :
         {std::pair{TRAY_ALARM, WORD(ST_OVERLOAD)}, std::pair{TRAY_NORMAL, WORD(0)}}) {
        statusWord = word;
        auto frames = ReadFrames(TRAY_REPEATS);
        for (const auto& [frame, cycle] : frames)
            EXPECT_EQ(frame, (Bytes{5, CHANGEICON, BYTE(state), 0, 0})) << "at cycle " << cycle;
        EXPECT_LT(frames.back().second - frames.front().second, TRAY_REPEATS - 1)
            << "the repeats followed the cycles";
        EXPECT_EQ(client->Read(1500), Bytes{}) << "a seventh frame of state " << int(state);
    }
}
