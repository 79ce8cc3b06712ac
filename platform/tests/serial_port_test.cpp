/*
 * Tests the serial port functions on a pseudo-terminal in place of hardware. The fixture opens the
 * pair and then opens the slave by its path as the port under test; the tests act as the device at
 * the other end through pty.Master. Bytes written to fd therefore arrive at the master, and
 * closing the master acts as a hang-up. A separate test covers the mapping of device names, which
 * needs no terminal.
 */
#include "platform/pseudo_terminal.h"
#include "platform/serial_port.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

struct SerialPortTest : ::testing::Test {
    PSEUDO_TERMINAL pty;
    int fd = -1;
    void SetUp() override {
        ASSERT_TRUE(OpenPseudoTerminal(pty));
        fd = SerialOpen(pty.SlavePath.c_str());
        ASSERT_GE(fd, 0) << std::strerror(errno);
    }
    void TearDown() override {
        SerialClose(fd);
        ClosePseudoTerminal(pty);
    }
};

} // namespace

TEST_F(SerialPortTest, OpenIsExclusive) {
    int exclusive = 0;
    // Reading the flag back also works for root, for whom a second open would not be refused.
    ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    if (geteuid() != 0) { // root passes TIOCEXCL
        EXPECT_EQ(SerialOpen(pty.SlavePath.c_str()), -1);
        EXPECT_EQ(errno, EBUSY);
    }
    EXPECT_EQ(SerialOpen("/nonexistent/tty"), -1);
}

TEST_F(SerialPortTest, SettingsInTheConfigurationCodes) {
    // A row holds the baud rate, data bits, stop bit code and parity code. Stop codes 0, 1 and 2
    // mean 1, 1.5 and 2 bits; parity codes 0 to 4 mean none, odd, even, mark and space. Each
    // rejected row has a single value out of range: the rate, 9 data bits, stop code 3 or parity
    // code 5.
    struct {
        SERIAL_SETTINGS Settings;
        bool Accepted;
        speed_t Speed;
        tcflag_t Flags; // CSTOPB, PARODD and CMSPAR (a pseudo-terminal keeps CS8 without PARENB)
    } cases[] = {
        {{9600, 8, 0, 0}, true, B9600, 0},
        {{1200, 7, 2, 2}, true, B1200, CSTOPB},
        {{2400, 8, 1, 1}, true, B2400, CSTOPB | PARODD}, // 1.5 stop bits as 2
        {{4800, 8, 0, 3}, true, B4800, PARODD | CMSPAR},
        {{57600, 5, 0, 4}, true, B57600, CMSPAR},
        {{14400, 8, 0, 0}, false, 0, 0},
        {{9600, 9, 0, 0}, false, 0, 0},
        {{9600, 8, 3, 0}, false, 0, 0},
        {{9600, 8, 0, 5}, false, 0, 0},
    };
    for (const auto& c : cases) {
        unsigned rate = c.Settings.Baudrate;
        ASSERT_EQ(SerialConfigure(fd, c.Settings), c.Accepted) << rate;
        if (!c.Accepted) continue;
        termios tio{};
        ASSERT_EQ(tcgetattr(fd, &tio), 0);
        EXPECT_EQ(cfgetospeed(&tio), c.Speed) << rate;
        EXPECT_EQ(tio.c_cflag & (CSTOPB | PARODD | CMSPAR), c.Flags) << rate;
        EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    }
    SerialRaiseModemLines(fd); // no modem lines on a pseudo-terminal: nothing happens
}

TEST_F(SerialPortTest, WakeUpEndsAWaitWithoutTimeLimit) {
    int wake = SerialWakeOpen();
    ASSERT_GE(wake, 0);
    // 99 is not a result of the wait, so finding it after 50 ms shows that the thread is still
    // waiting.
    std::atomic<int> result{99};
    std::thread waiter([&] { result = SerialWaitInputOrWake(pty.Master, wake, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(result, 99) << "a wait with a wake-up has no time limit";
    // The wake-up has to come before the join, as nothing else would end the wait.
    SerialWake(wake);
    waiter.join();
    EXPECT_EQ(result, 0);
    // Waiting does not use the wake-up up: it stays raised for as long as the descriptor is in
    // use.
    EXPECT_EQ(SerialWaitInputOrWake(pty.Master, wake, 0), 0) << "later waits end at once too";

    const std::uint8_t out[] = {0x41};
    ASSERT_TRUE(SerialWrite(fd, out, sizeof out, 1000));
    // The old wake-up is still raised, so a fresh one is needed to see that input alone ends the
    // wait with 1.
    int fresh = SerialWakeOpen();
    EXPECT_EQ(SerialWaitInputOrWake(pty.Master, fresh, 0), 1);
    SerialWakeClose(fresh);
    SerialWakeClose(wake);
}

TEST_F(SerialPortTest, BytesBothWaysAndHangUp) {
    const std::uint8_t out[] = {0x02, 0x00, 0xFF, 0x0D, 0x03};
    ASSERT_TRUE(SerialWrite(fd, out, sizeof out, 1000));
    std::uint8_t in[16];
    ASSERT_EQ(SerialWaitInput(pty.Master, 5000), 1);
    EXPECT_EQ(SerialRead(pty.Master, in, sizeof in), 5);
    EXPECT_EQ(std::memcmp(in, out, sizeof out), 0);
    EXPECT_EQ(SerialRead(fd, in, sizeof in), 0); // nothing waits
    // Here 0 means look once and return, unlike in SerialWaitInputOrWake, where it means no time
    // limit.
    EXPECT_EQ(SerialWaitInput(fd, 0), 0);

    close(pty.Master);
    close(pty.Slave);
    // Forgets the numbers just closed, so that TearDown does not close them a second time.
    pty = PSEUDO_TERMINAL{};
    // The hang-up shows as an error at once, or as input whose read fails.
    EXPECT_TRUE(SerialWaitInput(fd, 5000) == -1 || SerialRead(fd, in, sizeof in) == -1);
}

TEST(SerialDevicePath, ComNamesAndPaths) {
    // COM numbers start at 1 and ttyS numbers at 0, so COM10 becomes ttyS9; case does not matter.
    // COM0, a missing number or trailing text is no COM name, and the text comes back unchanged.
    struct {
        const char* Device;
        const char* Path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},  {"com3", "/dev/ttyS2"},
        {"COM10", "/dev/ttyS9"}, {"COM0", "COM0"},
        {"COM", "COM"},          {"COM2x", "COM2x"},
        {"USB", "USB"},          {"/dev/pts/7", "/dev/pts/7"},
    };
    for (const auto& c : cases) EXPECT_EQ(SerialDevicePath(c.Device), c.Path) << c.Device;
}
