// Received reports and bytes reach Get_USB_Packet as the device sent them.
#include "portlink/tests/portlink_test_support.h"

#include <algorithm>

namespace {

// A binary-family answer of 103 bytes: zero bytes among them, as such frames carry.
BYTES BinaryAnswer() {
    BYTES frame(103);
    // Every fifth byte is zero, and from i = 96 the sum passes 255 and the cast wraps it: 0xA0 +
    // 96 gives 0x00 again, 0xA0 + 101 gives 0x05.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i % 5 == 0 ? 0x00 : 0xA0 + i);
    // The rule above puts a zero at index 0, so the leading byte is set afterwards.
    frame[0] = 0xC0;
    return frame;
}

// The input reports of a kind-1 adapter that carry the bytes: count, then up to seven.
std::vector<BYTES> Kind1Reports(const BYTES& bytes) {
    // The 103 bytes of BinaryAnswer become fifteen reports: fourteen with 0x37 and seven bytes,
    // then one with 0x35 and the last five.
    std::vector<BYTES> reports;
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
        std::size_t n = std::min<std::size_t>(7, bytes.size() - at);
        // Zero-filled to the full eight bytes, so a short last report keeps its length and only
        // the count in byte 0 tells data from padding.
        BYTES r(8, 0);
        r[0] = static_cast<std::uint8_t>(0x30 + n);
        std::copy_n(bytes.begin() + static_cast<long>(at), n, r.begin() + 1);
        reports.push_back(r);
    }
    return reports;
}

} // namespace

TEST_F(PortlinkTest, HidReportsDeliverTheirBytes) {
    struct {
        const char* Name;
        HID_DEVICE_INFO Adapter;
        BYTES Report; // as hidapi gives it, without the report ID
        BYTES Bytes;
    } cases[] = {
        {"kind1 count 3, zeros included",
         HID_KIND1,
         {0x33, 0x41, 0x00, 0x42, 0x43, 0x44, 0, 0},
         {0x41, 0x00, 0x42}},
        {"kind1 count 0", HID_KIND1, {0x30, 0x41, 0x42, 0, 0, 0, 0, 0}, {}},
        {"kind1 count beyond the report", HID_KIND1, {0x37, 0x41, 0x42}, {0x41, 0x42}},
        {"kind0 up to the first zero", HID_KIND0, {0x41, 0x42, 0x00, 0x43}, {0x41, 0x42}},
        {"kind0 four bytes", HID_KIND0, {0x28, 0x32, 0x33, 0x30}, {0x28, 0x32, 0x33, 0x30}},
        {"kind2 up to the first zero",
         HID_KIND2,
         {0x28, 0x32, 0x33, 0x0D, 0x00, 0x41, 0, 0},
         {0x28, 0x32, 0x33, 0x0D}},
    };
    for (const auto& c : cases) {
        TestHid.Reset();
        TestHid.SetDevices({c.Adapter});
        ASSERT_EQ(Init(), 0) << c.Name;
        TestHid.Queue(c.Report);
        // A second report shows where the first one's bytes end.
        TestHid.Queue(c.Adapter.ProductID == 0x5500 ? BYTES{0x31, 0x7E} : BYTES{0x7E});
        // The marker 0x7E has to follow the case's bytes directly. For "kind1 count 3" that is 41
        // 00 42 7E; if bytes past the count were delivered, 0x43 would stand where 0x7E is
        // expected.
        BYTES expected = c.Bytes;
        expected.push_back(0x7E);
        EXPECT_EQ(Collect(expected.size()), expected) << c.Name;
        USB_COM_Close(0);
    }
}

TEST_F(PortlinkTest, BinaryFrameWithZeroBytesArrivesWhole) {
    const BYTES frame = BinaryAnswer();
    {
        TestHid.SetDevices({HID_KIND1});
        ASSERT_EQ(Init(), 0);
        for (const BYTES& r : Kind1Reports(frame)) TestHid.Queue(r);
        EXPECT_EQ(Collect(frame.size()), frame) << "kind-1 adapter";
        USB_COM_Close(0);
    }
    TestHid.Reset();
    TestFtdi.SetDevices({FT230X});
    ASSERT_EQ(Init(), 0);
    // The split leaves 40 and 63 bytes, and the second part begins with a zero because index 40 is
    // a multiple of five. The frame must come out whole although it arrives in two pieces.
    TestFtdi.Queue(BYTES(frame.begin(), frame.begin() + 40));
    TestFtdi.Queue(BYTES(frame.begin() + 40, frame.end()));
    EXPECT_EQ(Collect(frame.size()), frame) << "FTDI adapter";
}

// The first chunk alone is one byte more than the buffer keeps. Of 1300 bytes the first 1199 stay
// and the remaining 101 are counted as dropped.
TEST_F(PortlinkTest, ReceiveBufferHoldsAtMost1199Bytes) {
    TestFtdi.SetDevices({FT230X});
    ASSERT_EQ(Init(), 0);
    BYTES many(1300);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::uint8_t>(i);
    TestFtdi.Queue(BYTES(many.begin(), many.begin() + 1200));
    TestFtdi.Queue(BYTES(many.begin() + 1200, many.end()));
    // All input has to be taken in before the first Get_USB_Packet, since collecting earlier would
    // make room and change both counts.
    ASSERT_TRUE(WaitFor([] { return TestFtdi.Drained(); }));
    std::uint8_t packet[PORTLINK_PACKET_MAX + 1] = {};
    // A guard byte just past the size the agent provides; it is checked again after the call.
    packet[PORTLINK_PACKET_MAX] = 0x5A;
    // Checks up to GetCapturedStdout use EXPECT, which does not leave the test, so the capture is
    // always ended.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Get_USB_Packet(packet), 1199);
    std::string dropped = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::equal(packet, packet + 1199, many.begin()));
    EXPECT_EQ(packet[PORTLINK_PACKET_MAX], 0x5A) << "written beyond the agent's buffer";
    EXPECT_NE(dropped.find("101 received bytes dropped"), std::string::npos) << dropped;
    // Collected bytes are gone; later ones arrive again.
    EXPECT_EQ(Get_USB_Packet(packet), 0);
    TestFtdi.Queue({0x01, 0x02});
    EXPECT_EQ(Collect(2), (BYTES{0x01, 0x02}));
}
