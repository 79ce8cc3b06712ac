/*
 * Captures what PrintSystemInfo writes to standard output and checks it together with the return
 * value and the flags it changes. The globals Debug and INI.System are its input, so the fixture
 * resets them before a test, with Debug.Console on. Tests that need the shared header first create
 * a private TSharedMemory block, which makes SMHeader usable; without one the call returns 1 and
 * prints the version banner but no directory.
 */
#include "common/system_info.h"

#include "common/block/shared_memory.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

struct SystemInfoTest : ::testing::Test {
    void SetUp() override {
        Debug = {};
        Debug.Console = true;
        std::memset(&INI.System, 0, sizeof INI.System);
    }
    void TearDown() override { Debug = {}; }
};

} // namespace

TEST_F(SystemInfoTest, WithoutTheBlockOnlyTheVersionBanner) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(PrintSystemInfo(), 1);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("\nKESTREL - Version 6.3.0\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Dir: "), std::string::npos);
}

TEST_F(SystemInfoTest, ConsoleRunPublishesItsDebugFlags) {
    TSharedMemory block(SM_MODE_PRIVATE);
    ASSERT_NE(SMHeader, nullptr);
    std::strcpy(SMHeader->Dir, "/opt/kestrel/");
    // The INI values 4 and 1 should reach the header and Debug.Log, while the printed debug mode
    // starts with Debug.Level, here 3.
    INI.System.DebugMode = 4;
    INI.System.DebugLog = 1;
    Debug.Level = 3;
    testing::internal::CaptureStdout();
    EXPECT_EQ(PrintSystemInfo(), 0);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(SMHeader->DebugMode, 4);
    EXPECT_EQ(SMHeader->DebugLog, 1);
    EXPECT_TRUE(Debug.Log);
    for (const char* line :
         {"Dir: /opt/kestrel/ \n", "DataLogFile: data_xx.log \n", "INI structure size: 444356 \n",
          "Device data size: 676 (676) \n", "Debug mode: 3 [DM:1,DL:0,INI.DM:4,INI.DL:1]\n",
          "\n UDP header size: 16 By", "\n Byte order : LITTLE ENDIAN \n", "\n GSM support: Yes",
          "\nComputer information ..."})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    // The WAP line depends on the argument: it appears when true is passed, as the last test
    // shows.
    EXPECT_EQ(output.find("WAP support"), std::string::npos);
}

TEST_F(SystemInfoTest, ServiceRunLeavesTheHeaderAlone) {
    TSharedMemory block(SM_MODE_PRIVATE);
    ASSERT_NE(SMHeader, nullptr);
    // The INI values match the console test; with Console off, neither the header nor Debug.Log
    // takes them.
    Debug.Console = false;
    INI.System.DebugMode = 4;
    INI.System.DebugLog = 1;
    EXPECT_EQ(PrintSystemInfo(), 0);
    EXPECT_EQ(SMHeader->DebugMode, 0);
    EXPECT_EQ(SMHeader->DebugLog, 0);
    EXPECT_FALSE(Debug.Log);
}

TEST_F(SystemInfoTest, ViewerAddsItsModemAndWapLines) {
    TSharedMemory block(SM_MODE_PRIVATE);
    testing::internal::CaptureStdout();
    EXPECT_EQ(PrintSystemInfo(true), 0);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("\n Modem support: Yes\n SNMP support: Yes"), std::string::npos);
    EXPECT_NE(output.find("\n GSM support: Yes\n WAP support: Yes"), std::string::npos);
}
