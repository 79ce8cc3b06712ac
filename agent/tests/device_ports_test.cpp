#include "agent/link/device_ports.h"

#include "agent/link/device_frames.h"
#include "agent/tests/fake_link_host.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "platform/pseudo_terminal.h"
#include "platform/serial_port.h"
#include "platform/shared_library.h"
#include "tools/upssim/sim_process.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Waits for a condition that another thread or process brings about; false when it never
// comes (the limit only keeps a broken run from hanging).
bool WaitFor(const std::function<bool()>& done, int limitMs = 10000) {
    // Asks every 5 ms, 2000 times for the default limit, and once more after the last sleep, so a
    // condition met during that sleep still counts.
    for (int i = 0; i < limitMs / 5; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

std::vector<WORD> Decoded;
void DecodeMorva(WORD index, const BYTE*) {
    Decoded.push_back(index);
}

// The fake library's test controls, reached through a handle of our own.
struct FakePortlink {
    // Opening the same library file twice in one process gives one shared copy, so these controls
    // act on the library the agent has loaded. Our handle also keeps it loaded after the agent
    // lets go, and the call log can still be read then.
    void* library = LibraryOpen(FAKE_PORTLINK_COMPLETE);
    ~FakePortlink() { LibraryClose(library); }
    // The cast is not checked: F has to be the exact function type behind that name.
    template <typename F> F* Get(const char* name) {
        return reinterpret_cast<F*>(LibrarySymbol(library, name));
    }
    // Sets what the library's next Init returns and its opened state, and empties the call log.
    void Reset(int initResult, int opened) {
        Get<void(int, int)>("FakePortlinkReset")(initResult, opened);
    }
    // Copies the log, so the text stays as it was while later calls add to the library's own.
    std::string Calls() { return Get<const char*()>("FakePortlinkCalls")(); }
    void HoldReceive(bool hold) { Get<void(int)>("FakePortlinkHoldReceive")(hold ? 1 : 0); }
    bool Receiving() { return Get<int()>("FakePortlinkReceiving")() != 0; }
    void Queue(const std::vector<BYTE>& bytes) {
        Get<void(const BYTE*, int)>("FakePortlinkQueue")(bytes.data(),
                                                         static_cast<int>(bytes.size()));
    }
};

struct DevicePortsTest : ::testing::Test {
    FakeLinkHost host;
    fs::path dir;

    void SetUp() override {
        ResetFrameAssemblerForTest();
        Debug = DEBUG_STATE{};
        // The trace goes to the console, as Open picks it up from standard output and tests
        // compare it word for word.
        Debug.Console = true;
        Debug.Level = 3;
        INI.Serial = INI_SERIAL{};
        INI.Serial.Baudrate = 9600;
        INI.Serial.Bits = 8;
        INI.Serial.CheckRate = 1;
        DeviceLink.SerialDeviceCount = 2;
        DeviceLink.UsbLibraryFile.clear();
        host.Records[0] = {true, 1, 21, 0, 0, 0, "Kavor", "KAVOR-10"};
        host.Records[1] = {true, 2, 14, 0, 0, 0, "Morva", "MORVA-10"};
        host.Records[2] = {true, 3, 21, 3, 0, 0, "Remote", "KAVOR-10"}; // not on this port
        SetDeviceLinkHost(&host);
        Decoded.clear();
        BinaryDecoders = {DecodeMorva, nullptr};
        // Process id and test name keep runs that go on at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() /
              ("kestrel-ports-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Closing comes first, while the host and the decoders are still in place for an answer on
        // its way. Some tests have closed the port already, so CloseCommPort must bear a second
        // call.
        CloseCommPort();
        SetDeviceLinkHost(nullptr);
        BinaryDecoders = {};
        Debug = DEBUG_STATE{};
        fs::remove_all(dir);
    }

    void UseDevice(const std::string& device) {
        std::snprintf(INI.Serial.Device, sizeof INI.Serial.Device, "%s", device.c_str());
    }
    // The USB road through the complete fake library, opened.
    void OpenFakeUsb(FakePortlink& fake) {
        // The result of Init is set before Open, which uses it. The ASSERT below leaves just this
        // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
        fake.Reset(0, 1);
        DeviceLink.UsbLibraryFile = FAKE_PORTLINK_COMPLETE;
        UseDevice("USB");
        std::string trace;
        ASSERT_EQ(Open(trace), 0) << trace;
    }
    // What OpenCommPort returns and traces.
    int Open(std::string& trace) {
        testing::internal::CaptureStdout();
        int result = OpenCommPort();
        trace = testing::internal::GetCapturedStdout();
        return result;
    }
    // Sends the rotation request of that code to record index, as the polling engine does.
    void Request(int index, WORD code) {
        LINK_RECORD r = host.Records[index];
        BYTE frame[REQUEST_FRAME_MAX];
        int length = BuildRequestFrame(r.DeviceType, r.FrameVariant, r.Address, code,
                                       FrameAssembler.ChecksumMode[index], frame);
        // The state has to be complete before the frame goes out: the answer can arrive on the
        // reader's thread before SendFrame returns, and the assembler needs the polled index,
        // family and kind to take it.
        host.Polled = index;
        FrameAssembler.SentFamily = r.DeviceType;
        FrameAssembler.SentKind = RequestKind(code);
        FrameAssembler.Awaiting = true;
        ASSERT_EQ(SendFrame(r.DeviceType, frame, length), 0);
    }
    bool Answered() {
        return WaitFor([] { return !FrameAssembler.Awaiting; });
    }
    std::string AnswerStart(int count) const {
        // Built with a count and not as a C string, because an answer may hold zero bytes. The
        // count must not exceed what was received.
        return std::string(reinterpret_cast<const char*>(FrameAssembler.AnswerBuffer),
                           static_cast<size_t>(count));
    }
};

} // namespace

TEST_F(DevicePortsTest, PortsThatDoNotOpen) {
    std::string trace;
    // Without a serial device the open stops before the port name is used; the trace has no "Local
    // port" line.
    DeviceLink.SerialDeviceCount = 0;
    UseDevice("COM1");
    EXPECT_EQ(Open(trace), 1);
    EXPECT_EQ(trace, "\nDevice(s) is not have serial connection !\n");

    DeviceLink.SerialDeviceCount = 1;
    UseDevice("usb"); // not the word USB: a port name that does not exist
    EXPECT_EQ(Open(trace), 1);
    EXPECT_EQ(trace, "Local port: usb\n\n Cannot open port usb !\n");
    EXPECT_EQ(DeviceLink.UsbMode, 0);
    EXPECT_EQ(DeviceLink.Port, -1);
}

TEST_F(DevicePortsTest, SerialPortSetUpWithDefaultsAndDeviceList) {
    PSEUDO_TERMINAL pty;
    ASSERT_TRUE(OpenPseudoTerminal(pty));
    UseDevice(pty.SlavePath);
    // Baud rate 0, parity 2 and check rate 7 cannot be used. The open puts 9600, 0 and 0 back into
    // INI.Serial itself, so later readers see the values in force.
    INI.Serial.Baudrate = 0;
    INI.Serial.Parity = 2;
    INI.Serial.CheckRate = 7;
    std::string trace;
    ASSERT_EQ(Open(trace), 0) << trace;
    EXPECT_EQ(INI.Serial.Baudrate, 9600);
    EXPECT_EQ(INI.Serial.Bits, 8);
    EXPECT_EQ(INI.Serial.Stop, 0);
    EXPECT_EQ(INI.Serial.Parity, 0);
    EXPECT_EQ(INI.Serial.CheckRate, 0);
    EXPECT_NE(trace.find("Serial  - Open and set port parameters [0 - 9600/8/0/0]. \n\n"
                         " Devices using this port: \n"
                         "  000  Type:KAVOR-10      Addr:01  Name:Kavor                 \n"
                         "  001  Type:MORVA-10      Addr:02  Name:Morva                 \n"),
              std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("Remote"), std::string::npos);
    EXPECT_EQ(host.CommText[0], "Connecting ...");
    // Record 2 belongs to another port, so it is neither listed in the trace nor marked as
    // connecting.
    EXPECT_EQ(host.CommText[2], "");
    EXPECT_EQ(host.Resets, 1);
    CloseCommPort();
    EXPECT_EQ(DeviceLink.Port, -1);
    ClosePseudoTerminal(pty);
}

TEST_F(DevicePortsTest, RefusedSettingsCloseThePort) {
    PSEUDO_TERMINAL pty;
    ASSERT_TRUE(OpenPseudoTerminal(pty));
    UseDevice(pty.SlavePath);
    INI.Serial.Baudrate = 14400; // no such termios speed
    std::string trace;
    EXPECT_EQ(Open(trace), 1);
    EXPECT_NE(trace.find("Cannot set port parameters [14400/8/0/0]"), std::string::npos);
    // The terminal itself opens, so it is the refused settings that must close it again and leave
    // no handle behind.
    EXPECT_EQ(DeviceLink.Port, -1);
    ClosePseudoTerminal(pty);
}

TEST_F(DevicePortsTest, LongFrameGoesOutWholeByteByByte) {
    PSEUDO_TERMINAL pty;
    ASSERT_TRUE(OpenPseudoTerminal(pty));
    UseDevice(pty.SlavePath);
    std::string trace;
    ASSERT_EQ(Open(trace), 0);
    std::vector<BYTE> frame(300);
    // The values run from 0 to 255 and on to 43, so CR, LF and the flow control characters are
    // among them. A terminal that is not in raw mode would change or swallow some of these.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<BYTE>(i);
    EXPECT_EQ(SendFrame(14, frame.data(), 300), 0);
    std::vector<BYTE> received;
    // The bytes may come in pieces, so they are gathered until 300 are there. The result of the
    // wait is not needed: a short or altered frame fails the comparison below.
    WaitFor([&] {
        BYTE buffer[512];
        int n = SerialRead(pty.Master, buffer, sizeof buffer);
        if (n > 0) received.insert(received.end(), buffer, buffer + n);
        return received.size() >= frame.size();
    });
    EXPECT_EQ(received, frame);
    ClosePseudoTerminal(pty);
}

TEST_F(DevicePortsTest, ReaderThreadAssemblesAnswersOfTwoFamilies) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(UPSSIM_PROGRAM, dir.string(), {"21:1", "14:2"}));
    UseDevice(sim.SlavePath());
    std::string trace;
    ASSERT_EQ(Open(trace), 0) << trace;

    Request(0, 801);
    ASSERT_TRUE(Answered());
    EXPECT_FALSE(FrameAssembler.BadChecksum);
    // 22h is 21h + address 1. The hex escape ends before G, which is no hex digit.
    EXPECT_EQ(AnswerStart(5), "\x02\x22\x20GI");
    EXPECT_EQ(host.DataValid[0], 1);

    Request(1, 0);
    ASSERT_TRUE(Answered());
    EXPECT_FALSE(FrameAssembler.BadChecksum);
    EXPECT_EQ(FrameAssembler.AssembledLength, 103);
    EXPECT_EQ(AnswerStart(2), "\xC2\x67");
    // The decoder is handed the record index 1, not the address 2, and the Kavor answer before it
    // did not reach this decoder.
    EXPECT_EQ(Decoded, std::vector<WORD>{1});

    // The simulator saw just these two requests, so opening the port sends nothing by itself.
    EXPECT_EQ(sim.Frames(),
              (std::vector<std::string>{"02 20 22 47 49 30 30 30 31 33 32 03", "C2"}));
}

TEST_F(DevicePortsTest, FaultsOfTheLineReachTheAssembler) {
    // Dribble and noise must still end in a good answer. The other two faults each raise their own
    // flag and leave the other one down.
    struct {
        const char* Fault;
        bool Bad, Nak;
    } cases[] = {
        {"dribble", false, false},
        {"noise", false, false},
        {"badcheck", true, false},
        {"nak", false, true},
    };
    SimProcess sim;
    ASSERT_TRUE(sim.Start(UPSSIM_PROGRAM, dir.string(), {"21:1:crc"}));
    UseDevice(sim.SlavePath());
    std::string trace;
    ASSERT_EQ(Open(trace), 0) << trace;
    // Matches the crc setting of the simulated device. Request 803 is not GI, so its answer is
    // checked in this mode.
    FrameAssembler.ChecksumMode[0] = 1;
    for (const auto& c : cases) {
        ASSERT_EQ(sim.Control(std::string("inject 1 ") + c.Fault), "ok");
        // The capture starts before the request because the trace may come from the reader thread
        // too, and ends before the ASSERT so that a failure does not leave standard output
        // captured.
        testing::internal::CaptureStdout();
        Request(0, 803);
        bool answered = Answered();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(answered) << c.Fault;
        EXPECT_EQ(FrameAssembler.BadChecksum.load(), c.Bad) << c.Fault;
        EXPECT_EQ(FrameAssembler.NakSeen.load(), c.Nak) << c.Fault;
        if (!c.Nak) {
            EXPECT_EQ(AnswerStart(5), "\x02\x22\x20RS") << c.Fault;
        }
        FrameAssembler.BadChecksum = false; // as the parser does
        FrameAssembler.NakSeen = false;
        FrameAssembler.AnswerHeld = false;
    }
}

TEST_F(DevicePortsTest, UsbLibraryLoader) {
    struct {
        const char* File;
        WORD Code;
    } cases[] = {
        {FAKE_PORTLINK_COMPLETE, 0},
        {FAKE_PORTLINK_INCOMPLETE, USB_LIBRARY_BAD},
        {"/nonexistent/libportlink.so", USB_LIBRARY_NOT_LOADED},
    };
    for (const auto& c : cases) {
        DeviceLink.UsbLibraryFile = c.File;
        testing::internal::CaptureStdout();
        EXPECT_EQ(LoadUsbLibrary(), c.Code) << c.File;
        std::string trace = testing::internal::GetCapturedStdout();
        // A library that lacks entry points must leave nothing behind: neither a handle nor a
        // bound function, just as if the file were absent.
        EXPECT_EQ(DeviceLink.UsbLibrary != nullptr, c.Code == 0) << c.File;
        EXPECT_EQ(DeviceLink.Usb.Opened != nullptr, c.Code == 0) << c.File;
        // rfind with position 0 tests how the trace begins. The loader's own message belongs to a
        // file that cannot be loaded, not to an incomplete library.
        EXPECT_EQ(trace.rfind("Cannot load USB dll [Error: ", 0) == 0,
                  c.Code == USB_LIBRARY_NOT_LOADED)
            << trace;
        // Also called after a failed load, so it has to cope with nothing being loaded.
        FreeUsbLibrary();
    }
}

TEST_F(DevicePortsTest, UsbRouteOpensThroughTheLibrary) {
    // A failing Init does not fail the open: the result is 0 and UsbMode stays 1 with UsbOpened 0.
    // It is the unusable library that gives result 1 and mode 0. Code 6 has no text of its own, so
    // the number stands alone.
    struct {
        const char* File;
        int InitResult;
        int Result;
        BYTE UsbMode, UsbOpened;
        const char* Trace; // after "Local port: USB\n"
    } cases[] = {
        {FAKE_PORTLINK_COMPLETE, 0, 0, 1, 1, ""},
        {FAKE_PORTLINK_COMPLETE, 98, 0, 1, 0,
         "\n Cannot open USB communication [Error: 98 - USB adapter is not connected] ! \n "},
        {FAKE_PORTLINK_COMPLETE, 91, 0, 1, 0,
         "\n Cannot open USB communication [Error: 91 - USB port not found or cannot to open] ! "
         "\n "},
        {FAKE_PORTLINK_COMPLETE, 6, 0, 1, 0, "\n Cannot open USB communication [Error: 6] ! \n "},
        {FAKE_PORTLINK_INCOMPLETE, 0, 1, 0, 0,
         "\n Cannot open USB communication [Error: 82 - Portlink.DLL is bad] ! \n "},
    };
    FakePortlink fake;
    UseDevice("USB");
    for (const auto& c : cases) {
        fake.Reset(c.InitResult, 1);
        DeviceLink.UsbLibraryFile = c.File;
        // Starts at 0 so that the 1 which the USB route puts there can be seen.
        INI.Serial.CheckRate = 0;
        host.Resets = 0;
        std::string trace;
        EXPECT_EQ(Open(trace), c.Result) << c.InitResult;
        EXPECT_EQ(trace, std::string("Local port: USB\n") + c.Trace);
        EXPECT_EQ(DeviceLink.UsbMode, c.UsbMode);
        EXPECT_EQ(DeviceLink.UsbOpened, c.UsbOpened);
        EXPECT_EQ(INI.Serial.CheckRate, 1);
        EXPECT_EQ(host.Resets, 1);
        if (c.UsbMode) {
            EXPECT_EQ(fake.Calls(), "Init 1 0 " + DataFolder() + "debug.log;");
        }
        CloseCommPort();
        if (c.UsbMode) {
            // Close is expected for each case in USB mode, also where Init had reported an error.
            EXPECT_NE(fake.Calls().find("Close 0;"), std::string::npos);
        }
        EXPECT_EQ(DeviceLink.UsbLibrary, nullptr);
        EXPECT_EQ(DeviceLink.UsbMode, 0);
    }
}

TEST_F(DevicePortsTest, AbsentLibraryFailsTheUsbRoute) {
    // The test's folder is new and empty, so the file cannot exist. A file that is missing gives
    // error 81, an incomplete one 82.
    DeviceLink.UsbLibraryFile = (dir / "libportlink.so").string();
    UseDevice("USB");
    std::string trace;
    EXPECT_EQ(Open(trace), 1);
    EXPECT_NE(trace.find("\n Cannot open USB communication [Error: 81 - Portlink.DLL not found or "
                         "cannot to load] ! \n "),
              std::string::npos)
        << trace;
}

TEST_F(DevicePortsTest, UsbSendAndReceive) {
    FakePortlink fake;
    ASSERT_NO_FATAL_FAILURE(OpenFakeUsb(fake));

    const BYTE poll[] = {0xC1};
    EXPECT_EQ(SendFrame(14, poll, 1), 0);
    // The frame goes out first and the request for the answer follows; the log would show the two
    // the other way round.
    EXPECT_NE(fake.Calls().find("Send C1;Request 1;"), std::string::npos) << fake.Calls();
    EXPECT_EQ(DeviceLink.UsbRequestPending, 1);

    // One byte over the limit. Such a frame is refused as a whole, not cut, and the Reset before
    // it empties the log so that any call would show.
    std::vector<BYTE> tooLong(USB_FRAME_MAX + 1, 0x41);
    fake.Reset(0, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SendFrame(21, tooLong.data(), static_cast<int>(tooLong.size())), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fake.Calls(), ""); // nothing sent

    std::vector<BYTE> packet(300);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<BYTE>(i);
    fake.Queue(packet);
    BYTE buffer[220];
    testing::internal::CaptureStdout();
    EXPECT_EQ(UsbReceive(buffer, sizeof buffer), 220);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("cut to 220"), std::string::npos);
    EXPECT_EQ(std::memcmp(buffer, packet.data(), sizeof buffer), 0);
    // The 80 bytes that did not fit are gone: the next call finds nothing waiting and does not
    // hand out the rest of the packet.
    EXPECT_EQ(UsbReceive(buffer, sizeof buffer), 0);

    CloseCommPort();
    // Unbound entry points are never called.
    EXPECT_EQ(UsbIsOpened(), -1);
    EXPECT_EQ(UsbSetRequest(1), -1);
    EXPECT_EQ(UsbReceive(buffer, sizeof buffer), -1);
    EXPECT_EQ(DeviceLink.UsbOpened, 0);
}

TEST_F(DevicePortsTest, UsbLibraryStaysBoundWhileACallIsInside) {
    FakePortlink fake;
    ASSERT_NO_FATAL_FAILURE(OpenFakeUsb(fake));
    // A command's wait collects bytes on its own thread while the agent stops.
    fake.HoldReceive(true);
    std::thread receiver([] {
        BYTE buffer[220];
        UsbReceive(buffer, sizeof buffer);
    });
    // The close may start only when the other thread is inside the library. Started earlier, it
    // could finish first, and the test would show nothing.
    ASSERT_TRUE(WaitFor([&] { return fake.Receiving(); }));
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        CloseCommPort();
        closed = true;
    });
    // An unguarded close is through in microseconds; give it a second to show.
    bool closedUnderTheCall = WaitFor([&] { return closed.load(); }, 1000);
    // Read after the wait and before the release. If the close is through while the call is still
    // inside, the library was closed under it; a close that ends after the call has left is fine.
    bool stillInside = fake.Receiving();
    // The hold must end before the joins: the receiver cannot return until then, and the closer
    // waits for it.
    fake.HoldReceive(false);
    receiver.join();
    closer.join();
    EXPECT_FALSE(closedUnderTheCall && stillInside);
    EXPECT_EQ(DeviceLink.UsbLibrary, nullptr);
    EXPECT_EQ(DeviceLink.UsbMode, 0);
    EXPECT_NE(fake.Calls().find("Close 0;"), std::string::npos) << fake.Calls();
}
