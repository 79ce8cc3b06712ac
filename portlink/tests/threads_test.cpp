// The exports from several threads: the reader is always joined before its adapter closes.
#include "portlink/tests/portlink_test_support.h"

#include <atomic>

TEST_F(PortlinkTest, CloseDuringAReadReturnsOnceTheReaderIsJoined) {
    TestHid.SetDevices({HID_KIND1});
    ASSERT_EQ(Init(), 0);
    ASSERT_TRUE(WaitFor([] { return TestHid.Reading(); }));
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        USB_COM_Close(0);
        closed = true;
    });
    ASSERT_TRUE(WaitFor([&] { return closed.load(); }));
    closer.join();
    // No read is inside the backend, none begins later, and the device was closed after it.
    EXPECT_FALSE(TestHid.Reading());
    int reads = TestHid.ReadsBegun();
    TestHid.Queue({0x31, 0x41});
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // nothing is to come
    EXPECT_EQ(TestHid.ReadsBegun(), reads);
    EXPECT_EQ(TestHid.Calls().back(), "close");
}

TEST_F(PortlinkTest, ExportsFromThreeThreads) {
    TestHid.SetDevices({HID_KIND1});
    ASSERT_EQ(USB_COM_Init(0, 0, ""), 0);
    std::atomic<bool> done{false};
    std::thread opener([&] {
        for (int i = 0; i < 30; ++i) {
            USB_COM_Init(0, 0, "");
            USB_COM_Close(i % 2);
        }
        done = true;
    });
    std::thread sender([&] {
        while (!done) {
            std::uint8_t frame[] = {'Q', '1', '\r', 0};
            Send_USB_Packet(frame, 3);
            SetUSBRequest(1);
            GetUSBOpened();
        }
    });
    std::thread receiver([&] {
        std::uint8_t packet[PORTLINK_PACKET_MAX];
        while (!done) {
            if (!TestHid.InputLeft()) TestHid.Queue({0x33, 0x41, 0x00, 0x42});
            Get_USB_Packet(packet);
        }
    });
    opener.join();
    sender.join();
    receiver.join();
    EXPECT_EQ(USB_COM_Close(0), 0);
    EXPECT_EQ(GetUSBOpened(), 0);
}
