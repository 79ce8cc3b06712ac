// The built agent against what a careless operator or a hostile local user can hand it:
// signals that are not meant for it, output nobody reads, files that are not configuration
// files, a configuration with parts missing.
#include "agent_process.h"

#include "agent/companions/pipe_server.h"
#include "common/block/shared_memory.h"
#include "common/protocol/udp_protocol.h"
#include "platform/seqpacket_socket.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>

using namespace agent_test;

namespace {

struct AgentHostileInputTest : AgentBlockTest {
    // Starts the agent and waits until its block says it runs.
    AgentProcess StartAgent(const std::vector<std::string>& args = {"-debug"}) {
        AgentProcess agent = box.Start(args);
        // The block may not exist at the first polls, so OpenBlock is retried until it succeeds;
        // later polls keep that view and read Running alone.
        EXPECT_TRUE(WaitUntil([&] {
            return (block || OpenBlock()) && ReadFlag(block->GetHeader()->Running) == 1;
        })) << ReadFile(box.Output());
        return agent;
    }
    bool OutputHas(const std::string& text) const {
        return ReadFile(box.Output()).find(text) != std::string::npos;
    }
    fs::path Ini() const { return box.DataFolder() / "kestrel.ini"; }
};

} // namespace

TEST_F(AgentHostileInputTest, OutputThatNobodyReadsDoesNotEndTheAgent) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::close(out[0]); // as "wardsvc -help | head -0" leaves it
    std::string program = AgentSandbox::Program();
    char* argv[] = {program.data(), const_cast<char*>("-help"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output becomes the pipe's write end, whose reader is already closed, so a write of
    // the help text meets a broken pipe.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Wrapped by hand because box.Start would send the output to a file; the sandbox does not know
    // this child, so the test has to reap it itself.
    AgentProcess help{pid};
    // Wait reports a killed process as 128 plus the signal: death by SIGPIPE (13) would give 141
    // instead of 3.
    EXPECT_EQ(help.Wait(), 3) << "killed by a broken pipe";
}

TEST_F(AgentHostileInputTest, AServiceRunOutlivesAHangUp) {
    AgentProcess agent = StartAgent({});
    ASSERT_EQ(::kill(agent.pid, SIGHUP), 0);
    // Taken after the signal: with SIGHUP sent at second 1000, the heartbeat must reach 1002,
    // which takes an agent that is still running. Running alone would not prove it, since a killed
    // process leaves the flag set.
    DWORD later = static_cast<DWORD>(std::time(nullptr)) + 2;
    EXPECT_TRUE(WaitUntil([&] { return block->GetHeader()->Heartbeat >= later; }));
    EXPECT_EQ(ReadFlag(block->GetHeader()->Running), 1);
    ASSERT_EQ(::kill(agent.pid, SIGTERM), 0);
    EXPECT_EQ(agent.Wait(), 0);
}

TEST_F(AgentHostileInputTest, CountdownControlsWithNothingToDoSendNothingToCompanions) {
    AgentProcess agent = StartAgent();
    int companion = -1; // the channel opens just after the block
    ASSERT_TRUE(WaitUntil([&] {
        companion = SeqpacketConnect((box.RuntimeFolder() / PIPE_NAME).string());
        return companion > 0;
    }));
    ASSERT_EQ(::kill(agent.pid, SIGUSR1), 0);
    // Waiting for the handler's line before sending the next signal keeps the order start, then
    // abort.
    EXPECT_TRUE(WaitUntil([&] { return OutputHas("Handler - StartCountdown"); }));
    ASSERT_EQ(::kill(agent.pid, SIGUSR2), 0);
    EXPECT_TRUE(WaitUntil([&] { return OutputHas("Handler - AbortCountdown"); }));
    ASSERT_EQ(::kill(agent.pid, SIGTERM), 0);
    EXPECT_EQ(agent.Wait(), 0);

    // Everything the agent sent until it closed the connection.
    std::vector<int> kinds;
    // The agent has ended by now, so its side of the connection is closed: the loop gets the
    // messages still queued and then a result other than Message, instead of blocking.
    for (;;) {
        std::uint8_t frame[PIPE_FRAME_SIZE];
        std::size_t length = 0;
        int error = 0;
        if (SeqpacketReceive(companion, frame, sizeof frame, length, error) !=
            SeqpacketRead::Message)
            break;
        // The second byte of a frame holds its kind; a shorter message has none and is skipped.
        if (length >= 2) kinds.push_back(frame[1]);
    }
    SeqpacketClose(companion);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), MEX_COUNTDOWN), 0);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), MEX_ABORTCOUNTDOWN), 0);
    // The one MEX_ABORTAPP shows that the companion really was connected and served, so the two
    // zero counts above are not those of a dead channel.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), MEX_ABORTAPP), 1);
}

TEST_F(AgentHostileInputTest, WhatIsNoConfigurationFileIsRefusedAtOnce) {
    struct Case {
        const char* What;
        std::function<void(const fs::path&)> Make;
        const char* Why;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"a device node", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "not a regular file"},
        {"a file over 1 MB",
         [](const fs::path& p) {
             // 9 bytes of heading, 1048576 semicolons and a line end make 1048586 bytes, 10 more
             // than 1 MB.
             std::ofstream(p) << "[System]\n" << std::string(1024 * 1024, ';') << "\n";
         },
         "larger than 1 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // mkfifo and create_symlink fail on an existing name, and the last case would write
        // through the link to /dev/zero. remove takes away the link itself, not its target.
        fs::remove(Ini());
        c.Make(Ini());
        // An agent that blocked on the FIFO, which has no writer, or read /dev/zero without end
        // would still be running at Wait's limit and give -1 instead of 2.
        EXPECT_EQ(box.Run({"-debug"}), 2);
        EXPECT_TRUE(OutputHas(std::string("kestrel.ini refused: ") + c.Why))
            << ReadFile(box.Output());
        EXPECT_TRUE(OutputHas("Cannot open initialization file!"));
    }
}

TEST_F(AgentHostileInputTest, AServerWithoutPasswordIsToldAtStart) {
    std::string text = ReadFile(Ini());
    int probe = UDP_OpenSocket(0); // a port that is free
    WORD port = UDP_SocketPort(probe);
    // Closed before the agent starts, so that the agent can bind the same port.
    UDP_CloseSocket(probe);
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"Server", "1"}, {"Port", std::to_string(port)}}) {
        // The search begins at [Network] because a Port key also stands in the device's section.
        size_t at = text.find("\n" + key + "=", text.find("[Network]"));
        ASSERT_NE(at, std::string::npos) << key;
        // Replaces the text between two line ends and keeps both: in "\nPort=0\n" found at 0, the
        // 6 characters from position 1 are exchanged.
        text.replace(at + 1, text.find('\n', at + 1) - at - 1, key + "=" + value);
    }
    std::ofstream(Ini(), std::ios::binary) << text;
    AgentProcess agent = StartAgent();
    EXPECT_TRUE(WaitUntil([&] {
        return OutputHas("The UDP server on port " + std::to_string(port) +
                         " takes commands without a password");
    }));
    ASSERT_EQ(::kill(agent.pid, SIGTERM), 0);
    EXPECT_EQ(agent.Wait(), 0);
}

TEST_F(AgentHostileInputTest, AConfigurationWithPartsMissingIsToldAndTheAgentRuns) {
    const std::string sample = ReadFile(Ini());
    struct Case {
        const char* Cut; // the section left out
        const char* Told;
    };
    const Case cases[] = {
        {"[System]", "kestrel.ini has no [System] section"},
        {"[UPS_00]", "kestrel.ini names no device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Cut);
        // Each case starts from the untouched sample, so just one section is missing at a time.
        std::string text = sample;
        size_t at = text.find(std::string("\n") + c.Cut);
        ASSERT_NE(at, std::string::npos);
        size_t end = text.find("\n[", at + 1);
        // Cuts from the line end before the section up to the one before the next heading. For the
        // last section end is npos, and erase then stops at the end of the text.
        text.erase(at, end - at);
        std::ofstream(Ini(), std::ios::binary) << text;
        // Without this the search below could find a line logged by an earlier run.
        fs::remove(box.DataFolder() / "event.log");
        AgentProcess agent = StartAgent();
        EXPECT_TRUE(WaitUntil([&] {
            return ReadFile(box.DataFolder() / "event.log").find(c.Told) != std::string::npos;
        }));
        ASSERT_EQ(::kill(agent.pid, SIGTERM), 0);
        EXPECT_EQ(agent.Wait(), 0);
        // Drops the view of the ended run, so that the next StartAgent opens the block again.
        block.reset();
    }
}
