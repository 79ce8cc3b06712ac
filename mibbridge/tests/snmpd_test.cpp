// Through a private snmpd: managers walk the UPS-MIB, set upsControl with the write community
// only, and receive the traps; mibbridged survives an snmpd restart and stops on SIGTERM.
#include "block_rig.h"
#include "device_records.h"
#include "snmpd_rig.h"

using namespace mib_test;
using agent_test::ReadFile;

namespace {

// The expected text comes from the source tree, so a changed walk is compared with the file as
// checked out, not with a copy made by the build.
std::string Golden(const char* name) {
    return ReadFile(fs::path(KESTREL_SOURCE_DIR) / "mibbridge/tests/golden" / name);
}

// Counts newline characters, so a last line that lacks its newline does not add to the number.
std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// One sandbox, one snmpd, one mibbridged for the suite; each test sets up its own record.
class ThroughSnmpd : public ::testing::Test {
  protected:
    // The environment is set before the rigs are made, because a child process inherits only what
    // is set when it starts. The outcome of Start is stored instead of asserted here, and SetUp
    // checks it before each test.
    static void SetUpTestSuite() {
        box = new AgentSandbox;
        ::setenv("KESTREL_INSTANCE", box->instance.c_str(), 1);
        ::setenv("ALLUSERSPROFILE", box->root.c_str(), 1);
        block = new BlockRig;
        block->StartBlock();
        rig = new SnmpRig(*box);
        failure = rig->Start();
    }
    // Goes backwards through the set-up: rig was built from the sandbox, so it must go before box
    // does.
    static void TearDownTestSuite() {
        delete rig;
        delete block;
        delete box;
        ::unsetenv("KESTREL_INSTANCE");
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an
    // snmpd that did not start; the text of failure is shown instead.
    void SetUp() override { ASSERT_EQ(failure, ""); }

    // Puts the record in place and waits until snmpd serves its name.
    static void Serve(void (*fill)(SM_DEV&)) {
        fill(block->Device());
        // The quotes are part of the searched text, so a longer name that merely begins with this
        // one does not end the wait.
        const std::string name = std::string("STRING: \"") + block->Device().Name + "\"";
        ASSERT_TRUE(WaitUntil(
            [&] { return rig->Get("1.3.6.1.2.1.33.1.1.5.0").find(name) != std::string::npos; }));
    }
    // Replaces the whole status word, so passing 0 clears whatever an earlier call set.
    void SetStatus(WORD status) { block->Device().UPSShutStatus.StatusWord = status; }

    // GoogleTest makes a new fixture object for each test; these are static so that the processes
    // and the block outlive it. A test therefore finds what the one before it left in the block.
    static AgentSandbox* box;
    static BlockRig* block;
    static SnmpRig* rig;
    static std::string failure;
};
AgentSandbox* ThroughSnmpd::box = nullptr;
BlockRig* ThroughSnmpd::block = nullptr;
SnmpRig* ThroughSnmpd::rig = nullptr;
std::string ThroughSnmpd::failure;

} // namespace

TEST_F(ThroughSnmpd, AWalkOfTheUpsMibMatchesTheGoldenFiles) {
    struct CASE {
        const char* Golden;
        void (*Fill)(SM_DEV&);
    };
    for (const CASE& c : {CASE{"walk_morva_three_phase.txt", FillMorva},
                          CASE{"walk_kavor_single_phase.txt", FillKavor}}) {
        SCOPED_TRACE(c.Golden);
        Serve(c.Fill);
        std::string walk = rig->Walk();
        // The count is checked apart from the text, so a walk that stops early shows up as a plain
        // number next to the long comparison.
        EXPECT_EQ(Lines(walk), 161u);
        EXPECT_EQ(walk, Golden(c.Golden));
        // A bulk walk fetches many objects per request, yet it must print the same text as the
        // walk that takes one step at a time.
        EXPECT_EQ(rig->Walk("1.3.6.1.2.1.33", "/usr/bin/snmpbulkwalk"), walk);
    }
}

TEST_F(ThroughSnmpd, TheAgentxSocketIsForItsOwnerAndGroupOnly) {
    // The mask keeps the permission bits for owner, group and others and drops special bits such
    // as set-group-ID; what remains must be exactly 0660.
    EXPECT_EQ(fs::status(rig->Socket()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write);
}

TEST_F(ThroughSnmpd, ANameAfterTheLastObjectIsNoSuchObject) {
    Serve(FillMorva);
    // A version 2c GET for an unknown name still gets an answer, with this exception in place of a
    // value. GETNEXT below asks for whatever follows a name instead.
    EXPECT_NE(rig->Get("1.3.6.1.2.1.33.1.9.11.0").find("No Such Object"), std::string::npos);
    // Past the last object snmpd walks on, here to the end of the manager's view.
    std::string next = rig->Run("/usr/bin/snmpgetnext", {"-v2c", "-c", READ_COMMUNITY, "-On",
                                                         rig->Agent(), "1.3.6.1.2.1.33.1.9.10.0"})
                           .Output;
    EXPECT_NE(next.find("No more variables left in this MIB View"), std::string::npos) << next;
}

TEST_F(ThroughSnmpd, OnlyTheWriteCommunityMaySetUpsControl) {
    Serve(FillMorva);
    struct CASE {
        const char* Name;
        const char* Community;
        const char* Oid;
        const char* Type;
        const char* Value;
        const char* Error; // in snmpset's answer
    };
    // Each row breaks one condition and keeps the others right: the first has the wrong community,
    // the second another object, the third a string where an integer belongs.
    const CASE refused[] = {
        {"read community", READ_COMMUNITY, "1.3.6.1.2.1.33.1.8.2.0", "i", "3", "noAccess"},
        {"upsIdentName", WRITE_COMMUNITY, "1.3.6.1.2.1.33.1.1.5.0", "s", "x", "noAccess"},
        {"a text for a countdown", WRITE_COMMUNITY, "1.3.6.1.2.1.33.1.8.2.0", "s", "3",
         "wrongType"},
    };
    for (const CASE& c : refused) {
        SCOPED_TRACE(c.Name);
        COMMAND_RESULT result = rig->Set(c.Community, c.Oid, c.Type, c.Value);
        EXPECT_NE(result.Exit, 0);
        EXPECT_NE(result.Output.find(c.Error), std::string::npos) << result.Output;
    }
    // Has to come before the accepted set below, which fills these same bytes. All eight still
    // being zero shows that none of the three refused requests left a command behind.
    EXPECT_EQ(block->CommandBytes(), (std::vector<BYTE>(8, 0)));
    EXPECT_NE(rig->Get("1.3.6.1.2.1.33.1.1.5.0").find("\"Server room\""), std::string::npos);

    COMMAND_RESULT set = rig->Set(WRITE_COMMUNITY, "1.3.6.1.2.1.33.1.8.2.0", "i", "3");
    ASSERT_EQ(set.Exit, 0) << set.Output;
    EXPECT_NE(set.Output.find("INTEGER: 3"), std::string::npos) << set.Output;
    // The answer to snmpset may arrive before the command shows in the block, so the flag is
    // awaited before the bytes are compared.
    ASSERT_TRUE(WaitUntil([&] { return ReadFlag(block->Header().SNMP.SnmpCommand) != 0; }));
    EXPECT_EQ(block->CommandBytes(), (std::vector<BYTE>{1, 0, 0, 0, 1, 0, 0xFF, 0xFF}));
    // The block is shared by the suite, so the command is wiped to leave later tests an empty
    // command area.
    std::memset(&block->Header().SNMP, 0, sizeof(SM_SNMP_CMD));
}

TEST_F(ThroughSnmpd, AlarmChangesReachTheTrapSink) {
    Serve(FillMorva);
    const std::string onBattery = "OID: .1.3.6.1.2.1.33.2.1";
    const std::string added = "OID: .1.3.6.1.2.1.33.2.3";
    const std::string removed = "OID: .1.3.6.1.2.1.33.2.4";
    SetStatus(ST_ON_BATTERY);
    // Waits for the later of the two expected traps; once it is logged, the on-battery trap must
    // already be there, and the order can be checked without a second wait.
    ASSERT_TRUE(WaitUntil([&] { return rig->TrapLog().find(added) != std::string::npos; }))
        << rig->TrapLog();
    std::string log = rig->TrapLog();
    ASSERT_NE(log.find(onBattery), std::string::npos) << log;
    EXPECT_LT(log.find(onBattery), log.find(added));
    SetStatus(0);
    ASSERT_TRUE(WaitUntil([&] { return rig->TrapLog().find(removed) != std::string::npos; }))
        << rig->TrapLog();
    // Compares the first occurrence of each, so the removal must be logged after the first
    // addition.
    EXPECT_LT(rig->TrapLog().find(added), rig->TrapLog().find(removed));
}

TEST_F(ThroughSnmpd, TheSubagentFindsSnmpdAgainAfterARestart) {
    Serve(FillMorva);
    rig->Stop(rig->snmpd);
    // With the old socket file gone, whatever stands at this path afterwards was made by the new
    // snmpd.
    fs::remove(rig->Socket());
    ASSERT_EQ(rig->StartSnmpd(), "");
    // mibbridged was not restarted, so this value can return only after it has registered with the
    // new snmpd. That may take a while, hence the limit of 60 seconds.
    EXPECT_TRUE(WaitUntil(
        [&] { return rig->Get("1.3.6.1.2.1.33.1.1.2.0").find("10 kVA") != std::string::npos; },
        60s))
        << ReadFile(rig->mibbridgedOutput);
}

// Last: the suite's subagent goes.
TEST_F(ThroughSnmpd, SigtermEndsTheSubagent) {
    ASSERT_EQ(::kill(rig->mibbridged.pid, SIGTERM), 0);
    EXPECT_EQ(rig->mibbridged.Wait(), 0) << ReadFile(rig->mibbridgedOutput);
    // snmpd is still running and answers, so the value must give way to No Such Object; a request
    // that merely timed out would not match.
    EXPECT_TRUE(WaitUntil([&] {
        return rig->Get("1.3.6.1.2.1.33.1.1.2.0").find("No Such Object") != std::string::npos;
    }));
}
