/*
 * Runs the real chain from saved settings to the shutdown program against simulated hosts, and
 * judges it by the exit status and the hosts' request log. The fixture class starts two hosts with
 * three machines and prepares settings that match them; a test changes those settings, calls
 * SaveAndRun and then looks at the logged invocations. A separate test feeds the option parser
 * directly, without hosts.
 */
#include "vmtether/hv_shutdown.h"
#include "vmtether/save_files.h"
#include "vmtether/tests/test_folders.h"

#include "platform/process.h"
#include "tests/rig/wsman_fixture.h"

#include <gtest/gtest.h>

namespace {

std::string Machine(const char* id, const char* element) {
    return std::string("{\"name\": \"") + id + "\", \"element\": \"" + element +
           "\", \"state\": 2}";
}

// The password is derived from the address, so each host accepts a different one and a mix-up
// between servers would be noticed.
std::string HostJson(const char* address, const std::string& machines) {
    return std::string("{\"address\": \"") + address +
           "\", \"user\": \"admin\", \"password\": \"pw-" + address + "\", \"machines\": [" +
           machines + "]}";
}

class HvShutdownTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        fixture = std::make_unique<WsmanFixture>(
            folder / "wsman",
            "{\"hosts\": [" + HostJson("127.0.0.2", Machine("ID-WEB", "WEB")) + "," +
                HostJson("127.0.0.3", Machine("ID-SQL", "SQL") + "," + Machine("ID-DB", "DB")) +
                "]}");
        // Has to come before the host list is indexed below.
        ASSERT_TRUE(fixture->Ready());
        ::setenv("SSL_CERT_FILE", fixture->TrustedCertificate().c_str(), 1);
        // Hosts come in the order of the JSON: hv1 has WEB, hv2 has SQL and DB.
        hv1 = fixture->Hosts()[0];
        hv2 = fixture->Hosts()[1];
        settings.Servers = {{hv1, "", "admin", "pw-127.0.0.2", 0},
                            {hv2, "", "admin", "pw-127.0.0.3", 0}};
        // The order is the reverse of the server list, so a run that followed the servers instead
        // of this list would fail the order test.
        settings.DependentVms = {{"SQL", "SQL", 1, 0, hv2}, {"WEB", "WEB", 1, 0, hv1}};
        settings.LoopCounter = 3;
        // Together with the zero machine delays this keeps the runs from waiting.
        settings.SleepDelay = 0;
        settings.TestScript = false;
    }
    // Saves as the window does, in the data folder hvshutdown reads, and runs the shutdown
    // file as the agent does: its path alone as argv.
    int SaveAndRun() {
        SAVE_PATHS paths = DefaultSavePaths();
        // The slash at the end is needed because the script text appends "hvshutdown" directly to
        // the folder.
        paths.ProgramFolder =
            std::filesystem::path(HVSHUTDOWN_PROGRAM).parent_path().string() + "/";
        // -1 tells a failed save from the exit status of a script that ran.
        if (SaveFiles(settings, paths).Error != 0) return -1;
        return RunProcess({paths.ShutdownFile}, true).ExitStatus;
    }
    std::vector<std::string> Invoked() const {
        std::vector<std::string> lines;
        std::istringstream log(fixture->Log());
        // The tabs on both sides match Invoke as a whole log field, not as part of another word.
        for (std::string line; std::getline(log, line);)
            if (line.find("\tInvoke\t") != std::string::npos) lines.push_back(line);
        return lines;
    }
    std::filesystem::path folder;
    std::unique_ptr<WsmanFixture> fixture;
    std::string hv1, hv2;
    HYPERV_SETTINGS settings;
};

TEST_F(HvShutdownTest, TheWrittenFileStopsTheMachinesInOrderNeverForced) {
    EXPECT_EQ(SaveAndRun(), 0);
    std::vector<std::string> invoked = Invoked();
    // Stops the test before the lines are indexed; on failure the whole log is shown.
    ASSERT_EQ(invoked.size(), 2u) << fixture->Log();
    EXPECT_NE(invoked[0].find("127.0.0.3\tInvoke\tMsvm_ShutdownComponent.InitiateShutdown"),
              std::string::npos);
    EXPECT_NE(invoked[0].find("SystemName=ID-SQL"), std::string::npos);
    EXPECT_NE(invoked[1].find("127.0.0.2\tInvoke"), std::string::npos);
    EXPECT_NE(invoked[1].find("SystemName=ID-WEB"), std::string::npos);
}

TEST_F(HvShutdownTest, ATestRunOnlyQueries) {
    settings.TestScript = true;
    EXPECT_EQ(SaveAndRun(), 0);
    EXPECT_TRUE(Invoked().empty());
    // An empty invocation list alone would also fit a run that did nothing, so the queries for
    // both machines must be in the log.
    EXPECT_NE(fixture->Log().find("ElementName='SQL'"), std::string::npos);
    EXPECT_NE(fixture->Log().find("ElementName='WEB'"), std::string::npos);
}

TEST_F(HvShutdownTest, AnUnreachableHostOrMachineIsSkippedAndTheNextFollows) {
    settings.Servers.push_back({"127.0.0.3:1", "", "admin", "pw", 0});
    // The first entry's host has nothing to connect to, the second names a machine hv2 lacks, and
    // only the third can be stopped.
    settings.DependentVms = {
        {"SQL", "SQL", 1, 0, "127.0.0.3:1"}, {"GONE", "GONE", 1, 0, hv2}, {"DB", "DB", 1, 0, hv2}};
    // One stopped machine does not hide the failures: the status is still 1.
    EXPECT_EQ(SaveAndRun(), 1);
    std::vector<std::string> invoked = Invoked();
    ASSERT_EQ(invoked.size(), 1u) << fixture->Log();
    EXPECT_NE(invoked[0].find("SystemName=ID-DB"), std::string::npos);
}

TEST(HvShutdownOptions, ParsesWhatTheFileWritesAndRefusesTheRest) {
    HV_SHUTDOWN_OPTIONS options;
    std::string error;
    ASSERT_TRUE(
        ParseShutdownOptions({"-hosts", "HV1,HV2", "-run", "true", "-loop", "3", "-sleep", "15",
                              "-vms", "SQL,WEB", "-vmdelay", "30,10", "-vmhost", "HV2,HV1"},
                             options, error))
        << error;
    EXPECT_EQ(options.Hosts, (std::vector<std::string>{"HV1", "HV2"}));
    EXPECT_TRUE(options.Run);
    EXPECT_EQ(options.VmDelay, (std::vector<int>{30, 10}));
    EXPECT_EQ(options.VmHost, (std::vector<std::string>{"HV2", "HV1"}));
    // Parses into the same options again, so "NO" has to clear the machines the first call left
    // there, and a delay of 0 without machines is accepted.
    ASSERT_TRUE(ParseShutdownOptions(
        {"-hosts", "NO", "-run", "false", "-vms", "NO", "-vmdelay", "0", "-vmhost", "NO"}, options,
        error));
    EXPECT_TRUE(options.Vms.empty());
    EXPECT_FALSE(options.Run);
    // With one machine the same "0" is a real delay and must be kept as an entry.
    ASSERT_TRUE(
        ParseShutdownOptions({"-vms", "A", "-vmdelay", "0", "-vmhost", "H"}, options, error));
    EXPECT_EQ(options.VmDelay, std::vector<int>{0});
    // In order: a value that is no boolean, text after a number, a negative number, two machines
    // with one delay, an unknown option, and an option without its value.
    const std::vector<std::vector<std::string>> refused = {
        {"-run", "yes"},    {"-loop", "3x"},
        {"-sleep", "-1"},   {"-vms", "A,B", "-vmdelay", "1", "-vmhost", "H,H"},
        {"-force", "true"}, {"-loop"},
    };
    for (const auto& args : refused) EXPECT_FALSE(ParseShutdownOptions(args, options, error));
}

} // namespace
