// Which FTDI device is opened, what a failed set-up leaves, and how a send finds its adapter
// again after it went away or kept failing.
#include "portlink/tests/portlink_test_support.h"

#include <algorithm>

namespace {

// The set-up calls in the order the fake records them after a successful open. A case that fails
// at "baud" stops after the first; one that fails at "data" has made all four.
const std::vector<std::string> LINE_SETUP = {"baud 1200", "timeouts 250 1000", "flow off 11 13",
                                             "data 8 0 0"};

// The first list is taken by value and extended, so LINE_SETUP itself stays unchanged between
// cases.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

// Init gives 98 when no device could be opened and 6 when one was opened but its set-up failed. In
// both cases GetUSBOpened must stay 0.
TEST_F(PortlinkTest, FtdiChoiceAndSetUp) {
    struct {
        const char* Name;
        std::vector<FTDI_DEVICE_INFO> Devices;
        const char* Failing;
        int Result;
        // Expected from GetUSBOpened: 2 for an open FTDI adapter, 0 for none. The HID tests expect
        // 1.
        int Opened;
        std::vector<std::string> Calls;
    } cases[] = {
        {"the FT230X second", {OTHER_FTDI, FT230X}, "", 0, 2, Join({"open 1 detach"}, LINE_SETUP)},
        {"another device alone", {OTHER_FTDI}, "", 0, 2, Join({"open 0"}, LINE_SETUP)},
        {"a serial console is not taken", {CONSOLE_FTDI}, "", 98, 0, {}},
        {"the free one after a console",
         {CONSOLE_FTDI, OTHER_FTDI},
         "",
         0,
         2,
         Join({"open 1"}, LINE_SETUP)},
        {"no device", {}, "", 98, 0, {}},
        {"failed open", {FT230X}, "open", 98, 0, {"open 0 detach"}},
        {"failed baud rate", {FT230X}, "baud", 6, 0, {"open 0 detach", "baud 1200", "close"}},
        {"failed data characteristics",
         {FT230X},
         "data",
         6,
         0,
         Join(Join({"open 0 detach"}, LINE_SETUP), {"close"})},
        {"details unreadable", {OTHER_FTDI}, "list", 0, 2, Join({"open 0"}, LINE_SETUP)},
    };
    for (const auto& c : cases) {
        TestFtdi.Reset();
        TestFtdi.SetDevices(c.Devices);
        if (*c.Failing) TestFtdi.Fail(c.Failing);
        EXPECT_EQ(Init(), c.Result) << c.Name << trace;
        EXPECT_EQ(GetUSBOpened(), c.Opened) << c.Name;
        // Compared before USB_COM_Close below, so a "close" in the expected calls is one that Init
        // made itself after a failed set-up.
        EXPECT_EQ(TestFtdi.Calls(), c.Calls) << c.Name;
        USB_COM_Close(0);
    }
}

TEST_F(PortlinkTest, FtdiChoiceIsTraced) {
    TestFtdi.SetDevices({OTHER_FTDI, FT230X});
    ASSERT_EQ(Init(), 0);
    EXPECT_TRUE(Has(trace, "Number of devices is 2\n")) << trace;
    // The ID is printed in hex without its leading zero: vendor 0x0403 in the high half, product
    // 0x6015 in the low half.
    EXPECT_TRUE(Has(trace, "\nFOUND Devices : Types = 0x4036015 - Description=FT230X Basic UART"));
    EXPECT_TRUE(Has(trace, "\nFOUND Device at index = 1")) << trace;
    EXPECT_TRUE(Has(trace, "\nOpen Device at index = 1")) << trace;
}

// Runs the same story for a HID and an FTDI adapter: Q1 goes out, Q2 and Q3 fail while the adapter
// is away, and Q4 goes out once it is back.
TEST_F(PortlinkTest, UnpluggedAdapterIsFoundAgainBeforeTheFrameGoesOut) {
    for (bool ftdi : {false, true}) {
        TestHid.Reset();
        TestFtdi.Reset();
        // Changes only what the fake lists as present; the library learns of it when it next looks
        // for the adapter.
        auto plug = [&](bool in) {
            if (ftdi)
                TestFtdi.SetDevices(in ? std::vector{FT230X} : std::vector<FTDI_DEVICE_INFO>{});
            else
                TestHid.SetDevices(in ? std::vector{HID_KIND2} : std::vector<HID_DEVICE_INFO>{});
        };
        // The cast gives both branches the common base as their type, so the result refers to the
        // fake itself.
        FakeRecord& fake = ftdi ? static_cast<FakeRecord&>(TestFtdi) : TestHid;
        plug(true);
        ASSERT_EQ(Init(), 0);
        EXPECT_EQ(Send(Frame("Q1\r")), 0);
        // With this flag set, the next send checks that the open adapter is still present before
        // it writes.
        SetUSBRequest(1); // no answer came
        plug(false);
        // From here on the record covers only what happens after the unplugging, which the counts
        // of closes and writes below rely on.
        fake.ClearCalls();
        EXPECT_NE(Send(Frame("Q2\r")), 0) << ftdi;
        EXPECT_TRUE(Has(trace, "\nUSB: Send_USB_Packet: USB_Opened & is_usb_request")) << trace;
        EXPECT_TRUE(Has(trace, " no! ")) << trace;
        EXPECT_TRUE(Has(trace, "\nUSB: Send_USB_Packet: try reopen USB connection ")) << trace;
        EXPECT_EQ(GetUSBOpened(), 0);
        EXPECT_TRUE(CallsOf(fake, "write").empty()) << ftdi;
        EXPECT_EQ(CallsOf(fake, "close").size(), 1u) << "the gone adapter's handle is closed";
        // Nothing is open any more at this point, so this send fails at the reopening and not at
        // the presence check.
        EXPECT_NE(Send(Frame("Q3\r")), 0) << ftdi;
        EXPECT_TRUE(CallsOf(fake, "write").empty()) << ftdi;

        plug(true);
        EXPECT_EQ(Send(Frame("Q4\r")), 0) << ftdi;
        EXPECT_EQ(GetUSBOpened(), ftdi ? 2 : 1);
        std::vector<std::string> writes = CallsOf(fake, "write");
        // One write since the record was cleared: the frames that failed, Q2 and Q3, are not kept
        // and sent later.
        ASSERT_EQ(writes.size(), 1u) << ftdi;
        EXPECT_TRUE(Has(writes[0], "51 34 0D")) << writes[0];
        USB_COM_Close(0);
    }
}

// The counterpart of the unplugged case: the same flag is set, but the adapter is still listed, so
// the send goes out on the open handle without another open.
TEST_F(PortlinkTest, AnAdapterStillThereIsUsedOn) {
    TestHid.SetDevices({HID_KIND2});
    ASSERT_EQ(Init(), 0);
    SetUSBRequest(1);
    TestHid.ClearCalls();
    EXPECT_EQ(Send(Frame("Q1\r")), 0);
    EXPECT_TRUE(Has(trace, " is still attached? yes! ")) << trace;
    EXPECT_FALSE(Has(trace, "try reopen")) << trace;
    EXPECT_TRUE(CallsOf(TestHid, "open").empty());
}

// The six failing sends do not reopen by themselves. The failures are counted, and the seventh
// send reinitialises first and then writes.
TEST_F(PortlinkTest, SixthFailedWriteReinitialises) {
    TestHid.SetDevices({HID_KIND2});
    ASSERT_EQ(Init(), 0);
    TestHid.Fail("write");
    // Frames of one report each: one failure per send.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_NE(Send(Frame("Q1\r")), 0);
        EXPECT_FALSE(Has(trace, "try reopen")) << i;
    }
    TestHid.Heal("write");
    // Cleared so that the "open" found below can only come from the reopening, not from Init.
    TestHid.ClearCalls();
    EXPECT_EQ(Send(Frame("Q1\r")), 0);
    EXPECT_TRUE(Has(trace, "try reopen")) << trace;
    std::vector<std::string> opened = CallsOf(TestHid, "open");
    EXPECT_EQ(opened, std::vector<std::string>{"open /dev/hidraw12"});
    // A good write ends the count: five more failures do not reopen.
    TestHid.Fail("write");
    for (int i = 1; i <= 6; ++i) {
        EXPECT_NE(Send(Frame("Q1\r")), 0);
        // The successful send above did trace these words, so this check depends on trace holding
        // the output of the latest send only.
        EXPECT_FALSE(Has(trace, "try reopen")) << i;
    }
}

// Both values of the argument must release the adapter: one close, nothing reported open, and no
// reader left.
TEST_F(PortlinkTest, NothingIsOpenAfterEitherClose) {
    for (int keep : {0, 1}) {
        TestHid.Reset();
        TestHid.SetDevices({HID_KIND1});
        ASSERT_EQ(Init(), 0);
        ASSERT_EQ(GetUSBOpened(), 1);
        EXPECT_EQ(USB_COM_Close(keep), 0);
        EXPECT_EQ(GetUSBOpened(), 0) << keep;
        EXPECT_EQ(CallsOf(TestHid, "close").size(), 1u) << keep;
        // The reader is gone with the adapter.
        int reads = TestHid.ReadsBegun();
        // Input is left waiting on purpose: a reader still running would begin a read, and the
        // count taken before would no longer match.
        TestHid.Queue({0x31, 0x41});
        std::uint8_t packet[PORTLINK_PACKET_MAX];
        EXPECT_EQ(Get_USB_Packet(packet), 0);
        EXPECT_EQ(TestHid.ReadsBegun(), reads);
    }
}
