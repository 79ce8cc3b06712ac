// Programs in user sessions, against the mock logind on a private bus: no call here reaches
// the real system bus.
#include "agent/companions/session_launch.h"
#include "agent/tests/companion_client.h"
#include "tests/rig/mock_logind.h"

#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The id is fixed, and the fields not set here keep their defaults; tests that need a display,
// seat or runtime path fill them in afterwards.
LOGIND_SESSION Session(const char* name, const char* state, const char* cls) {
    LOGIND_SESSION s;
    s.Id = "c1";
    s.Name = name;
    s.State = state;
    s.Class = cls;
    return s;
}

TEST(SessionLaunch, CompanionCommandLines) {
    struct Case {
        bool consoleRun, tracing;
        std::vector<std::string> options;
    };
    // Only a console run with tracing gets -m. Without tracing, a console run gets the same
    // options as a service run, and -debug follows the tracing flag alone.
    const Case cases[] = {
        {false, false, {"-nt", "-s"}},
        {false, true, {"-nt", "-s", "-debug"}},
        {true, true, {"-nt", "-m", "-debug"}},
        {true, false, {"-nt", "-s"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected = {ProgramFolder() + "wardusr"};
        expected.insert(expected.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(CompanionCommandLine(c.consoleRun, c.tracing), expected)
            << c.consoleRun << c.tracing;
    }
}

TEST(SessionLaunch, WhichSessionsCount) {
    struct Case {
        LOGIND_SESSION session;
        bool counts;
    };
    // A session counts when its class is "user", its state is "active" or "online" and its user
    // name is longer than one letter. Each refused row breaks just one of these conditions.
    const Case cases[] = {
        {Session("ada", "active", "user"), true},
        {Session("ada", "online", "user"), true}, // in the background
        {Session("ada", "closing", "user"), false},
        {Session("gdm", "active", "greeter"), false},
        {Session("ada", "active", "background"), false},
        {Session("a", "active", "user"), false}, // a one-letter user name
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionCounts(c.session), c.counts)
            << c.session.Name << " " << c.session.State << " " << c.session.Class;
}

TEST(SessionLaunch, EnvironmentReachesTheSessionsDesktop) {
    ::setenv("KESTREL_INSTANCE", "env-test", 1);
    LOGIND_SESSION s = Session("ada", "active", "user");
    s.Type = "x11";
    s.Display = ":1";
    s.Seat = "seat0";
    s.RuntimePath = "/run/user/1000";
    PROCESS_USER user{1000, 1000, {1000}, "ada", "/home/ada", "/bin/bash"};
    // The environment is put together from three sources: the session (display, seat, type,
    // runtime path), the user (home, name, shell) and this process, which hands on
    // KESTREL_INSTANCE. The bus address is derived: runtime path /run/user/1000 plus "/bus".
    std::vector<std::string> env = SessionEnvironment(s, user);
    for (const char* entry :
         {"HOME=/home/ada", "USER=ada", "LOGNAME=ada", "SHELL=/bin/bash", "DISPLAY=:1",
          "XDG_SESSION_ID=c1", "XDG_SESSION_TYPE=x11", "XDG_SEAT=seat0",
          "XDG_RUNTIME_DIR=/run/user/1000", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
          "KESTREL_INSTANCE=env-test"})
        EXPECT_NE(std::find(env.begin(), env.end(), entry), env.end()) << entry;
    // A session without a display must get no DISPLAY entry at all, not one with an empty value.
    s.Display.clear();
    env = SessionEnvironment(s, user);
    for (const std::string& entry : env) EXPECT_NE(entry.rfind("DISPLAY=", 0), 0u) << entry;
}

// A recorder program in place of the companion: it writes who it runs as and what it got.
class SessionStartTest : public AgentSandbox {
  protected:
    // The base class goes first, because the record folder is made inside its dir. The modes are
    // set with chmod since those of a new folder depend on the umask.
    void SetUp() override {
        AgentSandbox::SetUp();
        records = dir + "/records";
        ASSERT_TRUE(fs::create_directory(records));
        // Programs started as other users must reach the record folder.
        ::chmod(dir.c_str(), 0755);
        ::chmod(records.c_str(), 0777);
    }

    // With sh -c the first argument after the script becomes $0, here the record folder, and the
    // rest $*, here "a b;c", which shows whether an argument arrives unsplit. The record is
    // written under a temporary name and then renamed, so whoever waits for the final name finds
    // it complete.
    std::vector<std::string> Recorder() const {
        return {"/bin/sh", "-c",
                "f=\"$0/record-$(id -u)\"; printf '%s\\n' \"$(id -G)\" \"$DISPLAY\" "
                "\"$XDG_RUNTIME_DIR\" \"$(pwd)\" \"$KESTREL_INSTANCE\" \"$*\" > \"$f.tmp\" && "
                "mv \"$f.tmp\" \"$f\"",
                records, "a b;c"};
    }
    // Lines by index: 0 groups, 1 display, 2 runtime folder, 3 working folder, 4 instance, 5
    // arguments. An unset variable still gives an empty line, so the indexes hold.
    std::vector<std::string> Record(uid_t uid) const {
        std::ifstream in(records + "/record-" + std::to_string(uid));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The program runs on its own after the start call returns, so its record has to be waited
    // for.
    bool Recorded(uid_t uid) const {
        return Eventually([&] { return fs::exists(records + "/record-" + std::to_string(uid)); });
    }
    std::size_t RecordCount() const {
        return std::distance(fs::directory_iterator(records), fs::directory_iterator{});
    }
    // An ASSERT cannot be used in a function that returns a value, so this only notes the failure.
    // Callers assert on Error() again to stop before they use a mock that did not start.
    std::unique_ptr<MockLogind> StartMock() {
        auto rig = std::make_unique<MockLogind>(dir);
        EXPECT_EQ(rig->Error(), "") << "the mock logind is needed for this test";
        return rig;
    }

    std::string records;
};

TEST_F(SessionStartTest, StartsAsTheUserOfEveryCountingSession) {
    // Without root the process could not switch to uid 65534.
    if (::geteuid() != 0) GTEST_SKIP() << "starting programs as other users needs root";
    auto rig = StartMock();
    ASSERT_EQ(rig->Error(), "");
    ASSERT_TRUE(rig->AddSession("c1", "seat0", 65534, "nobody", true)) << rig->CallError();
    ASSERT_TRUE(rig->SetSessionProperty("c1", "Display", ":5"));
    ASSERT_TRUE(rig->AddSession("c2", "seat1", 0, "root", false));
    ASSERT_TRUE(rig->AddSession("g1", "seat0", 65534, "nobody", true));
    ASSERT_TRUE(rig->SetSessionProperty("g1", "Class", "greeter"));
    ASSERT_TRUE(rig->AddSession("x1", "seat0", 65534, "nobody", true));
    ASSERT_TRUE(rig->SetSessionProperty("x1", "State", "closing"));

    EXPECT_GT(EnumerateSession(Recorder(), true), 0);
    // Both records must be there before either is read: Record gives an empty list for a missing
    // file, and the indexing below would run past its end.
    ASSERT_TRUE(Recorded(65534));
    ASSERT_TRUE(Recorded(0));
    std::string instance = std::getenv("KESTREL_INSTANCE");
    EXPECT_EQ(Record(65534),
              (std::vector<std::string>{"65534", ":5", "/run/user/65534", "/", instance, "a b;c"}));
    EXPECT_EQ(Record(0)[2], "/run/user/0");
    EXPECT_EQ(Record(0)[3], "/root");
    EXPECT_EQ(RecordCount(), 2u); // not for the greeter nor the closing session

    // Without create-pipes only the first counting session gets the program.
    fs::remove_all(records);
    // The old records are cleared so that the count starts at zero, and the new folder needs its
    // open mode again for the other user.
    fs::create_directory(records);
    ::chmod(records.c_str(), 0777);
    EXPECT_GT(EnumerateSession(Recorder(), false), 0);
    ASSERT_TRUE(Eventually([&] { return RecordCount() >= 1; }));
    // That a second program does not start can only be seen by waiting: the first record ends the
    // wait above, and this pause gives another one time to appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(RecordCount(), 1u);
}

TEST_F(SessionStartTest, WithoutSessionsOnlyAProgramStartsDirectly) {
    auto rig = StartMock();
    ASSERT_EQ(rig->Error(), "");
    // The flag decides what happens without sessions: with true nothing starts and the result is
    // 0, with false the program runs directly as the current user. The single record at the end
    // belongs to the second call.
    EXPECT_EQ(EnumerateSession(Recorder(), true), 0); // no companion without a session
    EXPECT_GT(EnumerateSession(Recorder(), false), 0);
    ASSERT_TRUE(Recorded(::geteuid()));
    EXPECT_EQ(RecordCount(), 1u);
}

TEST_F(SessionStartTest, WithoutLogindAProgramStillStartsDirectly) {
    // No bus at all behind the address: nothing can reach the system bus.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir + "/no_bus_here").c_str(), 1);
    EXPECT_GT(EnumerateSession(Recorder(), false), 0);
    EXPECT_TRUE(Recorded(::geteuid()));
    // A program that cannot be executed also gives 0, so a positive result stands for a start that
    // worked.
    EXPECT_EQ(EnumerateSession({"/nonexistent/program"}, false), 0);
}

TEST_F(SessionStartTest, ConsoleRunStartsTheCompanionDirectly) {
    std::string program = ProgramFolder() + "wardusr";
    if (fs::exists(program)) GTEST_SKIP() << program << " exists; it is not ours to replace";
    {
        // The inner block closes the file before the companion is started, as a script still open
        // for writing cannot be executed. It writes below KESTREL_RUNTIME_DIR, where the test
        // looks for its record.
        std::ofstream out(program);
        out << "#!/bin/sh\necho \"$*\" > \"$KESTREL_RUNTIME_DIR/records/companion\"\n";
    }
    ::chmod(program.c_str(), 0755);
    pid_t pid = StartCompanions(true, true);
    bool recorded = Eventually([&] { return fs::exists(records + "/companion"); });
    // Removed before the first assertion that can end the test, so that a failure leaves no false
    // companion in the program folder.
    fs::remove(program);
    EXPECT_GT(pid, 0);
    ASSERT_TRUE(recorded);
    std::ifstream in(records + "/companion");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "-nt -m -debug");
}

TEST_F(SessionStartTest, MessageBoxGoesToTheCompanions) {
    PipeServer pipe(*sm, {});
    ASSERT_EQ(pipe.Start(), 0);
    // With nobody connected the answer comes back at once as none, and the message is not kept for
    // a companion that connects later.
    EXPECT_EQ(ShowSessionMessage(pipe, "nobody sees this"), SESSION_ANSWER_NONE);
    EXPECT_EQ(sm->Messages.Count(), 0);
    CompanionClient companion;
    // The server may notice the connection later than the client makes it; a message sent before
    // that would again find nobody.
    ASSERT_TRUE(Eventually([&] { return pipe.ConnectedCount() == 1; }));
    EXPECT_EQ(ShowSessionMessage(pipe, "Shutdown refused"), SESSION_ANSWER_OK);
    Bytes frame = companion.Read();
    // Two bytes before the text and eight after it are not part of the message, so the iterators
    // below need more than ten bytes. "Shutdown refused" has 16 characters, which makes a frame of
    // 26.
    ASSERT_GT(frame.size(), 10u);
    EXPECT_EQ(frame[1], MEX_MESSAGE);
    EXPECT_EQ(std::string(frame.begin() + 2, frame.end() - 8), "Shutdown refused");
}

} // namespace
