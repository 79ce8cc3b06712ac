/*
 * Checks where DebugPrint sends its text: to the console, to the log file, or to both. The log
 * needs Debug.Log and the ready flag together, and SetUp sets both after naming a log of its own
 * in the data folder. TearDown clears them and restores the agent's log name, because this state
 * is shared by the whole program.
 */
#include "common/debug_print.h"

#include "common/folders.h"
#include "common/tests/ini_test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Traces into a log of the test program's own data folder.
struct DebugLogTest : ::testing::Test {
    fs::path log;
    void SetUp() override {
        const char* root = std::getenv("ALLUSERSPROFILE");
        // The tests create and delete files in the data folder, so they go on only if it lies
        // under ALLUSERSPROFILE. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(root && DataFolder().rfind(root, 0) == 0) << DataFolder();
        fs::create_directories(DataFolder());
        SetDebugLogName("debug-test.log");
        // Must follow SetDebugLogName, since the path is built from the name set there.
        log = DataFolder() + DebugLogName();
        fs::remove(log);
        Debug.Log = true;
        SetDebugLogReady(true);
    }
    void TearDown() override {
        Debug.Log = false;
        SetDebugLogReady(false);
        SetDebugLogName(DEBUG_LOG_AGENT);
        fs::remove(log);
    }
    std::string Log() const { return ini_test::ReadFile(log); }
};

} // namespace

TEST_F(DebugLogTest, EachCallAppendsItsTextUnchanged) {
    DebugPrint("\n\rfirst");
    DebugPrintf(" %s %u\n", "second", 2u);
    DebugPrint("");
    EXPECT_EQ(Log(), "\n\rfirst second 2\n");
}

TEST_F(DebugLogTest, NothingIsWrittenWithoutTheLogFlagOrBeforeTheLogIsReady) {
    Debug.Log = false;
    DebugPrint("flag off");
    Debug.Log = true;
    SetDebugLogReady(false);
    DebugPrint("not ready");
    // Either missing condition keeps the file from even being created.
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(DebugLogTest, ConsoleGetsTheTextAndTheCount) {
    Debug.Console = true;
    testing::internal::CaptureStdout();
    int written = DebugPrint("both ");
    Debug.Console = false;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "both ");
    EXPECT_EQ(written, 5);
    // The return value counts console characters only: 5 for "both ", and 0 here although the log
    // receives the text.
    EXPECT_EQ(DebugPrint("log only"), 0);
    EXPECT_EQ(Log(), "both log only");
}

TEST_F(DebugLogTest, NewLogIsReadableByTheGroupOnly) {
    // With a umask of 0 the file keeps exactly the mode DebugPrint asks for. Under a usual umask
    // such as 022, a request for 0660 would also end as 0640 and go unnoticed.
    mode_t old = ::umask(0);
    DebugPrint("x");
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The text is dropped rather than written through the link, and the link stays in place.
TEST_F(DebugLogTest, SymbolicLinkInThePlaceOfTheLogIsNotFollowed) {
    fs::path target = DataFolder() + "elsewhere";
    ini_test::WriteFile(target, "kept");
    fs::create_symlink(target, log);
    DebugPrint("redirected?");
    EXPECT_EQ(ini_test::ReadFile(target), "kept");
    EXPECT_TRUE(fs::is_symlink(log));
    // TearDown removes the link but not what it points to, so the target has to go here.
    fs::remove(target);
}

TEST_F(DebugLogTest, UnopenableLogIsSkippedSilently) {
    SetDebugLogName("missing-folder/debug.log");
    EXPECT_EQ(DebugPrint("lost"), 0);
    // Opening the log must not create folders that are missing from its path.
    EXPECT_FALSE(fs::exists(DataFolder() + "missing-folder"));
}

TEST_F(DebugLogTest, LinesOfTwoThreadsNeverMix) {
    constexpr int LINES = 2000;
    auto writer = [](char mark) {
        std::string line(120, mark);
        line += '\n';
        for (int i = 0; i < LINES; ++i) DebugPrint(line.c_str());
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    std::istringstream in(Log());
    std::map<std::string, int> seen;
    for (std::string line; std::getline(in, line);) ++seen[line];
    // A line mixed from both threads would add a third key to the map. Two keys with 2000 each
    // account for all 4000 lines.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[std::string(120, 'a')], LINES);
    EXPECT_EQ(seen[std::string(120, 'b')], LINES);
}

TEST(DebugLogNames, CompanionLogStaysInTheDataFolder) {
    EXPECT_EQ(CompanionLogName("alice"), "debugappalice.log");
    // Slashes become underscores while dots stay, so the name holds no path separator and cannot
    // lead out of the folder.
    EXPECT_EQ(CompanionLogName("../../etc/x"), "debugapp.._.._etc_x.log");
}
