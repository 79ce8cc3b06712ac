#include "common/snmp_registration.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct SnmpRegistrationTest : ::testing::Test {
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
    EXPECT_NE(ReadAll(fragment).find("\nmaster agentx\n"), std::string::npos);
    EXPECT_EQ(fs::status(fragment).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(RegisterSnmpAgent(1), 0); // again: still one fragment
    EXPECT_EQ(std::distance(fs::directory_iterator(fragment.parent_path()), {}), 1);

    EXPECT_EQ(RegisterSnmpAgent(0), 0);
    EXPECT_FALSE(fs::exists(fragment));
    EXPECT_EQ(RegisterSnmpAgent(0), ENOENT);
}

TEST_F(SnmpRegistrationTest, ReportsAFolderThatCannotBeMade) {
    std::ofstream(root / "etc") << "a file where the folder belongs";
    EXPECT_EQ(RegisterSnmpAgent(1), ENOTDIR);
    EXPECT_EQ(RegisterSnmpAgent(0), ENOTDIR);
}

TEST(SnmpFragmentPath, DefaultsToTheSystemRoot) {
    unsetenv("KESTREL_INSTALL_ROOT");
    EXPECT_EQ(SnmpFragmentPath(), "/etc/snmp/snmpd.conf.d/kestrel.conf");
}
