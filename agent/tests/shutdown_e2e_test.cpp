// The whole road of a power failure through real processes: the agent (a service run) polls a
// simulated UPS, a companion on the agent's socket sees the tray state and the countdown and
// cancels it, and at low battery the UPS-off frame, the user shutdown file and the power-off
// request at the mock logind follow. Also the console run that a companion stops.
#include "agent_process.h"
#include "companion_client.h"

#include "tests/rig/mock_logind.h"
#include "tools/upssim/sim_process.h"

#include <functional>

namespace {

namespace fs = std::filesystem;
using agent_test::AgentProcess;
using agent_test::Hex;
using agent_test::ReadFile;
using agent_test::WaitUntil;
using namespace std::chrono_literals;

// Sets key=value in the [section] of an ini file.
void SetIniValue(const fs::path& ini, const std::string& section, const std::string& key,
                 const std::string& value) {
    std::string text = ReadFile(ini);
    size_t start = text.find("[" + section + "]");
    ASSERT_NE(start, std::string::npos) << section;
    size_t at = text.find("\n" + key + "=", start);
    ASSERT_NE(at, std::string::npos) << key;
    size_t end = text.find_first_of("\r\n", at + 1);
    text.replace(at + 1, end - at - 1, key + "=" + value);
    std::ofstream(ini, std::ios::binary) << text;
}

class ShutdownEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("KESTREL_INSTANCE", box.instance.c_str(), 1);
        ::setenv("KESTREL_RUNTIME_DIR", box.RuntimeFolder().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("KESTREL_INSTANCE");
        ::unsetenv("KESTREL_RUNTIME_DIR");
        rig.reset();
        if (!busDir.empty()) fs::remove_all(busDir);
    }

    // The mock logind on a private bus, and the agent pointed at it.
    void StartLogind() {
        char pattern[] = "/tmp/kestrel-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        busDir = pattern;
        rig = std::make_unique<MockLogind>(busDir);
        ASSERT_EQ(rig->Error(), "") << "the mock logind is needed for this test";
        box.env["DBUS_SYSTEM_BUS_ADDRESS"] = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // A companion on the agent's socket once it is there.
    std::unique_ptr<CompanionClient> Connect() {
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(box.RuntimeFolder() / PIPE_NAME); }))
            << Written();
        return std::make_unique<CompanionClient>();
    }
    // Reads frames until one satisfies the test; that frame, or empty after the limit.
    static Bytes ReadUntil(CompanionClient& client, const std::function<bool(const Bytes&)>& test,
                           std::chrono::seconds limit = 60s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            Bytes frame = client.Read();
            if (!frame.empty() && test(frame)) return frame;
        }
        return {};
    }
    static bool Kind(const Bytes& frame, BYTE kind) {
        return frame.size() >= 2 && frame[1] == kind;
    }
    static bool Tray(const Bytes& frame, BYTE state) {
        return Kind(frame, CHANGEICON) && frame.size() == 5 && frame[2] == state;
    }
    static WORD Value(const Bytes& frame, size_t at) {
        return WORD(frame[at] | frame[at + 1] << 8);
    }

    // What the agent has written so far: its events and its trace without the line's bytes.
    std::string Written() const {
        std::istringstream trace(ReadFile(box.DataFolder() / "debug.log"));
        std::string lines;
        for (std::string line; std::getline(trace, line);)
            if (line.find("<-") == std::string::npos && line.find("->") == std::string::npos)
                lines += line + "\n";
        if (lines.size() > 8000) lines.erase(0, lines.size() - 8000);
        return ReadFile(box.DataFolder() / "event.log") + "\n---\n" + lines;
    }

    agent_test::AgentSandbox box;
    std::string busDir;
    std::unique_ptr<MockLogind> rig;
};

} // namespace

TEST_F(ShutdownEndToEndTest, APowerFailureRunsTheWholeRoad) {
    ASSERT_NO_FATAL_FAILURE(StartLogind());

    SimProcess sim;
    fs::create_directories(box.root / "sim");
    ASSERT_TRUE(sim.Start(UPSSIM_PROGRAM, (box.root / "sim").string(), {"17:0"}));
    fs::path ini = box.DataFolder() / "kestrel.ini";
    SetIniValue(ini, "UPS_00", "Type", "\"KELTA1000000\"");
    SetIniValue(ini, "UPS_00", "Port", "\"" + sim.SlavePath() + "\"");
    // On battery the system shutdown is due a minute later: a countdown the companion cancels.
    SetIniValue(ini, "UPS_00", "SystemShutDelayAllow", "1");
    SetIniValue(ini, "UPS_00", "SystemShutdownDelay", "1");
    SetIniValue(ini, "UPS_00", "UPSReboot", "1");
    SetIniValue(ini, "System", "ShutdownType", "1");
    // The sample's group holds the device: with DeviceActions its own jobs would not run.
    SetIniValue(ini, "System", "DeviceActions", "0");
    SetIniValue(ini, "System", "DebugLog", "1");
    SetIniValue(ini, "System", "DebugMode", "4");
    fs::path ran = box.root / "ran";
    fs::path shutFile = box.DataFolder() / "ups_shut.bat";
    std::ofstream(shutFile) << "#!/bin/sh\necho \"$0|$#\" >> '" << ran.string() << "'\n";
    fs::permissions(shutFile, fs::perms(0755));

    AgentProcess agent = box.Start({}); // a service run: no confirmation is asked
    std::unique_ptr<CompanionClient> client = Connect();
    ASSERT_TRUE(client->Ok());
    ASSERT_FALSE(ReadUntil(*client, [](const Bytes& f) { return Tray(f, TRAY_NORMAL); }).empty())
        << Written();

    ASSERT_EQ(sim.Control("set 1 battery on"), "ok");
    Bytes onBattery = ReadUntil(*client, [](const Bytes& f) { return Tray(f, TRAY_ONBATTERY); });
    ASSERT_FALSE(onBattery.empty()) << Written();
    EXPECT_GT(Value(onBattery, 3), 20);
    EXPECT_LE(Value(onBattery, 3), 60);
    Bytes countdown = ReadUntil(*client, [](const Bytes& f) { return Kind(f, MEX_COUNTDOWN); });
    ASSERT_EQ(countdown.size(), 4u) << Written();
    EXPECT_LT(Value(countdown, 2), 20);

    client->Send({2, MEX_CANCELCOUNTDOWN});
    EXPECT_FALSE(
        ReadUntil(*client, [](const Bytes& f) { return Kind(f, MEX_ABORTCOUNTDOWN); }).empty());
    const std::string cancel = Hex("CS\r");
    EXPECT_TRUE(WaitUntil([&] {
        auto frames = sim.Frames();
        return std::find(frames.begin(), frames.end(), cancel) != frames.end();
    })) << Written();

    // Mains returns, then battery with low battery: the shutdown at once.
    ASSERT_EQ(sim.Control("set 1 battery off"), "ok");
    ASSERT_FALSE(ReadUntil(*client, [](const Bytes& f) { return Tray(f, TRAY_NORMAL); }).empty());
    ASSERT_EQ(sim.Control("set 1 low on"), "ok");
    ASSERT_EQ(sim.Control("set 1 battery on"), "ok");
    Bytes atZero = ReadUntil(*client, [](const Bytes& f) { return Kind(f, MEX_COUNTDOWN); });
    ASSERT_EQ(atZero.size(), 4u) << Written();
    EXPECT_EQ(Value(atZero, 2), 0);
    // The UPS-off with the configured delay (120 s) and restart (1 minute).
    const std::string off = Hex("S02R0001\r");
    EXPECT_TRUE(WaitUntil([&] {
        auto frames = sim.Frames();
        return std::find(frames.begin(), frames.end(), off) != frames.end();
    })) << Written();
    EXPECT_TRUE(rig->WaitForLog("PowerOff False")) << Written();
    EXPECT_EQ(ReadFile(ran), shutFile.string() + "|0\n");

    ASSERT_EQ(::kill(agent.pid, SIGTERM), 0);
    EXPECT_FALSE(ReadUntil(*client, [](const Bytes& f) { return Kind(f, MEX_ABORTAPP); }).empty());
    EXPECT_EQ(agent.Wait(), 0);
    std::string events = ReadFile(box.DataFolder() / "event.log");
    EXPECT_NE(events.find("Shutdown countdown cancelled"), std::string::npos) << events;
    EXPECT_NE(events.find("System shutdown started             [4]"), std::string::npos) << events;
    sim.Stop();
}

TEST_F(ShutdownEndToEndTest, ACompanionStopsAConsoleRun) {
    AgentProcess agent = box.Start({"-debug"});
    std::unique_ptr<CompanionClient> client = Connect();
    ASSERT_TRUE(client->Ok());
    ASSERT_FALSE(ReadUntil(*client, [](const Bytes& f) { return Kind(f, CHANGEICON); }).empty())
        << Written();
    client->Send({2, MEX_STOPAGENT});
    EXPECT_FALSE(ReadUntil(*client, [](const Bytes& f) { return Kind(f, MEX_ABORTAPP); }).empty());
    EXPECT_EQ(agent.Wait(), 0);
    EXPECT_NE(ReadFile(box.Output()).find("CTRL_BREAK_EVENT"), std::string::npos);
}

TEST_F(ShutdownEndToEndTest, ShutdownOptionRunsTheProcedureAtTheFirstTick) {
    ASSERT_NO_FATAL_FAILURE(StartLogind());
    SetIniValue(box.DataFolder() / "kestrel.ini", "System", "ShutdownType", "1");
    fs::path ran = box.root / "ran";
    fs::path shutFile = box.DataFolder() / "ups_shut.bat";
    std::ofstream(shutFile) << "#!/bin/sh\necho ran >> '" << ran.string() << "'\n";
    fs::permissions(shutFile, fs::perms(0755));

    AgentProcess agent = box.Start({"-shutdown", "9999"});
    EXPECT_TRUE(rig->WaitForLog("PowerOff False")) << Written();
    EXPECT_EQ(ReadFile(ran), "ran\n");
    ::kill(agent.pid, SIGTERM);
    agent.Wait();
}
