/*
 * Checks that registering writes a configuration fragment for snmpd and that unregistering removes
 * it, without touching the real system. KESTREL_INSTALL_ROOT moves the paths below a private
 * temporary folder, which the base fixture makes before a test and deletes after it.
 * RegisterSnmpAgent(1) adds, RegisterSnmpAgent(0) removes, and the result is 0 or an errno value.
 * The derived fixture also puts a fake systemctl in place, whose log shows which service commands
 * ran and in what order.
 */
#include "common/config/snmp_registration.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct SnmpRegistrationTest : ::testing::Test {
    // The process id keeps test programs running at the same time apart; tests within one process
    // share the path, so it has to be gone after each.
    fs::path root = fs::temp_directory_path() / ("kestrel-snmp-" + std::to_string(getpid()));
    fs::path fragment = root / "etc/snmp/snmpd.conf.d/kestrel.conf";
    void SetUp() override {
        fs::create_directories(root);
        setenv("KESTREL_INSTALL_ROOT", root.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KESTREL_INSTALL_ROOT");
        fs::remove_all(root);
    }
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST_F(SnmpRegistrationTest, RegistersAndRemovesTheFragment) {
    EXPECT_EQ(SnmpFragmentPath(), fragment.string());
    ASSERT_EQ(RegisterSnmpAgent(1), 0);
    // The newline in front demands that the directive starts a line, so a commented-out copy would
    // not match.
    EXPECT_NE(ReadAll(fragment).find("\nmaster agentx\n"), std::string::npos);
    EXPECT_EQ(fs::status(fragment).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(RegisterSnmpAgent(1), 0); // again: still one fragment
    // The empty braces are the end iterator, so this counts the folder's entries and would also
    // notice a leftover temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(fragment.parent_path()), {}), 1);

    EXPECT_EQ(RegisterSnmpAgent(0), 0);
    EXPECT_FALSE(fs::exists(fragment));
    EXPECT_EQ(RegisterSnmpAgent(0), ENOENT);
}

TEST_F(SnmpRegistrationTest, ReportsAFolderThatCannotBeMade) {
    // The temporary stream closes at the end of the statement, so a regular file named etc is on
    // disk and blocks the path for both calls below.
    std::ofstream(root / "etc") << "a file where the folder belongs";
    EXPECT_EQ(RegisterSnmpAgent(1), ENOTDIR);
    EXPECT_EQ(RegisterSnmpAgent(0), ENOTDIR);
}

TEST(SnmpFragmentPath, DefaultsToTheSystemRoot) {
    unsetenv("KESTREL_INSTALL_ROOT");
    EXPECT_EQ(SnmpFragmentPath(), "/etc/snmp/snmpd.conf.d/kestrel.conf");
}

// Safe forms: no community and no listening address of its own; the socket for root and the
// kestrel group; the write view upsControl alone.
TEST_F(SnmpRegistrationTest, TheFragmentOpensNothingByItself) {
    ASSERT_EQ(RegisterSnmpAgent(1), 0);
    std::istringstream in(ReadAll(fragment));
    std::string line;
    std::vector<std::string> active;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') active.push_back(line);
    EXPECT_EQ(active, (std::vector<std::string>{
                          "master agentx",
                          "agentXSocket /run/kestrel-agentx/master",
                          "agentXPerms 0660 0755 root kestrel",
                          "view kestrelUpsMib included .1.3.6.1.2.1.33",
                          "view kestrelUpsControl included .1.3.6.1.2.1.33.1.8",
                      }));
    EXPECT_NE(ReadAll(fragment).find("\n#access kestrelWriters \"\" any noauth exact kestrelUpsMib "
                                     "kestrelUpsControl none\n"),
              std::string::npos);
}

struct SnmpRegistrationUnderSystemd : SnmpRegistrationTest {
    fs::path log = root / "systemctl.log";
    // A stand-in systemctl that logs its arguments and ends with the given code.
    void PretendSystemd(int exitCode) {
        fs::create_directories(root / "run/systemd/system");
        fs::path script = root / "systemctl";
        // The script logs before it exits, so a failing call leaves its line too, and >> keeps the
        // lines in call order. The stream has to be closed before the script is run, which the end
        // of this statement does.
        std::ofstream(script) << "#!/bin/sh\necho \"$*\" >> '" << log.string() << "'\nexit "
                              << exitCode << "\n";
        fs::permissions(script, fs::perms::owner_all);
        setenv("KESTREL_SYSTEMCTL", script.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KESTREL_SYSTEMCTL");
        SnmpRegistrationTest::TearDown();
    }
};

TEST_F(SnmpRegistrationUnderSystemd, RegisteringStartsTheSubagentAndRemovingUndoesIt) {
    PretendSystemd(0);
    ASSERT_EQ(RegisterSnmpAgent(1), 0);
    EXPECT_EQ(ReadAll(log), "restart snmpd.service\n"
                            "enable --now --quiet mibbridge.service\n");
    ASSERT_EQ(RegisterSnmpAgent(0), 0);
    EXPECT_FALSE(fs::exists(fragment));
    // Removal stops the subagent before snmpd restarts, the reverse of registering. The log is not
    // emptied between calls, so the expected text holds both runs.
    const std::string both = "restart snmpd.service\n"
                             "enable --now --quiet mibbridge.service\n"
                             "disable --now --quiet mibbridge.service\n"
                             "restart snmpd.service\n";
    EXPECT_EQ(ReadAll(log), both);
    // Nothing registered: nothing to undo.
    EXPECT_EQ(RegisterSnmpAgent(0), ENOENT);
    EXPECT_EQ(ReadAll(log), both);
}

TEST_F(SnmpRegistrationUnderSystemd, AFailingSystemctlIsNoSuccess) {
    PretendSystemd(1);
    // Exit code 1 becomes EIO, yet the second command is still tried after the first fails, as the
    // log shows.
    EXPECT_EQ(RegisterSnmpAgent(1), EIO);
    EXPECT_TRUE(fs::exists(fragment)); // the fragment stands; snmpd takes it at its next start
    EXPECT_EQ(ReadAll(log), "restart snmpd.service\n"
                            "enable --now --quiet mibbridge.service\n");
    EXPECT_EQ(RegisterSnmpAgent(0), EIO);
}
