// The simulator program itself: its line, its link, its control socket and its frame log.
#include "tools/upssim/sim_process.h"

#include "platform/serial_port.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Gives each test an empty working directory for the simulator's files. The process id in the name
// keeps test programs that run at the same time apart; tests of one program reuse the name, so
// TearDown must empty it between them.
struct UpssimProcessTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("kestrel-upssim-" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

// Reads from the line until count bytes came (or a generous limit passed).
std::string ReadAnswer(int fd, size_t count) {
    std::string answer;
    // At most 1000 waits of 10 ms, so a silent line gives up after about 10 s and the comparison
    // in the test fails on a short answer. One read can take more than count bytes; they stay in
    // the answer, so surplus output that came with it fails an exact comparison too.
    for (int i = 0; i < 1000 && answer.size() < count; ++i) {
        std::uint8_t buffer[256];
        if (SerialWaitInput(fd, 10) == 1) {
            int n = SerialRead(fd, buffer, sizeof buffer);
            if (n > 0) answer.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
        }
    }
    return answer;
}

} // namespace

TEST_F(UpssimProcessTest, AnswersOnItsLineAndLogsWhatItHears) {
    SimProcess sim;
    fs::path link = dir / "ttyUPS";
    ASSERT_TRUE(sim.Start(UPSSIM_PROGRAM, dir.string(), {"17", "14:1"}, {"--link", link.string()}));
    EXPECT_EQ(fs::read_symlink(link), sim.SlavePath());

    int fd = SerialOpen(link.c_str());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SerialConfigure(fd, SERIAL_SETTINGS{}));
    const std::uint8_t qbv[] = {'Q', 'B', 'V', 0x0D};
    ASSERT_TRUE(SerialWrite(fd, qbv, sizeof qbv, 1000));
    // The answer is 21 bytes with its carriage return, the count ReadAnswer waits for.
    EXPECT_EQ(ReadAnswer(fd, 21), "(216.0 16 01 100 045\r");

    // A value set through the control socket has to show up in the next answer on the line: 100
    // becomes 050 below.
    EXPECT_EQ(sim.Control("set 1 charge 50"), "ok");
    EXPECT_EQ(sim.Control("get 1 charge"), "50");
    ASSERT_TRUE(SerialWrite(fd, qbv, sizeof qbv, 1000));
    EXPECT_EQ(ReadAnswer(fd, 21), "(216.0 16 01 050 045\r");

    const std::uint8_t poll[] = {0xC1};
    ASSERT_TRUE(SerialWrite(fd, poll, 1, 1000));
    // Only the first two bytes are compared, but waiting for all 103 takes the whole answer off
    // the line.
    EXPECT_EQ(ReadAnswer(fd, 103).substr(0, 2), "\xC1\x67");
    EXPECT_EQ(sim.Control("frames"), "3");
    // The frame log holds what came over the line, in order and as hexadecimal bytes: 51 42 56 0D
    // is QBV with its carriage return. The control commands in between are not in it.
    EXPECT_EQ(sim.Frames(), (std::vector<std::string>{"51 42 56 0D", "51 42 56 0D", "C1"}));
    SerialClose(fd);

    sim.Stop();
    // symlink_status looks at the link itself. A plain exists would follow it and miss a link left
    // behind whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_FALSE(fs::exists(dir / "control"));
}

// Runs a command; its standard output and exit code.
std::pair<std::string, int> RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {output, -1};
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // pclose returns a wait status, not the exit code; a command ended by a signal gives -1 here,
    // as does a pipe that could not be opened.
    int status = ::pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_F(UpssimProcessTest, SendModeHandsOneControlLineToTheRunningSimulator) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(UPSSIM_PROGRAM, dir.string(), {"21:1"}));
    std::string send = std::string(UPSSIM_PROGRAM) + " --dir " + dir.string() + " --send ";
    EXPECT_EQ(RunCommand(send + "'set 1 battery on'"), std::make_pair(std::string("ok\n"), 0));
    EXPECT_EQ(sim.Control("get 1 battery"), "on");
    // The single quotes make the shell pass the control line as one argument. With standard error
    // dropped, the expected text proves that the refusal is printed on standard output.
    EXPECT_EQ(RunCommand(send + "'set 2 battery on' 2>/dev/null"),
              std::make_pair(std::string("error: no device 2\n"), 1));
    sim.Stop();
    EXPECT_EQ(RunCommand(send + "frames 2>/dev/null").second, 1) << "no simulator runs";
}

TEST_F(UpssimProcessTest, RefusesBadArguments) {
    // Each set is appended straight to the program path, hence the leading blank. Exit code 2
    // means wrong usage, unlike the 1 of a well-formed request that fails.
    for (const char* args : {"", " --device 24", " --device 21:1:fast", " --frobnicate",
                             " --send frames", " --dir . --send frames --device 21"}) {
        std::string command = std::string(UPSSIM_PROGRAM) + args + " 2>/dev/null";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << args;
        EXPECT_EQ(WEXITSTATUS(status), 2) << args;
    }
}
