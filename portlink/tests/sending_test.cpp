// Frames leave as the reports of the adapter's kind, or whole over the FTDI adapter.
#include "portlink/tests/portlink_test_support.h"

namespace {

// Writes holds the fake's record of each report in hex, with the report ID 00 in front.
struct PACKING_CASE {
    // Also serves as the GoogleTest name of the case, so it may hold only letters, digits and
    // underscores and must be unique.
    const char* Name;
    HID_DEVICE_INFO Adapter;
    BYTES Frame;
    std::vector<std::string> Writes;
};

// Sixteen bytes make two groups of seven and a rest of two. It has to stand before PACKING_CASES,
// which copies it during initialisation in order of definition.
const BYTES SIXTEEN = Frame("ABCDEFGHIJKLMNOP");

// Kind 0 sends groups of four and fills a short first group in front with 0x30: six bytes become
// 30 30 41 42 and 43 44 45 46. Kind 1 sends up to seven bytes after a count byte, 0x30 + n, so
// zeros can be data. Kind 2 sends eight bytes without a count and pads the last report with zeros.
const PACKING_CASE PACKING_CASES[] = {
    {"kind0_leading_part",
     HID_KIND0,
     Frame("ABCDEF"),
     {"write 00 30 30 41 42", "write 00 43 44 45 46"}},
    {"kind0_whole_groups",
     HID_KIND0,
     Frame("ABCDEFGH"),
     {"write 00 41 42 43 44", "write 00 45 46 47 48"}},
    {"kind1_closing_part",
     HID_KIND1,
     SIXTEEN,
     {"write 00 37 41 42 43 44 45 46 47", "write 00 37 48 49 4A 4B 4C 4D 4E",
      "write 00 32 4F 50 00 00 00 00 00"}},
    {"kind1_whole_groups",
     HID_KIND1,
     Frame("ABCDEFGHIJKLMN"),
     {"write 00 37 41 42 43 44 45 46 47", "write 00 37 48 49 4A 4B 4C 4D 4E"}},
    {"kind1_zero_bytes_are_data",
     HID_KIND1,
     BYTES{0xC0, 0x00, 0x01},
     {"write 00 33 C0 00 01 00 00 00 00"}},
    {"kind2_padded_rest",
     HID_KIND2,
     Frame("ABCDEFGHIJKL"),
     {"write 00 41 42 43 44 45 46 47 48", "write 00 49 4A 4B 4C 00 00 00 00"}},
    {"kind2_short_frame", HID_KIND2, Frame("QS\r"), {"write 00 51 53 0D 00 00 00 00 00"}},
};

class HidPackingTest : public PortlinkTest, public ::testing::WithParamInterface<PACKING_CASE> {};

// GoogleTest finds this through the type's namespace, so it must stay beside PACKING_CASE; without
// it a failing case is shown as raw bytes.
void PrintTo(const PACKING_CASE& c, std::ostream* out) {
    *out << c.Name;
}

} // namespace

TEST_P(HidPackingTest, FrameBecomesTheKindsReports) {
    const PACKING_CASE& c = GetParam();
    TestHid.SetDevices({c.Adapter});
    ASSERT_EQ(Init(), 0) << trace;
    ASSERT_EQ(GetUSBOpened(), 1);
    // Drops the calls made while opening, so only those of the send are compared.
    TestHid.ClearCalls();
    EXPECT_EQ(Send(c.Frame), 0) << trace;
    // Every report is followed by the adapter's pause.
    std::vector<std::string> expected;
    for (const std::string& w : c.Writes) {
        expected.push_back(w);
        expected.push_back("pause 70");
    }
    // Other recorded calls, such as the reader's, are filtered out while the order is kept. For
    // SIXTEEN six entries remain: three writes, each followed by its pause.
    std::vector<std::string> paced;
    for (const std::string& call : TestHid.Calls())
        if (call.rfind("write", 0) == 0 || call == "pause 70") paced.push_back(call);
    EXPECT_EQ(paced, expected);
    EXPECT_NE(trace.find(" OK "), std::string::npos) << trace;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, HidPackingTest, ::testing::ValuesIn(PACKING_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PortlinkTest, Kind1AdapterIsSetUpAtOpenAndOtherHidDevicesAreLeftAlone) {
    TestHid.SetDevices({HID_KEYBOARD, HID_KIND1});
    ASSERT_EQ(Init(), 0) << trace;
    EXPECT_EQ(GetUSBOpened(), 1);
    std::vector<std::string> expected = {"open /dev/hidraw11", "get feature",
                                         "send feature 00 B0 04 00 00 03", "get feature"};
    // The whole record is compared, so any call on the keyboard, which is listed first, would fail
    // the test. The feature report is read before and after it is sent.
    EXPECT_EQ(TestHid.Calls(), expected);
    EXPECT_NE(trace.find("\n - VendorID: 1204"), std::string::npos) << trace;
}

// Over FTDI the bytes go out as they are, with no count, padding or report ID, and zeros inside
// the frame do not end it.
TEST_F(PortlinkTest, FtdiSendWritesEveryByte) {
    TestFtdi.SetDevices({FT230X});
    ASSERT_EQ(Init(), 0) << trace;
    ASSERT_EQ(GetUSBOpened(), 2);
    const BYTES binary = {0xC0, 0x00, 0x01, 0x00, 0x7F};
    EXPECT_EQ(Send(binary), 0);
    EXPECT_EQ(TestFtdi.Written(), binary);
}

// A send must return nonzero and leave " OK " out of the trace, whether the write fails outright
// or falls short.
TEST_F(PortlinkTest, SendReportsWhatDidNotGoOut) {
    struct {
        const char* Failing; // the fake's call that fails
        bool Ftdi;
    } cases[] = {
        {"write", false}, {"write-late", false}, {"write-short", false},
        {"write", true},  {"write-short", true},
    };
    for (const auto& c : cases) {
        TestHid.Reset();
        TestFtdi.Reset();
        if (c.Ftdi)
            TestFtdi.SetDevices({FT230X});
        else
            TestHid.SetDevices({HID_KIND1});
        // The adapter is opened before the failure is set, so it is the send that meets it and not
        // the set-up.
        ASSERT_EQ(Init(), 0) << trace;
        (c.Ftdi ? static_cast<FakeRecord&>(TestFtdi) : TestHid).Fail(c.Failing);
        EXPECT_NE(Send(Frame("Q1\r")), 0) << c.Failing << (c.Ftdi ? " ftdi" : " hid");
        EXPECT_EQ(trace.find(" OK "), std::string::npos) << trace;
        USB_COM_Close(0);
    }
    // Nothing to send on.
    TestHid.Reset();
    TestFtdi.Reset();
    // With neither adapter listed Init gives 98, and a send after it must fail too.
    EXPECT_EQ(Init(), 98);
    EXPECT_NE(Send(Frame("Q1\r")), 0);
}
