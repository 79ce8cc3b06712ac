// The STS and DBX event families and the parallel groups in the built agent: upssim plays the
// devices on a pseudo-terminal, the event log shows the events, frames.log the UPS-off frames
// and a mock logind on a private bus the system's power-off.
#include "line_rig.h"

#include "tests/rig/mock_logind.h"

#include <algorithm>

using namespace agent_test;

namespace {

// How often the text stands in the agent's event log.
std::size_t Count(const std::string& log, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

class EventFamiliesEndToEnd : public ::testing::Test {
  protected:
    void TearDown() override {
        rig.reset();
        logind.reset();
        if (!busDir.empty()) fs::remove_all(busDir);
    }

    std::string EventLog() const { return ReadFile(rig->box.DataFolder() / "event.log"); }
    // Hands the simulator a control line; true once the event log has the text once more.
    bool Logs(const std::string& control, const std::string& text) const {
        const std::size_t before = Count(EventLog(), text);
        if (rig->Control(control) != "ok") return false;
        return WaitUntil([&] { return Count(EventLog(), text) > before; }, 60s);
    }
    // The event log and the agent's trace without the line's bytes.
    std::string Written() const {
        std::istringstream trace(rig->AgentOutput());
        std::string lines;
        for (std::string line; std::getline(trace, line);)
            if (!line.starts_with("<-") && !line.starts_with("->") && !line.starts_with(".%") &&
                line.find("Next_dev") == std::string::npos)
                lines += line + "\n";
        if (lines.size() > 8000) lines.erase(0, lines.size() - 8000);
        return EventLog() + "\n---\n" + lines;
    }
    // Sets a key of one of the data folder's ini files.
    void SetKey(const std::string& file, const std::string& key, const std::string& value) {
        fs::path path = rig->box.DataFolder() / file;
        std::string text = ReadFile(path);
        ASSERT_TRUE(SetIniKey(text, key, value)) << file << " " << key;
        std::ofstream(path, std::ios::binary) << text;
    }
    // A service run (no confirmation before the shutdown) with a mock logind on a private bus.
    void ServiceRunWithLogind() {
        char pattern[] = "/tmp/kestrel-families-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        busDir = pattern;
        logind = std::make_unique<MockLogind>(busDir);
        ASSERT_EQ(logind->Error(), "") << "the mock logind is needed for this test";
        rig->box.env["DBUS_SYSTEM_BUS_ADDRESS"] = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        rig->agentArgs = {};
    }
    bool PoweredOff(std::chrono::seconds limit) const {
        return WaitUntil([&] { return logind->Log().find("PowerOff") != std::string::npos; },
                         limit);
    }

    std::unique_ptr<LineRig> rig = std::make_unique<LineRig>();
    std::unique_ptr<MockLogind> logind;
    std::string busDir;
};

// The service run's trace goes to the debug log and the output, for a failing test to show.
const std::vector<INI_SETTING> SERVICE_TRACE = {{"System/DebugLog", "1"},
                                                {"System/DebugMode", "4"}};

TEST_F(EventFamiliesEndToEnd, StsAndDbxEventsRunTheirActions) {
    ASSERT_EQ(
        rig->Start({{"30:1", "Switch", "KAVOR3000000", 1}, {"31:2", "Board", "KAVOR4000000", 2}}),
        "");
    ASSERT_TRUE(WaitUntil([&] {
        return rig->Dev(0).CommStatus == COMM_OK && rig->Dev(1).CommStatus == COMM_OK;
    })) << Written();

    // Source 1 of the switch: byte 421 bit 2.
    EXPECT_TRUE(Logs("set 1 raw 5 4", "STS: source 1 alarm")) << Written();
    EXPECT_TRUE(Logs("set 1 raw 5 0", "STS: source 1 normal")) << Written();

    // Output 4 of the board: byte 423 '5', then '6' (a fault) instead.
    EXPECT_TRUE(Logs("set 2 raw 7 5", "DBX: output 4 alarm")) << Written();
    EXPECT_TRUE(Logs("set 2 raw 7 6", "DBX: output fault")) << Written();
    EXPECT_EQ(Count(EventLog(), "DBX: output 4 normal"), 1u) << Written();

    // The switch falls silent and comes back.
    EXPECT_TRUE(Logs("inject 1 silence", "STS: communication lost")) << Written();
    EXPECT_TRUE(Logs("inject 1 none", "STS: communication restored")) << Written();

    // Each back-to-normal event reported its return once.
    const std::string log = EventLog();
    EXPECT_EQ(Count(log, "STS: source 1 alarm"), 1u) << log;
    EXPECT_EQ(Count(log, "STS: source 1 normal"), 1u) << log;
    EXPECT_EQ(Count(log, "DBX: output 4 normal"), 1u) << log;
    EXPECT_EQ(Count(log, "DBX: output fault cleared"), 0u) << log;
    EXPECT_EQ(rig->StopAgent(), 0);
}

// jobsSTS.ini keeps no Shutdown value (the reader clears it), jobsDBX.ini does for its even
// events from 6 on.
TEST_F(EventFamiliesEndToEnd, ADbxShutdownActionOnALineWithoutUpsPowersTheSystemOff) {
    ASSERT_EQ(rig->StartSimulator({{"31:1", "Board", "KAVOR4000000", 1}}), "");
    ASSERT_NO_FATAL_FAILURE(ServiceRunWithLogind());
    ASSERT_NO_FATAL_FAILURE(SetKey("jobsDBX.ini", "Job_16/Shutdown", "1"));
    ASSERT_EQ(rig->StartAgent(SERVICE_TRACE), "");
    ASSERT_TRUE(WaitUntil([&] { return rig->Dev(0).CommStatus == COMM_OK; })) << Written();
    EXPECT_FALSE(PoweredOff(0s));

    ASSERT_EQ(rig->Control("set 1 raw 7 5"), "ok");
    EXPECT_TRUE(PoweredOff(60s)) << logind->Log() << "\n" << Written();
    EXPECT_NE(EventLog().find("DBX: output 4 alarm"), std::string::npos) << Written();
}

TEST_F(EventFamiliesEndToEnd, AGroupOnBatterySwitchesItsMembersOffAndTheSystem) {
    ASSERT_EQ(rig->StartSimulator(
                  {{"14:1", "Left", "MORVA1000000", 1}, {"14:2", "Right", "MORVA1000000", 2}}),
              "");
    ASSERT_NO_FATAL_FAILURE(ServiceRunWithLogind());
    ASSERT_NO_FATAL_FAILURE(SetKey("group_00.ini", "Common/AllowedSystemShutdown", "1"));
    ASSERT_NO_FATAL_FAILURE(SetKey("group_00.ini", "Common/SystemShutdownDelay", "1"));
    ASSERT_NO_FATAL_FAILURE(SetKey("group_00.ini", "Common/AllowedUPSShutdown", "1"));
    ASSERT_NO_FATAL_FAILURE(SetKey("group_00.ini", "Common/UPSShutdownDelay", "2"));
    // The sample group holds the first device; the second joins it on a line of its own.
    ASSERT_NO_FATAL_FAILURE(SetKey("group_00.ini", "UPS/UPS_00", "1\nUPS_01=2"));
    std::vector<INI_SETTING> settings = SERVICE_TRACE;
    settings.push_back({"System/EnabledGroups", "1"});
    settings.push_back({"System/DelayOfAlarm", "0"});
    ASSERT_EQ(rig->StartAgent(settings), "");
    ASSERT_TRUE(WaitUntil([&] {
        return rig->Dev(0).CommStatus == COMM_OK && rig->Dev(1).CommStatus == COMM_OK;
    })) << Written();

    // One member on battery is not the group on battery.
    ASSERT_EQ(rig->Control("set 1 battery on"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return rig->Dev(0).UPSShutStatus.StatusWord & ST_ON_BATTERY; }))
        << Written();
    ASSERT_EQ(rig->Control("set 2 battery on"), "ok");
    EXPECT_TRUE(PoweredOff(150s)) << logind->Log() << "\n" << Written();

    // Both members got their UPS-off: B0h + address, 06h (off, no restart), 2 s, the sum.
    const std::vector<std::string> frames = rig->sim.Frames();
    for (const char* off : {"B1 06 02 00 B9", "B2 06 02 00 BA"})
        EXPECT_NE(std::find(frames.begin(), frames.end(), off), frames.end()) << off;
}

} // namespace
