// The logind layer against the mock logind on a private bus: no call here can reach the real
// system bus, and a test whose mock does not start fails before it calls anything.
#include "platform/logind.h"
#include "tests/rig/mock_logind.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Gives each test a folder, a mock logind and a client connected to it. The mock has to be up
// before Connect, and TearDown drops the client first, while its bus still exists, then the mock,
// then the folder.
class LogindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/kestrel-logind-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        rig = std::make_unique<MockLogind>(dir);
        // A fatal failure here leaves SetUp before Connect, and GoogleTest then skips the test
        // body.
        ASSERT_EQ(rig->Error(), "") << "the mock logind is needed for this test";
        int error = 0;
        logind = Logind::Connect(error);
        ASSERT_NE(logind, nullptr) << error;
    }
    void TearDown() override {
        logind.reset();
        rig.reset();
        std::filesystem::remove_all(dir);
    }

    // Handles bus traffic until done() holds.
    template <class Done> bool ProcessUntil(Done done) {
        // The limit of 100 rounds turns a signal that never comes into a false result instead of a
        // hang. The condition is tested before each round, so one that already holds needs no
        // traffic, and once more at the end to count what the last round brought.
        for (int i = 0; i < 100 && !done(); ++i)
            if (logind->ProcessSignals(100) < 0) return false;
        return done();
    }

    std::string dir;
    std::unique_ptr<MockLogind> rig;
    std::unique_ptr<Logind> logind;
};

TEST_F(LogindTest, PowerRequestsReachLogind) {
    // Pairs a request with the text it must leave in the mock's log, so a call that returns 0
    // without reaching logind still fails the test.
    struct Case {
        int (Logind::*call)();
        const char* logged;
    };
    const Case cases[] = {{&Logind::PowerOff, "PowerOff False"},
                          {&Logind::Reboot, "Reboot False"},
                          {&Logind::Hibernate, "Hibernate False"}};
    for (const Case& c : cases) {
        // The inner parentheses are needed because a call binds tighter than .*, and the pointer
        // is dereferenced first because unique_ptr has no ->* operator.
        EXPECT_EQ(((*logind).*c.call)(), 0) << logind->ErrorText();
        EXPECT_TRUE(rig->WaitForLog(c.logged)) << c.logged << "\n" << rig->Log();
    }
    EXPECT_EQ(logind->TerminateSession("c7"), 0);
    EXPECT_TRUE(rig->WaitForLog("TerminateSession \"c7\""));
}

TEST_F(LogindTest, ListsSessionsWithTheirUsersAndDisplays) {
    // The last argument makes the session active: c1 with true is expected in state "active", c2
    // with false in "online".
    ASSERT_TRUE(rig->AddSession("c1", "seat0", 65534, "nobody", true)) << rig->CallError();
    ASSERT_TRUE(rig->AddSession("c2", "seat0", 1000, "ada", false));
    ASSERT_TRUE(rig->SetSessionProperty("c1", "Display", ":3"));
    // Only c2 gets another class, so c1 also shows that the default "user" comes through and that
    // properties are not mixed up between sessions.
    ASSERT_TRUE(rig->SetSessionProperty("c2", "Class", "greeter"));
    std::vector<LOGIND_SESSION> sessions;
    ASSERT_EQ(logind->ListSessions(sessions), 0) << logind->ErrorText();
    ASSERT_EQ(sessions.size(), 2u);
    // The order of the list is not part of the check. With exactly two entries, asserted above,
    // one swap is enough to put c1 first.
    if (sessions[0].Id != "c1") std::swap(sessions[0], sessions[1]);
    const LOGIND_SESSION& c1 = sessions[0];
    EXPECT_EQ(c1.Uid, 65534u);
    EXPECT_EQ(c1.Name, "nobody");
    EXPECT_EQ(c1.Seat, "seat0");
    EXPECT_EQ(c1.State, "active");
    EXPECT_EQ(c1.Class, "user");
    EXPECT_EQ(c1.Display, ":3");
    EXPECT_EQ(c1.RuntimePath, "/run/user/65534");
    EXPECT_TRUE(c1.Active);
    EXPECT_FALSE(c1.Remote);
    EXPECT_EQ(sessions[1].State, "online");
    EXPECT_EQ(sessions[1].Class, "greeter");
    EXPECT_FALSE(sessions[1].Active);
}

TEST_F(LogindTest, DeliversSleepAndShutdownSignals) {
    // The callbacks append here by reference, so both vectors record the order and the number of
    // deliveries.
    std::vector<bool> sleeps;
    std::vector<std::pair<bool, std::string>> shutdowns;
    ASSERT_EQ(logind->WatchPowerSignals([&](bool start) { sleeps.push_back(start); },
                                        [&](bool start, const std::string& type) {
                                            shutdowns.push_back({start, type});
                                        }),
              0);
    ASSERT_TRUE(rig->EmitManagerSignal("PrepareForSleep", true)) << rig->CallError();
    ASSERT_TRUE(rig->EmitManagerSignal("PrepareForSleep", false));
    // Waits for both signals before comparing, so that the values and their order, true then
    // false, are checked together.
    ASSERT_TRUE(ProcessUntil([&] { return sleeps.size() == 2; }));
    EXPECT_EQ(sleeps, (std::vector<bool>{true, false}));

    // A logind without the metadata form: the type stays unknown.
    ASSERT_TRUE(rig->EmitManagerSignal("PrepareForShutdown", true));
    ASSERT_TRUE(ProcessUntil([&] { return shutdowns.size() == 1; }));
    EXPECT_EQ(shutdowns[0], std::make_pair(true, std::string()));
    // One that sends both forms is heard once, with the type.
    ASSERT_TRUE(rig->EmitShutdownWithType(true, "reboot"));
    // The plain form follows the typed one for the same shutdown. Counted separately, the two
    // would take the list from 1 entry to 3 instead of 2.
    ASSERT_TRUE(rig->EmitManagerSignal("PrepareForShutdown", true));
    ASSERT_TRUE(ProcessUntil([&] { return shutdowns.size() == 2; }));
    EXPECT_EQ(shutdowns[1], std::make_pair(true, std::string("reboot")));
    // ProcessUntil stops as soon as the second entry is there, so a duplicate could still be on
    // its way. This extra round gives it time to show up.
    logind->ProcessSignals(200);
    EXPECT_EQ(shutdowns.size(), 2u);
}

TEST_F(LogindTest, HoldsOneDelayInhibitor) {
    ASSERT_EQ(logind->TakeDelayInhibitor(), 0) << logind->ErrorText();
    EXPECT_TRUE(logind->HoldsDelayInhibitor());
    EXPECT_EQ(logind->TakeDelayInhibitor(), 0); // already held: no second one
    // The wait also matters for the next line, which counts on the first entry being in the log
    // already.
    EXPECT_TRUE(rig->WaitForLog("Inhibit \"shutdown:sleep\" \"Warden\""));
    // Searches again from one character past the first match; npos means that the second
    // TakeDelayInhibitor sent no request.
    EXPECT_EQ(rig->Log().find("Inhibit", rig->Log().find("Inhibit") + 1), std::string::npos);
    logind->ReleaseDelayInhibitor();
    EXPECT_FALSE(logind->HoldsDelayInhibitor());
}

} // namespace

namespace {

TEST_F(LogindTest, TellsWhetherThisUserMayPowerOff) {
    std::string answer;
    EXPECT_EQ(logind->CanPowerOff(answer), 0) << logind->ErrorText();
    EXPECT_EQ(answer, "yes");
    // The client goes before its bus is replaced, in the same order as TearDown. The mock from
    // SetUp answered "yes"; the loop covers the other answers.
    logind.reset();
    for (const char* given : {"no", "challenge"}) {
        rig.reset(); // one bus at a time on the folder's socket
        // The reset above is not redundant: assignment alone would build the new mock before
        // destroying the old one.
        rig = std::make_unique<MockLogind>(dir, given);
        ASSERT_EQ(rig->Error(), "");
        int error = 0;
        // Each mock has its own bus and needs a new connection, which ends with the loop body,
        // before the next round resets the mock.
        auto other = Logind::Connect(error);
        ASSERT_NE(other, nullptr) << error;
        EXPECT_EQ(other->CanPowerOff(answer), 0) << other->ErrorText();
        EXPECT_EQ(answer, given);
        // Asking is not acting.
        EXPECT_EQ(rig->Log().find("PowerOff False"), std::string::npos);
    }
}

} // namespace
