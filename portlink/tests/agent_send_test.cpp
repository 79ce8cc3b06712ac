// The agent's USB send reports a frame that did not go out, on the test build of the library
// in front of a pseudo-terminal.
#include "agent/link/device_ports.h"

#include "agent/tests/fake_link_host.h"
#include "platform/pseudo_terminal.h"
#include "platform/serial_port.h"
#include "portlink/tests/portlink_test_support.h"

#include <cstdlib>

// Sends the same frame twice, first without an adapter and then with one, to show that the
// library's reopen inside a send reaches the agent's result.
TEST(AgentUsbSend, SendFrameTellsWhetherTheFrameWentOut) {
    FakeLinkHost host;
    SetDeviceLinkHost(&host);
    PSEUDO_TERMINAL pty;
    ASSERT_TRUE(OpenPseudoTerminal(pty));
    ::setenv("PORTLINK_SIM_LINE", pty.SlavePath.c_str(), 1);
    ::unsetenv("PORTLINK_SIM_ADAPTER");
    DeviceLink.SerialDeviceCount = 1;
    DeviceLink.UsbLibraryFile = PORTLINK_SIM_LIBRARY;
    std::snprintf(INI.Serial.Device, sizeof INI.Serial.Device, "USB");
    // Opening succeeds without an adapter; only UsbOpened, still 0, tells that none was found.
    ASSERT_EQ(OpenCommPort(), 0);
    ASSERT_EQ(DeviceLink.UsbOpened, 0);

    BYTE frame[] = {0xC0, 0x00, 0x01};
    EXPECT_EQ(SendFrame(14, frame, 3), 1) << "no adapter";
    EXPECT_EQ(DeviceLink.UsbRequestPending, 0);

    ::setenv("PORTLINK_SIM_ADAPTER", "ftdi", 1);
    // The library still has nothing opened, so this send searches again and finds the adapter; 2
    // is OPENED_FTDI.
    EXPECT_EQ(SendFrame(14, frame, 3), 0) << "an adapter plugged in since";
    EXPECT_EQ(DeviceLink.UsbOpened, 2);
    BYTES line;
    // The terminal may deliver the frame in pieces, so bytes are gathered until three have come.
    EXPECT_TRUE(WaitFor([&] {
        std::uint8_t buffer[16];
        int n = SerialRead(pty.Master, buffer, sizeof buffer);
        if (n > 0) line.insert(line.end(), buffer, buffer + n);
        return line.size() >= 3;
    }));
    EXPECT_EQ(line, (BYTES{0xC0, 0x00, 0x01}));

    CloseCommPort();
    EXPECT_EQ(DeviceLink.UsbLibrary, nullptr);
    ::unsetenv("PORTLINK_SIM_ADAPTER");
    ::unsetenv("PORTLINK_SIM_LINE");
    ClosePseudoTerminal(pty);
    SetDeviceLinkHost(nullptr);
}
