// The agent on a simulated line under the faults a site meets: its block cut short under it,
// answers from another address, a line that hangs up and comes back, a request slot that a
// client never lets go, requests forwarded to a far agent that is dead.
#include "line_rig.h"

#include "common/block/shared_memory.h"
#include "common/protocol/udp_protocol.h"

#include <atomic>
#include <thread>
#include <unistd.h>

using namespace agent_test;

namespace {

const LINE_DEVICE kKavor{"21:1", "Kavor", "KAVOR1000000", 1};

struct FaultRecoveryTest : ::testing::Test {
    LineRig rig;
    const SM_DEV& Dev(int i) const { return rig.Dev(i); }
    fs::path BlockFile() const { return "/dev/shm" + SharedMemoryName(); }
    // True once the simulator has taken count more frames than it had.
    bool PollsGoOn(size_t count = 3, std::chrono::seconds limit = 60s) {
        size_t before = rig.FrameCount();
        return WaitUntil([&] { return rig.FrameCount() >= before + count; }, limit);
    }
};

} // namespace

TEST_F(FaultRecoveryTest, ABlockCutShortUnderTheServiceIsMadeAnewByTheNextStart) {
    rig.agentArgs = {}; // the service run
    ASSERT_EQ(rig.Start({kKavor}), "");
    rig.block.reset(); // the test's own view would fault too
    ASSERT_EQ(::truncate(BlockFile().c_str(), 0), 0);
    EXPECT_EQ(rig.agent.Wait(), 1) << rig.AgentOutput();

    // What the service manager does after a failure.
    rig.agent = rig.box.Start({});
    EXPECT_TRUE(WaitUntil([&] { return fs::file_size(BlockFile()) == SM_BLOCK_SIZE; }));
    EXPECT_TRUE(PollsGoOn()) << rig.AgentOutput();
    EXPECT_EQ(rig.agent.status, -1) << rig.AgentOutput();
    EXPECT_EQ(rig.StopAgent(), 0);
}

TEST_F(FaultRecoveryTest, AnswersFromAnotherAddressLoseThePolledDevicesLink) {
    const LINE_DEVICE kinds[] = {kKavor, {"14:1", "Morva", "MORVA1000000", 1}};
    for (const LINE_DEVICE& device : kinds) {
        LineRig line;
        ASSERT_EQ(line.Start({device}), "") << device.Sim;
        ASSERT_TRUE(WaitUntil([&] { return line.Dev(0).CommStatus == COMM_OK; }));
        ASSERT_EQ(line.Control("inject 1 readdress"), "ok");
        EXPECT_TRUE(WaitUntil([&] { return line.Dev(0).CommStatus == COMM_REPEATED_ERRORS; }))
            << device.Sim << "\n"
            << line.AgentOutput();
        EXPECT_GT(line.Dev(0).ErrorCount, line.Dev(0).ErrorLimit) << device.Sim;
    }
}

TEST_F(FaultRecoveryTest, ALineThatHangsUpIsOpenedAgainWhenItComesBack) {
    std::string link = (rig.box.root / "line").string();
    ASSERT_EQ(rig.StartSimulator({kKavor}, link), "");
    ASSERT_EQ(rig.StartAgent(), "");
    ASSERT_TRUE(WaitUntil([&] { return Dev(0).CommStatus == COMM_OK; }));

    rig.sim.Stop(); // the adapter is pulled
    fs::path events = rig.box.DataFolder() / "event.log";
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(events).find("Local port") != std::string::npos; }))
        << rig.AgentOutput();
    ASSERT_EQ(rig.StartSimulator({kKavor}, link), ""); // and plugged in again
    ASSERT_EQ(rig.Control("set 1 vin 233"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return Dev(0).Vin1 == 233 && Dev(0).CommStatus == COMM_OK; }, 90s))
        << rig.AgentOutput();
    std::string log = ReadFile(events);
    EXPECT_EQ(log.find("Local port"), log.rfind("Local port")) << "one line per outage:\n" << log;
    EXPECT_EQ(rig.StopAgent(), 0);
}

TEST_F(FaultRecoveryTest, AClientThatHoldsTheRequestSlotCannotSilenceTheLine) {
    struct Case {
        const char* What;
        BYTE Value;
        bool ClaimAgainAtOnce; // else the value is written once and left
    };
    const Case cases[] = {
        {"a value of its own, kept", 7, false},
        {"the agent's value, kept", PORTLOCK_AGENT, false},
        {"a claim, made again after every release", PORTLOCK_CLIENT, true},
    };
    ASSERT_EQ(rig.Start({kKavor}), "");
    for (const Case& c : cases) {
        BYTE& lock = rig.block->GetHeader()->RQ.PortLock;
        std::atomic<bool> holding{true};
        WriteFlag(lock, c.Value);
        std::thread client([&] {
            while (holding) {
                if (c.ClaimAgainAtOnce) ClaimPortLock(*rig.block->GetHeader(), c.Value);
                std::this_thread::sleep_for(5ms);
            }
        });
        EXPECT_TRUE(PollsGoOn()) << c.What;
        holding = false;
        client.join();
        WriteFlag(lock, PORTLOCK_FREE);
    }
    EXPECT_EQ(rig.StopAgent(), 0);
}

TEST_F(FaultRecoveryTest, RequestsForwardedToADeadAgentDoNotLookLikeAHungThread) {
    // The agent's one device is served by a far agent that never answers.
    int probe = UDP_OpenSocket(0);
    WORD port = UDP_SocketPort(probe);
    UDP_CloseSocket(probe);
    fs::path ini = rig.box.DataFolder() / "kestrel.ini";
    std::string text = ReadFile(ini);
    for (const auto& [key, value] : std::vector<INI_SETTING>{{"Network/Server", "1"},
                                                             {"Network/Port", std::to_string(port)},
                                                             {"UPS_00/Connection", "3"},
                                                             {"UPS_00/IPAddress", "127.0.0.2"}})
        ASSERT_TRUE(SetIniKey(text, key, value)) << key;
    std::ofstream(ini, std::ios::binary) << text;
    AgentProcess agent = rig.box.Start({"-debug"});
    int client = UDP_OpenSocket(0);
    ASSERT_GT(client, 0);

    // Six forwarded requests in one network step: each waits out its answer.
    UDP_RQ rq{};
    rq.RQCode = RQCODE_RAW_FRAME;
    rq.RQStatus = RQSTATUS_NEW;
    rq.RQLength = 1;
    ASSERT_TRUE(WaitUntil([&] {
        return ReadFile(rig.box.Output()).find("Start communication") != std::string::npos;
    }));
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(
            UDP_SendRequest(client, SET_RQ, "127.0.0.1", 1, &rq, sizeof rq, CONN_TCPIP, 0, port),
            UDP_SEND_OK);
    int answers = 0;
    WaitUntil(
        [&] {
            UDP_RECEIVED received;
            if (UDP_ReceiveDatagram(client, received, 100) == 0) ++answers;
            return answers == 6;
        },
        180s);
    EXPECT_EQ(answers, 6) << rig.AgentOutput();
    UDP_CloseSocket(client);
    EXPECT_EQ(rig.AgentOutput().find("Thread hang detected"), std::string::npos)
        << rig.AgentOutput();
    ASSERT_EQ(::kill(agent.pid, SIGTERM), 0);
    EXPECT_EQ(agent.Wait(), 0);
}
