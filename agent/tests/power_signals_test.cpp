// A system shutdown that the agent did not start, as the mock logind announces it: recorded,
// and with OEMMode bit 0x80 only a power-off switches the first serial UPS off; where logind
// does not say which kind, systemd's job queue decides at the agent's stop.
#include "shutdown_test_support.h"

#include "tests/rig/mock_systemd.h"

using namespace shutdown_test;

namespace {

using FRAMES = std::vector<std::pair<WORD, COMMAND_FRAME>>;

class PowerSignalsTest : public ShutdownTest {
  protected:
    void SetUp() override {
        ShutdownTest::SetUp();
        StartLogind();
        Device(0, CONN_TCPIP);
        Device(1, CONN_SERIAL, 120);
        ASSERT_EQ(StartPowerSignals(), 0);
        ASSERT_TRUE(rig->WaitForLog("Inhibit \"shutdown:sleep\""));
    }
    int Inhibitors() const {
        std::string log = rig->Log();
        int n = 0;
        for (std::size_t at = log.find("Inhibit "); at != std::string::npos;
             at = log.find("Inhibit ", at + 1))
            ++n;
        return n;
    }
    bool Recorded() const {
        return EventLog().find("System shutdown detected") != std::string::npos;
    }
    // Waits until the watcher has recorded the shutdown, then stops it, so that whatever it
    // was going to do is done.
    void SettleWatcher() {
        EXPECT_TRUE(Eventually([this] { return Recorded(); })) << EventLog();
        StopPowerSignals();
    }
};

} // namespace

TEST(SystemShutdownKind, FromLogindsTypeAndFromSystemdsJobs) {
    EXPECT_EQ(ShutdownKindOfType("poweroff"), SYSTEM_SHUTDOWN_KIND::PowerOff);
    EXPECT_EQ(ShutdownKindOfType("reboot"), SYSTEM_SHUTDOWN_KIND::Reboot);
    EXPECT_EQ(ShutdownKindOfType("kexec"), SYSTEM_SHUTDOWN_KIND::Reboot);
    EXPECT_EQ(ShutdownKindOfType("soft-reboot"), SYSTEM_SHUTDOWN_KIND::Reboot);
    EXPECT_EQ(ShutdownKindOfType("halt"), SYSTEM_SHUTDOWN_KIND::Other);
    EXPECT_EQ(ShutdownKindOfType("something-new"), SYSTEM_SHUTDOWN_KIND::Other);
    EXPECT_EQ(ShutdownKindOfType(""), SYSTEM_SHUTDOWN_KIND::Unknown);

    struct Case {
        std::vector<SYSTEMD_JOB> Jobs;
        SYSTEM_SHUTDOWN_KIND Kind;
    };
    const Case cases[] = {
        {{{"warden.service", "stop", "running"}, {"poweroff.target", "start", "waiting"}},
         SYSTEM_SHUTDOWN_KIND::PowerOff},
        {{{"reboot.target", "start", "waiting"}}, SYSTEM_SHUTDOWN_KIND::Reboot},
        {{{"halt.target", "start", "waiting"}}, SYSTEM_SHUTDOWN_KIND::Other},
        {{{"poweroff.target", "stop", "waiting"}}, SYSTEM_SHUTDOWN_KIND::Unknown},
        {{{"warden.service", "stop", "running"}}, SYSTEM_SHUTDOWN_KIND::Unknown},
        {{}, SYSTEM_SHUTDOWN_KIND::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(ShutdownKindOfJobs(c.Jobs), c.Kind);
}

TEST_F(PowerSignalsTest, APowerOffThatLogindNamesSwitchesTheFirstSerialUpsOff) {
    INI.System.OEMMode = OEM_UPS_OFF_AT_SYSTEM_SHUTDOWN;
    ASSERT_TRUE(rig->EmitShutdownWithType(true, "poweroff"));
    EXPECT_TRUE(Eventually([this] { return !Frames().empty(); }));
    SettleWatcher();
    // Its own delay, no restart.
    EXPECT_EQ(Frames(), (FRAMES{{1, Frame("S02\r")}}));
}

TEST_F(PowerSignalsTest, NoUpsIsSwitchedOffForARebootOrWithoutTheOemBit) {
    struct Case {
        BYTE OEMMode;
        const char* Type;
    };
    for (const Case& c : {Case{OEM_UPS_OFF_AT_SYSTEM_SHUTDOWN, "reboot"},
                          Case{OEM_UPS_OFF_AT_SYSTEM_SHUTDOWN, "halt"}, Case{0x7F, "poweroff"}}) {
        INI.System.OEMMode = c.OEMMode;
        fs::remove(DataFolder() + "event.log");
        ASSERT_EQ(StartPowerSignals(), 0);
        ASSERT_TRUE(rig->EmitShutdownWithType(true, c.Type));
        SettleWatcher();
        EXPECT_TRUE(Frames().empty()) << c.Type;
        SystemShutdownBeforeStop();
        EXPECT_TRUE(Frames().empty()) << c.Type << ": decided already";
    }
}

TEST_F(PowerSignalsTest, WhereLogindDoesNotSaySystemdsQueueDecidesAtTheStop) {
    INI.System.OEMMode = 0xFF;
    ASSERT_TRUE(rig->EmitManagerSignal("PrepareForShutdown", true));
    SettleWatcher();
    EXPECT_TRUE(Frames().empty());

    // No manager on the bus: the kind cannot be told, and the UPS stays on.
    SystemShutdownBeforeStop();
    EXPECT_TRUE(Frames().empty());
    MockSystemd systemd(*rig);
    ASSERT_EQ(systemd.Error(), "");
    ASSERT_TRUE(systemd.SetJobs({{"warden.service", "stop"}, {"reboot.target", "start"}}));
    SystemShutdownBeforeStop();
    EXPECT_TRUE(Frames().empty());
}

TEST_F(PowerSignalsTest, AQueuedPowerOffSwitchesTheUpsOffAtTheStop) {
    INI.System.OEMMode = OEM_UPS_OFF_AT_SYSTEM_SHUTDOWN;
    ASSERT_TRUE(rig->EmitManagerSignal("PrepareForShutdown", true));
    SettleWatcher();
    MockSystemd systemd(*rig);
    ASSERT_EQ(systemd.Error(), "");
    ASSERT_TRUE(systemd.SetJobs({{"warden.service", "stop"}, {"poweroff.target", "start"}}));
    SystemShutdownBeforeStop();
    EXPECT_EQ(Frames(), (FRAMES{{1, Frame("S02\r")}}));
    // Decided once, and recorded once.
    SystemShutdownBeforeStop();
    EXPECT_EQ(Frames().size(), 1u);
    std::string events = EventLog();
    EXPECT_EQ(events.find("System shutdown detected"), events.rfind("System shutdown detected"));
}

TEST_F(PowerSignalsTest, TheAgentsOwnShutdownIsNotTakenForAnotherOne) {
    INI.System.OEMMode = OEM_UPS_OFF_AT_SYSTEM_SHUTDOWN;
    INI.System.ShutdownType = 1;
    ASSERT_EQ(ShutdownProcedure(SHUTDOWN_MARKED_UPS), SHUTDOWN_GOING_DOWN);
    ASSERT_TRUE(rig->EmitShutdownWithType(true, "poweroff"));
    // The shutdown called off: the watcher takes its inhibitor again, so it has handled both.
    ASSERT_TRUE(rig->EmitShutdownWithType(false, "poweroff"));
    EXPECT_TRUE(Eventually([this] { return Inhibitors() == 2; })) << rig->Log();
    StopPowerSignals();
    EXPECT_FALSE(Recorded());
    EXPECT_TRUE(Frames().empty());
}
