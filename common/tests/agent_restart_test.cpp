/*
 * Runs the restart functions against a small shell script instead of the real elevation program,
 * and reads back the arguments the script recorded. SetUp writes the script and names it with
 * SetElevationProgram before a test starts anything. TearDown puts "pkexec" back, because the
 * setting lasts beyond one test.
 */
#include "common/config/agent_restart.h"

#include "common/folders.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Stands in for pkexec: writes the arguments it was given, one a line.
struct AgentRestartTest : ::testing::Test {
    // The process id keeps two test runs at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("kestrel-restart-" + std::to_string(getpid()));
    fs::path program = dir / "elevate";
    fs::path record = dir / "arguments";
    void SetUp() override {
        fs::create_directories(dir);
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string()
                               << "'\n";
        // A file made by ofstream has no execute permission, and the script could not be started
        // without it.
        fs::permissions(program, fs::perms::owner_all);
        SetElevationProgram(program);
    }
    void TearDown() override {
        SetElevationProgram("pkexec");
        fs::remove_all(dir);
    }
    std::string Recorded() const {
        std::ifstream in(record);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

} // namespace

TEST_F(AgentRestartTest, RunProgramElevatesTheAgentRestartAndWaits) {
    RunProgram("Wardsvc -restart", true);
    // The record is read right after the call, so this also shows that RunProgram waited for the
    // script to end. The name "Wardsvc" arrives as the full path in lower case.
    EXPECT_EQ(Recorded(), ProgramFolder() + "wardsvc\n-restart\n");
}

TEST_F(AgentRestartTest, EmptyCommandLineStartsNothing) {
    RunProgram("", true);
    RunProgram(nullptr, true);
    // The script creates the record whenever it runs, so a missing record means that nothing was
    // started.
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(AgentRestartTest, RestartAgentReturnsTheStartedProcess) {
    EXPECT_GT(RestartAgent("Wardsvc -restart"), 0);
}

TEST_F(AgentRestartTest, FailureToStartIsReported) {
    SetElevationProgram((dir / "missing").string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(RestartAgent("Wardsvc -restart"), 0);
    StartProgram("Wardsvc -restart");
    // The 2 is ENOENT, as the elevation program does not exist. RestartAgent and StartProgram each
    // write the line once, with the command line as it was passed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: Errore in apertura processo 2 Wardsvc -restart\n"
              "Error: Errore in apertura processo 2 Wardsvc -restart\n");
}
