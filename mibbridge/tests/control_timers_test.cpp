// The upsControl countdowns through the exports: what reaches bytes 570-577 of the block, and
// when nothing may.
#include "device_records.h"
#include "extension_rig.h"

using namespace mib_test;

namespace {

const std::initializer_list<std::uint32_t> SHUTDOWN_AFTER_DELAY = {1, 8, 2, 0};
const std::initializer_list<std::uint32_t> STARTUP_AFTER_DELAY = {1, 8, 3, 0};
const std::initializer_list<std::uint32_t> REBOOT_WITH_DURATION = {1, 8, 4, 0};
const std::initializer_list<std::uint32_t> AUTO_RESTART = {1, 8, 5, 0};

using BYTES = std::vector<BYTE>;
const BYTES NO_COMMAND = {0, 0, 0, 0, 0, 0, 0, 0};

class Countdown : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { rig = new ExtensionRig; }
    static void TearDownTestSuite() {
        delete rig;
        rig = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(rig->loadError, "");
        rig->StartBlock();
        FillMorva(rig->Device());
        rig->Init();
        ASSERT_TRUE(WaitUntil([&] { return rig->Get({1, 1, 5, 0}).Text() == "Server room"; }));
    }
    void TearDown() override {
        rig->Close();
        rig->StopBlock();
    }
    std::int32_t Read(std::initializer_list<std::uint32_t> oid) { return rig->Get(oid).Number(); }
    // Waits for a command in the slot and answers its bytes.
    BYTES Command() {
        WaitUntil([&] { return ReadFlag(rig->Header().SNMP.SnmpCommand) != 0; });
        return rig->CommandBytes();
    }
    // Takes the command, as the agent does once it has acted on it.
    void Clear() { std::memset(&rig->Header().SNMP, 0, sizeof(SM_SNMP_CMD)); }
    // Where nothing comes: a few worker passes and refreshes, then the slot.
    BYTES AfterAWhile() {
        std::this_thread::sleep_for(2500ms);
        return rig->CommandBytes();
    }

    static ExtensionRig* rig;
};
ExtensionRig* Countdown::rig = nullptr;

} // namespace

TEST_F(Countdown, ShutdownAfterDelayCountsDownToTheUpsOff) {
    struct CASE {
        std::int32_t AutoRestart;
        BYTES Slot; // command, -, device 0, delay 1, reboot
    };
    const CASE cases[] = {
        {0, {1, 0, 0, 0, 1, 0, 0xFF, 0xFF}},
        {1, {1, 0, 0, 0, 1, 0, 1, 0}}, // on again after a minute
        {2, {1, 0, 0, 0, 1, 0, 0xFF, 0xFF}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.AutoRestart);
        ASSERT_EQ(rig->SetNumber(AUTO_RESTART, c.AutoRestart), 0);
        ASSERT_EQ(rig->SetNumber(SHUTDOWN_AFTER_DELAY, 3), 0);
        // A manager reads the seconds left.
        EXPECT_TRUE(WaitUntil([&] { return Read(SHUTDOWN_AFTER_DELAY) == 2; }));
        EXPECT_EQ(rig->CommandBytes(), NO_COMMAND);
        EXPECT_EQ(Command(), c.Slot);
        EXPECT_EQ(Read(SHUTDOWN_AFTER_DELAY), 0);
        Clear();
    }
    EXPECT_EQ(AfterAWhile(), NO_COMMAND); // one command per countdown
}

TEST_F(Countdown, ZeroOnAnIdleCountdownDoesNothing) {
    ASSERT_EQ(rig->SetNumber(SHUTDOWN_AFTER_DELAY, 0), 0);
    ASSERT_EQ(rig->SetNumber(STARTUP_AFTER_DELAY, 0), 0);
    EXPECT_EQ(AfterAWhile(), NO_COMMAND);
}

TEST_F(Countdown, ZeroWhileCountingSwitchesOffAtOnceWithTheShortestDelay) {
    ASSERT_EQ(rig->SetNumber(SHUTDOWN_AFTER_DELAY, 30), 0);
    ASSERT_TRUE(WaitUntil([&] { return Read(SHUTDOWN_AFTER_DELAY) < 30; }));
    ASSERT_EQ(rig->SetNumber(SHUTDOWN_AFTER_DELAY, 0), 0);
    // The agent refuses a delay of 0: "at once" is one second.
    EXPECT_EQ(Command(), (BYTES{1, 0, 0, 0, 1, 0, 0xFF, 0xFF}));
}

TEST_F(Countdown, ANegativeValueCancelsAndALaterValueStartsAfresh) {
    ASSERT_EQ(rig->SetNumber(SHUTDOWN_AFTER_DELAY, 30), 0);
    ASSERT_TRUE(WaitUntil([&] { return Read(SHUTDOWN_AFTER_DELAY) < 30; }));
    ASSERT_EQ(rig->SetNumber(SHUTDOWN_AFTER_DELAY, -1), 0);
    EXPECT_EQ(AfterAWhile(), NO_COMMAND);
    EXPECT_EQ(Read(SHUTDOWN_AFTER_DELAY), -1);
    ASSERT_EQ(rig->SetNumber(SHUTDOWN_AFTER_DELAY, 30), 0);
    std::this_thread::sleep_for(1500ms);
    EXPECT_GE(Read(SHUTDOWN_AFTER_DELAY), 20); // a fresh 30 s, not what was left before
    ASSERT_EQ(rig->SetNumber(SHUTDOWN_AFTER_DELAY, -1), 0);
}

TEST_F(Countdown, RebootWithDurationCommandsAtOnceAndThenOnlyCounts) {
    ASSERT_EQ(rig->SetNumber(REBOOT_WITH_DURATION, 300), 0);
    // Off after a second, on again after five minutes.
    EXPECT_EQ(Command(), (BYTES{1, 0, 0, 0, 1, 0, 5, 0}));
    Clear();
    EXPECT_TRUE(WaitUntil([&] { return Read(REBOOT_WITH_DURATION) < 299; }));
    EXPECT_EQ(AfterAWhile(), NO_COMMAND);
    ASSERT_EQ(rig->SetNumber(REBOOT_WITH_DURATION, -1), 0);
}

TEST_F(Countdown, StartupAfterDelayActsOnlyOnAnOutputThatIsOff) {
    ASSERT_EQ(rig->SetNumber(STARTUP_AFTER_DELAY, 1), 0);
    EXPECT_TRUE(WaitUntil([&] { return Read(STARTUP_AFTER_DELAY) == 0; }));
    EXPECT_EQ(AfterAWhile(), NO_COMMAND);

    rig->Device().UPSShutStatus.StatusWord = ST_OUTPUT_OFF;
    ASSERT_TRUE(WaitUntil([&] { return Read({1, 4, 1, 0}) == 2; }));
    ASSERT_EQ(rig->SetNumber(STARTUP_AFTER_DELAY, 1), 0);
    EXPECT_EQ(Command(), (BYTES{1, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(Countdown, ACountdownEndsWithoutACommandWhenTheAgentGoes) {
    ASSERT_EQ(rig->SetNumber(SHUTDOWN_AFTER_DELAY, 3), 0);
    WriteFlag(rig->Header().Running, 0);
    ASSERT_TRUE(WaitUntil([&] { return rig->Model() == "Not connected!"; }));
    EXPECT_EQ(Read(SHUTDOWN_AFTER_DELAY), 0);
    // Without a running agent a SET would be dropped by the next pass: it is refused.
    EXPECT_EQ(rig->SetNumber(SHUTDOWN_AFTER_DELAY, 3), SNMP_EXT_GENERR);
    WriteFlag(rig->Header().Running, 1);
    ASSERT_TRUE(WaitUntil([&] { return rig->Model() == "10 kVA"; }));
    EXPECT_EQ(AfterAWhile(), NO_COMMAND);
    EXPECT_EQ(Read(SHUTDOWN_AFTER_DELAY), 0);
}
