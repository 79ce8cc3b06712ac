// The whole road: wardsvc polls a simulated MORVA on a pseudo-terminal; through snmpd and
// mibbridged a manager reads its UPS-MIB, receives its on-battery trap and switches it off.
#include "block_rig.h"
#include "snmpd_rig.h"

#include "tools/upssim/line_config.h"
#include "tools/upssim/sim_process.h"

using namespace mib_test;
using agent_test::ReadFile;

TEST(WholeRoad, AManagerWatchesAndSwitchesOffTheSimulatedUps) {
    AgentSandbox box;
    ::setenv("KESTREL_INSTANCE", box.instance.c_str(), 1);
    SimProcess sim;
    fs::path simFolder = box.root / "sim";
    fs::create_directories(simFolder);
    ASSERT_TRUE(sim.Start(UPSSIM_PROGRAM, simFolder.string(), {"14:1"}));
    fs::path ini = box.DataFolder() / "kestrel.ini";
    std::string config = ReadFile(ini);
    ASSERT_TRUE(ReplaceSampleDevice(
        config, DeviceSections({{"14:1", "Morva", "MORVA1000000", 1}}, sim.SlavePath())));
    ASSERT_TRUE(SetIniKey(config, "Network/SNMP", "1")); // the agent takes SNMP commands
    std::ofstream(ini, std::ios::binary) << config;
    agent_test::AgentProcess agent = box.Start({"-debug"});
    fs::path agentOutput = box.Output();

    SnmpRig rig(box);
    ASSERT_EQ(rig.Start(), "");
    ASSERT_TRUE(WaitUntil(
        [&] { return rig.Get("1.3.6.1.2.1.33.1.1.2.0").find("\"10 kVA\"") != std::string::npos; },
        60s))
        << rig.Get("1.3.6.1.2.1.33.1.1.2.0") << ReadFile(agentOutput);
    EXPECT_NE(rig.Walk().find(".1.3.6.1.2.1.33.1.1.5.0 = STRING: \"Morva\"\n"), std::string::npos);

    ASSERT_EQ(sim.Control("set 1 battery on"), "ok");
    EXPECT_TRUE(WaitUntil(
        [&] { return rig.TrapLog().find("OID: .1.3.6.1.2.1.33.2.1") != std::string::npos; }, 60s))
        << rig.TrapLog();
    EXPECT_NE(rig.Walk().find(".1.3.6.1.2.1.33.1.4.1.0 = INTEGER: 5\n"), std::string::npos);

    COMMAND_RESULT set = rig.Set(WRITE_COMMUNITY, "1.3.6.1.2.1.33.1.8.2.0", "i", "2");
    ASSERT_EQ(set.Exit, 0) << set.Output;
    // Off after a second, no restart: B0h + address, 06, delay 1, the sum.
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::vector<std::string> frames = sim.Frames();
            return std::find(frames.begin(), frames.end(), "B1 06 01 00 B8") != frames.end();
        },
        60s))
        << ReadFile(agentOutput);

    ::kill(agent.pid, SIGTERM);
    agent.Wait();
    sim.Stop();
    ::unsetenv("KESTREL_INSTANCE");
}
