// Two agents on loopback, each a console run with its own instance and folders: agent A
// serves its device, agent B has that device as a remote device.
#include "agent_process.h"

#include "common/block/shared_memory.h"
#include "common/protocol/password_checksum.h"
#include "common/protocol/udp_protocol.h"
#include "tools/upssim/sim_process.h"

#include <cstdlib>
#include <memory>

using namespace agent_test;

namespace {

constexpr int CHECK_RATE = 1; // an answer is overdue 6 s after the last one
constexpr auto TIME_OUT_LIMIT = 60s;

// A port for A's server whose client port (Port + 2, where B's client socket binds) is free
// too.
WORD FreePortPair() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int first = UDP_OpenSocket(0);
        WORD port = UDP_SocketPort(first);
        int second = port <= 65533 ? UDP_OpenSocket(WORD(port + 2)) : 0;
        UDP_CloseSocket(first);
        if (second) UDP_CloseSocket(second);
        if (second) return port;
    }
    return 0;
}

// Sets key of [section] in the sandbox's kestrel.ini (or another of its ini files).
void SetIni(const AgentSandbox& box, const std::string& section, const std::string& key,
            const std::string& value, const std::string& file = "kestrel.ini") {
    fs::path ini = box.DataFolder() / file;
    std::string text = ReadFile(ini);
    size_t start = text.find("[" + section + "]");
    ASSERT_NE(start, std::string::npos) << section;
    size_t at = text.find("\n" + key + "=", start);
    ASSERT_NE(at, std::string::npos) << key;
    ASSERT_LT(at, text.find("\n[", start + 1)) << key << " is not in [" << section << "]";
    size_t end = text.find_first_of("\r\n", at + 1);
    text.replace(at + 1, end - at - 1, key + "=" + value);
    std::ofstream(ini, std::ios::binary) << text;
}

struct TwoAgents : ::testing::Test {
    AgentSandbox a, b;
    SimProcess simA; // the line of A's device
    std::unique_ptr<TSharedMemory> blockA, blockB;
    AgentProcess agentA, agentB;
    WORD port = 0;

    void SetUp() override {
        port = FreePortPair();
        ASSERT_NE(port, 0);
        for (AgentSandbox* box : {&a, &b}) {
            SetIni(*box, "Network", "Port", std::to_string(port));
            SetIni(*box, "Network", "CheckRate", std::to_string(CHECK_RATE));
            SetIni(*box, "UPS_00", "SystemShutdown", "0");
        }
        SetIni(a, "Network", "Server", "1");
        fs::create_directories(a.root / "sim");
        ASSERT_TRUE(simA.Start(UPSSIM_PROGRAM, (a.root / "sim").string(), {"14:0"}));
        SetIni(a, "UPS_00", "Port", "\"" + simA.SlavePath() + "\"");
        SetIni(a, "System", "DelayOfAlarm", "0");
        SetIni(b, "UPS_00", "Name", "\"UPS of A\"");
        SetIni(b, "UPS_00", "Connection", "3");
        SetIni(b, "UPS_00", "IPAddress", "\"127.0.0.1\"");
        SetIni(b, "UPS_00", "Device", "1");
    }
    void TearDown() override {
        blockA.reset();
        blockB.reset();
        simA.Stop();
        ::unsetenv("KESTREL_INSTANCE");
    }

    static std::unique_ptr<TSharedMemory> OpenBlock(const AgentSandbox& box) {
        ::setenv("KESTREL_INSTANCE", box.instance.c_str(), 1);
        auto block = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
        if (!block->IsOk() || !ReadFlag(block->GetHeader()->Running)) block.reset();
        return block;
    }
    AgentProcess StartAgent(AgentSandbox& box, std::unique_ptr<TSharedMemory>& block) {
        block.reset();
        AgentProcess agent = box.Start({"-debug"});
        EXPECT_TRUE(WaitUntil([&] { return (block = OpenBlock(box)) != nullptr; }))
            << ReadFile(box.Output());
        return agent;
    }
    void StopA(int signal) {
        ASSERT_EQ(::kill(agentA.pid, signal), 0);
        agentA.Wait();
        blockA.reset();
    }
    const SM_DEV& RecordOfB() const { return *blockB->GetDevice(0); }
    // Waits until B's record of A's device satisfies the condition.
    template <typename Condition> bool BShows(Condition condition) {
        return WaitUntil([&] { return condition(RecordOfB()); }, TIME_OUT_LIMIT);
    }
    std::string Output() const { return ReadFile(a.Output()) + "\n----\n" + ReadFile(b.Output()); }
};

TEST_F(TwoAgents, RemoteDeviceFollowsTheServingAgentsPasswordAndPresence) {
    WORD checksum = PasswordChecksum("secret");
    SetIni(a, "System", "PasswordProtection", std::to_string(checksum));
    SetIni(b, "UPS_00", "Password", std::to_string(checksum));
    agentA = StartAgent(a, blockA);
    agentB = StartAgent(b, blockB);

    // B copies A's record of the device into its own.
    ASSERT_TRUE(BShows([](const SM_DEV& d) { return d.DataValid == 1; })) << Output();
    EXPECT_EQ(RecordOfB().CommStatus, blockA->GetDevice(0)->Status);
    EXPECT_EQ(std::string(UDP_GetText(RecordOfB().Name)), "UPS of A");
    DWORD answered = RecordOfB().AnswerTime;
    EXPECT_TRUE(BShows([&](const SM_DEV& d) { return d.AnswerTime != answered; }));

    // A restarts with another password: B's device shows the refusal.
    StopA(SIGTERM);
    SetIni(a, "System", "PasswordProtection", std::to_string(checksum + 1));
    agentA = StartAgent(a, blockA);
    ASSERT_TRUE(BShows([](const SM_DEV& d) { return d.CommStatus == COMM_BAD_PASSWORD; }))
        << Output();
    EXPECT_TRUE(BShows([](const SM_DEV& d) {
        return d.Status == COMM_BAD_PASSWORD && UDP_GetText(d.StateText) == "Wrong password";
    })) << Output();

    // With the password right again the link comes back; killing A times it out.
    StopA(SIGTERM);
    SetIni(a, "System", "PasswordProtection", std::to_string(checksum));
    agentA = StartAgent(a, blockA);
    ASSERT_TRUE(BShows([](const SM_DEV& d) { return d.CommStatus == COMM_OK; })) << Output();
    StopA(SIGKILL);
    ASSERT_TRUE(BShows([](const SM_DEV& d) { return d.CommStatus == COMM_TIMEOUT; })) << Output();
    EXPECT_EQ(UDP_GetText(RecordOfB().StateText), "TCPIP timeout !");
    EXPECT_NE(RecordOfB().UPSShutStatus.StatusWord & ST_COMM_LOST, 0);

    ASSERT_EQ(::kill(agentB.pid, SIGTERM), 0);
    EXPECT_EQ(agentB.Wait(), 0);
}

TEST_F(TwoAgents, DeviceOnBatteryReachesTheRemoteRecord) {
    agentA = StartAgent(a, blockA);
    agentB = StartAgent(b, blockB);
    const SM_DEV& served = *blockA->GetDevice(0);
    ASSERT_TRUE(WaitUntil([&] { return served.Vin1 == 230 && served.CommStatus == COMM_OK; }))
        << Output();
    ASSERT_TRUE(BShows([](const SM_DEV& d) { return d.DataValid == 1 && d.Vin1 == 230; }))
        << Output();
    EXPECT_EQ(RecordOfB().UPSShutStatus.StatusWord & ST_ON_BATTERY, 0);

    ASSERT_EQ(simA.Control("set 1 battery on"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return served.UPSShutStatus.StatusWord & ST_ON_BATTERY; }))
        << Output();
    EXPECT_TRUE(BShows([](const SM_DEV& d) { return d.UPSShutStatus.StatusWord & ST_ON_BATTERY; }))
        << Output();
    EXPECT_EQ(RecordOfB().UPSShutStatus.StatusWord & ST_COMM_LOST, 0);

    for (AgentProcess* agent : {&agentB, &agentA}) {
        ASSERT_EQ(::kill(agent->pid, SIGTERM), 0);
        EXPECT_EQ(agent->Wait(), 0);
    }
}

// How often the text stands in the output.
std::size_t Count(const std::string& output, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = output.find(text); at != std::string::npos;
         at = output.find(text, at + 1))
        ++count;
    return count;
}

// B's sensors on A's device: a temperature sensor in record 1, and an output in record 2
// that B switches on while the device is in alarm. The readings are written into A's record.
TEST_F(TwoAgents, SensorsOfTheServedDeviceRaiseTheOtherAgentsEventsAndSwitch) {
    SetIni(b, "UPS_00", "HaveSensor", "1");
    SetIni(b, "System", "DeviceActions", "0"); // the sample's group holds the device
    SetIni(b, "Job_22", "Log", "1", "jobs.ini");
    const std::pair<std::string, std::string> room[] = {
        {"Name", "\"Room\""}, {"IndexSensor", "1"}, {"TempThrUp", "600"}};
    for (const auto& [key, value] : room) SetIni(b, "Sensor_00", key, value, "sensor.ini");
    const std::pair<std::string, std::string> beacon[] = {{"Name", "\"Beacon\""},
                                                          {"SensorType", "2"},
                                                          {"IndexSensor", "2"},
                                                          {"TempThrUp", "600"},
                                                          {"DgOutputEnableUps", "1"}};
    for (const auto& [key, value] : beacon) SetIni(b, "Sensor_01", key, value, "sensor.ini");
    agentA = StartAgent(a, blockA);
    SM_DEV& served = *blockA->GetDevice(0);
    // Once A has polled its device, nothing of A writes the sensor records any more.
    ASSERT_TRUE(WaitUntil([&] { return served.Vin1 == 230 && served.CommStatus == COMM_OK; }))
        << Output();
    served.SensorData[0] = {0, 0, {0x01, 0x91}}; // 40.1 degrees
    served.SensorData[1] = {0, 0x02, {0x00, 0xFA}};
    agentB = StartAgent(b, blockB);

    EXPECT_TRUE(WaitUntil(
        [&] {
            return ReadFile(b.DataFolder() / "event.log").find("Sensor: temperature high") !=
                   std::string::npos;
        },
        TIME_OUT_LIMIT))
        << ReadFile(b.DataFolder() / "event.log") << Output();
    EXPECT_TRUE(BShows([](const SM_DEV& d) {
        return d.CommStatus == COMM_OK && (d.UPSShutStatus.StatusWord & ST_SENSOR_ALARM);
    })) << Output();
    EXPECT_EQ(served.UPSShutStatus.StatusWord & ST_SENSOR_ALARM, 0) << "A has no sensors";

    // Command 15 as A's trace shows it: the output of record 2 on (257) and off (256).
    auto sent = [&](WORD value) {
        return Count(ReadFile(a.Output()),
                     " UPS COMMAND : 15     Delay:  " + std::to_string(value) + " sec");
    };
    // Whatever B sent while the link came up, the output ends off on mains.
    ASSERT_TRUE(WaitUntil([&] { return sent(256) == sent(257); }, TIME_OUT_LIMIT)) << Output();
    const std::size_t on = sent(257), off = sent(256);
    ASSERT_EQ(simA.Control("set 1 battery on"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return sent(257) == on + 1; }, TIME_OUT_LIMIT)) << Output();
    ASSERT_EQ(simA.Control("set 1 battery off"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return sent(256) == off + 1; }, TIME_OUT_LIMIT)) << Output();
    EXPECT_EQ(sent(257), on + 1);

    for (AgentProcess* agent : {&agentB, &agentA}) {
        ASSERT_EQ(::kill(agent->pid, SIGTERM), 0);
        EXPECT_EQ(agent->Wait(), 0);
    }
}

} // namespace
