// The trace goes to the log file the agent names, never through a link in its place.
#include "agent/tests/agent_process.h"
#include "portlink/tests/portlink_test_support.h"

using agent_test::ReadFile;
namespace fs = std::filesystem;

TEST_F(PortlinkTest, TraceIsAppendedToTheLogButNotThroughALink) {
    fs::path dir = fs::temp_directory_path() / ("portlink-trace-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path log = dir / "debug.log";
    std::ofstream(log) << "earlier\n";
    TestFtdi.SetDevices({FT230X});
    ASSERT_EQ(USB_COM_Init(0, 1, log.c_str()), 0);
    TestFtdi.Queue({0x28, 0x00, 0x31});
    ASSERT_TRUE(WaitFor([] { return TestFtdi.Drained(); }));
    USB_COM_Close(0);
    std::string text = ReadFile(log);
    EXPECT_EQ(text.rfind("earlier\n\nUSB initialize - DLL... ", 0), 0u) << text;
    EXPECT_NE(text.find("\nUSB debug parameters - D:0,DL:1,F:" + log.string() + " "),
              std::string::npos);
    // The input trace shows the zero byte among the first ten.
    EXPECT_NE(text.find("\n\r Input: 28 0 31 0 0 0 0 0 0 0 - Size:3 - USB count:3"),
              std::string::npos)
        << text;

    fs::path target = dir / "elsewhere";
    std::ofstream(target) << "untouched";
    fs::path link = dir / "linked.log";
    fs::create_symlink(target, link);
    ASSERT_EQ(USB_COM_Init(0, 1, link.c_str()), 0);
    USB_COM_Close(0);
    EXPECT_EQ(ReadFile(target), "untouched");
    fs::remove_all(dir);
}
