// The agent as a console program: start-up, the block it keeps alive, the single-instance
// rule, start-up failures and the stop by signal.
#include "agent_process.h"

#include "common/block/shared_memory.h"

#include <cstdlib>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>

using namespace agent_test;

namespace {

struct AgentRunTest : AgentBlockTest {
    // Starts the agent and waits until its block says it runs.
    AgentProcess StartAgent(std::vector<std::string> args = {"-debug"}) {
        AgentProcess agent = box.Start(args);
        // The block is opened before it is read, by the order of the && terms. Some tests prepare
        // a block with Running already 1; there the flag tells nothing, and the wait depends on
        // the name of device 0.
        EXPECT_TRUE(WaitUntil([&] {
            return (block || OpenBlock()) && ReadFlag(block->GetHeader()->Running) == 1 &&
                   block->GetDevice(0)->Name[0] != '\0';
        })) << ReadFile(box.Output());
        return agent;
    }
    // Changes the first line with this key, whatever its section. A missing key ends this helper
    // alone, not the calling test.
    void SetIniValue(const std::string& key, const std::string& value) {
        fs::path ini = box.DataFolder() / "kestrel.ini";
        std::string text = ReadFile(ini);
        size_t at = text.find("\n" + key + "=");
        ASSERT_NE(at, std::string::npos);
        // Stops at a carriage return too, so the file's line ends survive: in "\nLanguage=1\r\n"
        // found at 0, end is 11 and 10 characters are replaced.
        size_t end = text.find_first_of("\r\n", at + 1);
        text.replace(at + 1, end - at - 1, key + "=" + value);
        std::ofstream(ini, std::ios::binary) << text;
    }
};

} // namespace

TEST_F(AgentRunTest, KeepsItsBlockAliveRefusesASecondAgentAndStopsCleanlyOnSigterm) {
    AgentProcess agent = StartAgent();
    // Refers to this process's own mapping, so the fields can still be read after the agent has
    // ended.
    SM_HEADER& header = *block->GetHeader();
    EXPECT_EQ(header.BlockSize, SM_BLOCK_SIZE);
    EXPECT_EQ(header.Countdown, COUNTDOWN_NONE);
    EXPECT_STREQ(header.EventLogFile, "event.log");
    EXPECT_EQ(std::string(header.Dir),
              fs::path(AgentSandbox::Program()).parent_path().string() + "/");
    EXPECT_EQ(block->GetDevice(1)->Name[0], '\0');
    EXPECT_EQ(block->GetDevice(0)->UPSShutStatus.ShutdownTime, -1);
    DWORD beat = header.Heartbeat;
    EXPECT_TRUE(WaitUntil([&] { return header.Heartbeat != beat; })) << "heartbeat does not move";

    // The second process gets the same instance name and data folder from the sandbox, so it meets
    // the first one's block and must leave with 12.
    EXPECT_EQ(box.Run({"-debug"}), 12);

    ASSERT_EQ(::kill(agent.pid, SIGTERM), 0);
    EXPECT_EQ(agent.Wait(), 0);
    EXPECT_EQ(ReadFlag(header.Running), 0);
    EXPECT_FALSE(ReadFile(box.DataFolder() / "event.log").empty());
}

TEST_F(AgentRunTest, StaleHeartbeatIsTakenOverAndLeftOverRequestsAreCleared) {
    // A block left by an agent that is gone: running flag set, heartbeat 6 s old.
    block = std::make_unique<TSharedMemory>(SM_MODE_CREATE);
    ASSERT_TRUE(block->IsOk());
    SM_HEADER& header = *block->GetHeader();
    WriteFlag(header.Running, 1);
    header.Heartbeat = static_cast<DWORD>(std::time(nullptr) - 6);
    header.SNMP.SnmpCommand = 1;
    header.RQ.PortLock = PORTLOCK_CLIENT;
    header.RQ.RQStatus = RQSTATUS_NEW;

    AgentProcess agent = StartAgent();
    // No further wait here: the agent must have cleared the left-over requests by the time it sets
    // device 0's name, which StartAgent waits for.
    EXPECT_EQ(header.SNMP.SnmpCommand, 0);
    EXPECT_EQ(header.RQ.PortLock, PORTLOCK_FREE);
    EXPECT_EQ(header.RQ.RQStatus, RQSTATUS_TIMEOUT);
    ASSERT_EQ(::kill(agent.pid, SIGINT), 0); // Ctrl+C
    // SIGINT has to end in an orderly stop: a process killed by it would give 130 (128 + 2).
    EXPECT_EQ(agent.Wait(), 0);
    EXPECT_EQ(ReadFlag(header.Running), 0);
}

TEST_F(AgentRunTest, HeartbeatOfALiveAgentOrFromTheFuture) {
    block = std::make_unique<TSharedMemory>(SM_MODE_CREATE);
    ASSERT_TRUE(block->IsOk());
    SM_HEADER& header = *block->GetHeader();
    WriteFlag(header.Running, 1);
    // With Running set, a heartbeat of this second makes the new agent give way. The test above
    // has one 6 s old taken over, so the limit lies in between.
    header.Heartbeat = static_cast<DWORD>(std::time(nullptr));
    EXPECT_EQ(box.Run({"-debug"}), 12);
    EXPECT_EQ(ReadFlag(header.Running), 1); // the live agent's block is left alone

    // A heartbeat a minute ahead was written before the clock went back: stale.
    header.Heartbeat = static_cast<DWORD>(std::time(nullptr) + 60);
    AgentProcess agent = StartAgent();
    ASSERT_EQ(::kill(agent.pid, SIGTERM), 0);
    EXPECT_EQ(agent.Wait(), 0);
}

TEST_F(AgentRunTest, StartUpFailuresEndWithTheirExitCodes) {
    SetIniValue("Language", "7"); // there is no langnew_07.ini
    EXPECT_EQ(box.Run({"-debug"}), 5);
    EXPECT_NE(ReadFile(box.Output()).find("Cannot load language strings file !"),
              std::string::npos);

    // Done second, because without this file the language setting is never reached. Each run
    // writes its own output file, so the text found below cannot come from the first run.
    fs::remove(box.DataFolder() / "kestrel.ini");
    EXPECT_EQ(box.Run({"-debug"}), 2);
    EXPECT_NE(ReadFile(box.Output()).find("Cannot open initialization file!"), std::string::npos);
    EXPECT_FALSE(OpenBlock()) << "a failed start left a block behind";
}

TEST_F(AgentRunTest, CustomControlsAreTakenAndAFaultEndsWithOneAndClearsRunning) {
    AgentProcess agent = StartAgent();
    fs::path output = box.Output();
    ASSERT_EQ(::kill(agent.pid, SIGUSR1), 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFile(output).find("Handler - StartCountdown") != std::string::npos; }));
    ASSERT_EQ(::kill(agent.pid, SIGUSR2), 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFile(output).find("Handler - AbortCountdown") != std::string::npos; }));
    EXPECT_EQ(ReadFlag(block->GetHeader()->Running), 1);

    ASSERT_EQ(::kill(agent.pid, SIGSEGV), 0);
    // Exit code 1 shows that the agent's own handler ended the process; an unhandled SIGSEGV would
    // give 139 (128 + 11).
    EXPECT_EQ(agent.Wait(), 1);
    EXPECT_EQ(ReadFlag(block->GetHeader()->Running), 0);
    EXPECT_NE(ReadFile(output).find("Received termination signal 11 [BX]"), std::string::npos);
}

TEST_F(AgentRunTest, QuitReachesNoOtherProcess) {
    AgentProcess agent = StartAgent();
    EXPECT_EQ(box.Run({"-quit"}), 0);
    // Running is still 1, so the -quit process neither stopped the agent nor cleared the flag in
    // its block.
    EXPECT_EQ(ReadFlag(block->GetHeader()->Running), 1);
    ASSERT_EQ(::kill(agent.pid, SIGTERM), 0);
    EXPECT_EQ(agent.Wait(), 0);
}

namespace {

// The service manager's end of the notify socket: collects the state lines the agent sends.
struct NotifySocket {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::vector<std::string> received;
    explicit NotifySocket(const fs::path& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds; the zeroed structure then supplies
        // the terminating null.
        path.string().copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~NotifySocket() { ::close(fd); }
    // Empties the socket without blocking and keeps all it read, so a state that arrived during
    // the wait for another one is still found later. A state matches a whole datagram, not a part
    // of one.
    bool Got(const std::string& state) {
        char buffer[256];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            received.emplace_back(buffer, static_cast<size_t>(n));
        return std::find(received.begin(), received.end(), state) != received.end();
    }
};

} // namespace

TEST_F(AgentRunTest, ServiceRunReportsToTheServiceManagerAndHoldsThePidFile) {
    // Bound before the agent starts, since a datagram sent to a path without a socket would be
    // lost.
    NotifySocket manager(box.root / "notify");
    // Set in box.env because the sandbox drops a NOTIFY_SOCKET or WATCHDOG_USEC of the test's own
    // environment.
    box.env["NOTIFY_SOCKET"] = (box.root / "notify").string();
    // In microseconds: a watchdog time of 1 s, short enough for a WATCHDOG=1 to arrive well within
    // the 30 s of WaitUntil.
    box.env["WATCHDOG_USEC"] = "1000000";
    AgentProcess agent = StartAgent({}); // no console switch: the service run
    EXPECT_TRUE(WaitUntil([&] { return manager.Got("READY=1"); }));
    EXPECT_TRUE(WaitUntil([&] { return manager.Got("WATCHDOG=1"); }));
    EXPECT_EQ(LockedPid((box.RuntimeFolder() / "wardsvc.pid").string()), agent.pid);

    ASSERT_EQ(::kill(agent.pid, SIGTERM), 0);
    EXPECT_EQ(agent.Wait(), 0);
    // Needs no polling: what the agent sent before its end is already queued in the socket.
    EXPECT_TRUE(manager.Got("STOPPING=1"));
    EXPECT_EQ(ReadFlag(block->GetHeader()->Running), 0);
    // The lock goes with the process that held it, so no pid is reported once the agent has ended.
    EXPECT_EQ(LockedPid((box.RuntimeFolder() / "wardsvc.pid").string()), 0);
}
