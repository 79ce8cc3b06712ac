// The program itself: its exit codes against what the test, playing the agent, offers, and
// the agent's console run starting it beside itself.
#include "agent/tests/agent_process.h"
#include "agent/tests/companion_client.h"
#include "companion/wardusr_main.h"
#include "companion_rig.h"
#include "platform/posix_shm.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "tools/upssim/line_config.h"

#include <fstream>

namespace {

using namespace companion_test;
using namespace std::chrono_literals;

// What the agent's side offers the program when it starts.
enum class OFFER {
    CompanionRuns, // the session's lock is held
    NoBlock,
    NotRunning, // the block with Running 0
    WrongSize,  // a block of another size
    OtherOwner, // a running block that another user made
    NoEvents,   // the block, running
    WriteEventOnly,
    NoSocket, // the block and both events
    AllTaken, // a pipe server with 20 companions connected
};

struct EXIT_CASE {
    const char* Name;
    OFFER Offer;
    int Code;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in a
// failure, not the raw bytes of the struct.
void PrintTo(const EXIT_CASE& c, std::ostream* os) {
    *os << c.Name;
}

// Offer builds the agent's side inside this process and keeps it in the members, so it stays in
// place while the program runs as a process of its own. TearDown then takes it apart.
class WardusrExit : public ::testing::TestWithParam<EXIT_CASE> {
  protected:
    void SetUp() override {
        UseCompanionDataFolder();
        dir = UseOwnFolders("wardusr-exit");
        ASSERT_FALSE(dir.empty());
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        ::setenv("XDG_SESSION_ID", "p1", 1);
        // The program's data folder is the test program's, which holds the configuration.
        ::setenv("ALLUSERSPROFILE", DataFolder().substr(0, DataFolder().size() - 8).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The order matters: the clients go before the server they are connected to, and the server
    // before the block it was built on.
    void TearDown() override {
        clients.clear();
        if (server) server->Stop();
        server.reset();
        events.clear();
        sm.reset();
        // In the WrongSize case sm is empty, so resetting it removes nothing; the name of that
        // block is removed here, or the next case would find it.
        ShmRemove(SharedMemoryName());
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Each offer goes as far as its name says and returns there. A failed ASSERT leaves only this
    // function, which is why the test calls it inside ASSERT_NO_FATAL_FAILURE.
    void Offer(OFFER offer) {
        if (offer == OFFER::CompanionRuns) {
            int error = 0;
            // The path is made by the same expression as in Companion::StartUp; with another one
            // the program would not meet this lock.
            lock = SingleInstance::Acquire(
                SessionLockPath("wardusr", GlobalObjectName("").substr(1)), error);
            ASSERT_NE(lock, nullptr) << error;
            return;
        }
        if (offer == OFFER::NoBlock) return;
        // The name exists, so the program gets past its check for a missing block and fails on
        // opening it: 11, not 12.
        if (offer == OFFER::WrongSize) {
            int fd = ShmCreate(SharedMemoryName(), 4096);
            ASSERT_GE(fd, 0);
            ShmClose(fd);
            return;
        }
        sm = std::make_unique<TSharedMemory>(SM_MODE_CREATE);
        ASSERT_TRUE(sm->IsOk());
        // Only NotRunning leaves 0 here. NoEvents needs nothing further: it passes the conditions
        // below with the list of events empty.
        sm->GetHeader()->Running = offer != OFFER::NotRunning;
        if (offer == OFFER::OtherOwner) return GiveAway();
        if (offer == OFFER::AllTaken) return ServeAllTaken();
        int error = 0;
        // The program opens this event first and the reading event second, so with just this one
        // made it ends with 15 instead of 14.
        if (offer == OFFER::WriteEventOnly || offer == OFFER::NoSocket)
            events.push_back(NamedEvent::Create(GlobalObjectName(EVENT_WRITE_PIPE_SERVER), error));
        if (offer == OFFER::NoSocket)
            events.push_back(NamedEvent::Create(GlobalObjectName(EVENT_WAIT_READING_STATE), error));
        for (auto& event : events) ASSERT_NE(event, nullptr) << error;
    }
    // Running is already 1 at this point, so the owner is the one thing wrong with the block.
    // GTEST_SKIP returns from this function only.
    void GiveAway() {
        if (::geteuid() != 0) GTEST_SKIP() << "only root can give the block to another user";
        int fd = ShmOpen(SharedMemoryName());
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::fchown(fd, 65534, 65534), 0);
        ShmClose(fd);
    }
    // No events are pushed here. The expected code, 17, comes after the program has opened both,
    // so they have to come from the server.
    void ServeAllTaken() {
        server = std::make_unique<PipeServer>(*sm, PIPE_HOOKS{});
        ASSERT_EQ(server->Start(), 0);
        for (int i = 0; i < PIPE_INSTANCES; ++i)
            clients.push_back(std::make_unique<CompanionClient>());
        // The server counts connections in its own time. Without this wait the program could start
        // while an instance is still free, and connect.
        ASSERT_TRUE(
            agent_test::WaitUntil([&] { return server->ConnectedCount() == PIPE_INSTANCES; }));
    }

    std::string dir;
    // Held while the program runs; TearDown leaves it to the fixture's destructor.
    std::unique_ptr<SingleInstance> lock;
    std::unique_ptr<TSharedMemory> sm;
    std::vector<std::unique_ptr<NamedEvent>> events;
    std::unique_ptr<PipeServer> server;
    std::vector<std::unique_ptr<CompanionClient>> clients;
};

TEST_P(WardusrExit, EndsWithItsCode) {
    ASSERT_NO_FATAL_FAILURE(Offer(GetParam().Offer));
    // A skip inside GiveAway does not end the test body, so it has to return by itself before the
    // program is run.
    if (IsSkipped()) return;
    PROCESS_RESULT run = RunProcess({WARDUSR_PROGRAM, "-nt", "-m", "-debug"}, true);
    ASSERT_EQ(run.Error, 0);
    EXPECT_EQ(run.ExitStatus, GetParam().Code);
    // The program that was turned away must not have cost a connected companion its place.
    if (server) {
        EXPECT_EQ(server->ConnectedCount(), PIPE_INSTANCES);
    }
}

// The cases follow the order of the checks in StartUp, each passing the checks before its own.
// SecondStart expects 0 because a lock already held is a normal end. The last argument turns Name
// into the test's name, so Name may hold only letters and digits and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Offers, WardusrExit,
    ::testing::Values(EXIT_CASE{"SecondStart", OFFER::CompanionRuns, EXIT_NORMAL},
                      EXIT_CASE{"NoBlock", OFFER::NoBlock, EXIT_NO_AGENT},
                      EXIT_CASE{"AgentNotRunning", OFFER::NotRunning, EXIT_NO_AGENT},
                      EXIT_CASE{"BlockOfAnotherSize", OFFER::WrongSize, EXIT_SHARED_MEMORY},
                      EXIT_CASE{"BlockOfAnotherUser", OFFER::OtherOwner, EXIT_SHARED_MEMORY},
                      EXIT_CASE{"NoEvents", OFFER::NoEvents, EXIT_NO_WRITE_EVENT},
                      EXIT_CASE{"OnlyWritepipeServer", OFFER::WriteEventOnly,
                                EXIT_NO_READING_EVENT},
                      EXIT_CASE{"NoSocket", OFFER::NoSocket, EXIT_NO_PIPE_INSTANCE},
                      EXIT_CASE{"AllInstancesTaken", OFFER::AllTaken, EXIT_NO_PIPE_INSTANCE}),
    [](const auto& info) { return std::string(info.param.Name); });

// The agent's console run with tracing starts the companion beside it with "-nt -m -debug";
// the companion connects, and ends with 0 once the agent stops. A small script in the
// companion's place records its arguments and its exit code.
TEST(WardusrBesideAgent, ConsoleRunStartsAndEndsTheCompanion) {
    agent_test::AgentSandbox box;
    fs::path bin = box.root / "bin";
    fs::create_directories(bin);
    // The agent is copied so that the script can lie beside it under the name wardusr.
    fs::copy_file(agent_test::AgentSandbox::Program(), bin / "wardsvc");
    fs::path args = box.root / "wardusr.args", code = box.root / "wardusr.exit";
    // The script writes its arguments before it runs the real program, so they are on disk by the
    // time the companion connects. The unnamed stream closes the file at the end of the statement,
    // before anything can execute it.
    std::ofstream(bin / "wardusr")
        << "#!/bin/sh\necho \"$@\" > '" << args.string() << "'\n'" << WARDUSR_PROGRAM
        << "' \"$@\"\necho $? > '" << code.string() << "'\n";
    // A file made by a stream has no execute permission.
    fs::permissions(bin / "wardusr", fs::perms(0755));
    fs::path ini = box.DataFolder() / "kestrel.ini";
    std::string text = agent_test::ReadFile(ini);
    ASSERT_TRUE(SetIniKey(text, "System/DebugLog", "1"));
    ASSERT_TRUE(SetIniKey(text, "System/DebugMode", "5"));
    std::ofstream(ini, std::ios::binary) << text;
    box.env["QT_QPA_PLATFORM"] = "offscreen";
    box.env["XDG_RUNTIME_DIR"] = box.root.string();
    box.env["XDG_SESSION_ID"] = "console";

    agent_test::AgentProcess agent = box.Start({"-debug"}, (bin / "wardsvc").string());
    const std::string connected = "Communication Pipe Connected: instance 0, pid ";
    std::string trace;
    // The last text read is kept, both for the failure message and for the pid taken from it
    // below.
    ASSERT_TRUE(agent_test::WaitUntil([&] {
        trace = agent_test::ReadFile(box.Output());
        return trace.find(connected) != std::string::npos;
    })) << trace;
    EXPECT_EQ(agent_test::ReadFile(args), "-nt -m -debug\n");
    // atoi stops at the first character that is no digit: "instance 0, pid 4711" and a line end
    // give 4711.
    pid_t pid = std::atoi(trace.c_str() + trace.find(connected) + connected.size());
    EXPECT_NE(agent_test::ReadFile("/proc/" + std::to_string(pid) + "/cmdline").find("wardusr"),
              std::string::npos);

    ASSERT_EQ(::kill(agent.pid, SIGTERM), 0);
    EXPECT_EQ(agent.Wait(), 0);
    // The agent may end before the script does, so the file is waited for. The shell creates it
    // empty before echo writes, hence the size check; file_size throws on a missing file, hence
    // exists first.
    EXPECT_TRUE(agent_test::WaitUntil([&] { return fs::exists(code) && fs::file_size(code) > 0; }));
    EXPECT_EQ(agent_test::ReadFile(code), "0\n");
}

} // namespace

namespace {

// How the running program is told to end: the session's signals log off from the agent
// first; the agent's MEX_ABORTAPP ends it at once. Each way ends with 0.
enum class ENDING { Sigterm, Sighup, AbortApp };

class WardusrEnd : public ::testing::TestWithParam<ENDING> {};

TEST_P(WardusrEnd, EndsWithZero) {
    // The test plays the agent in its own process, so it takes over the box's instance and runtime
    // folder before making the block and the server; the companion started in the box then finds
    // them.
    agent_test::AgentSandbox box;
    ::setenv("KESTREL_INSTANCE", box.instance.c_str(), 1);
    ::setenv("KESTREL_RUNTIME_DIR", box.RuntimeFolder().c_str(), 1);
    box.env["QT_QPA_PLATFORM"] = "offscreen";
    box.env["XDG_RUNTIME_DIR"] = box.root.string();
    box.env["XDG_SESSION_ID"] = "end";
    auto sm = std::make_unique<TSharedMemory>(SM_MODE_CREATE);
    ASSERT_TRUE(sm->IsOk());
    // Set before the companion starts, which would otherwise end with 12.
    sm->GetHeader()->Running = 1;
    PipeServer server(*sm, PIPE_HOOKS{});
    ASSERT_EQ(server.Start(), 0);

    agent_test::AgentProcess companion = box.Start({"-nt", "-s"}, WARDUSR_PROGRAM);
    ASSERT_TRUE(agent_test::WaitUntil([&] { return server.ConnectedCount() == 1; }))
        << agent_test::ReadFile(box.Output());
    switch (GetParam()) {
    case ENDING::Sigterm:
    case ENDING::Sighup:
        // The companion connects before it makes its SessionEndWatch. A signal that comes in
        // between stays pending, because WardusrMain blocks it from the start, and does not kill
        // the process.
        ASSERT_EQ(::kill(companion.pid, GetParam() == ENDING::Sigterm ? SIGTERM : SIGHUP), 0);
        EXPECT_TRUE(server.WaitLogoffOk(30000));
        break;
    case ENDING::AbortApp:
        // The frame can arrive before the main form exists; it is queued and acted on once the
        // message loop runs.
        server.PipeSendAbortApp();
        break;
    }
    // The server is still up here, so the exit comes from the signal or the frame and not from a
    // lost connection.
    EXPECT_EQ(companion.Wait(), 0);
    // sm is reset by hand before the server's destructor runs, so the server must have stopped
    // using the block by then.
    server.Stop();
    sm.reset();
    ::unsetenv("KESTREL_INSTANCE");
    ::unsetenv("KESTREL_RUNTIME_DIR");
}

// Indexed by the value of ENDING, so the order here must stay that of the enum.
const char* const ENDING_NAMES[] = {"Sigterm", "Sighup", "AbortApp"};
void PrintTo(ENDING ending, std::ostream* os) {
    *os << ENDING_NAMES[int(ending)];
}
std::string EndingName(const ::testing::TestParamInfo<ENDING>& info) {
    return ENDING_NAMES[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, WardusrEnd,
                         ::testing::Values(ENDING::Sigterm, ENDING::Sighup, ENDING::AbortApp),
                         EndingName);

} // namespace
