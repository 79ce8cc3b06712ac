#include "agent/link/polling.h"

#include "agent/agent_threads.h"
#include "agent/link/device_frames.h"
#include "agent/link/device_link_block_host.h"
#include "agent/link/device_ports.h"
#include "agent/tests/fake_link_host.h"
#include "common/block/frame_checksum.h"
#include "common/block/shared_memory.h"
#include "common/config/device_type.h"
#include "common/debug_print.h"
#include "common/language_texts.h"
#include "platform/posix_shm.h"
#include "platform/pseudo_terminal.h"
#include "platform/serial_port.h"
#include "platform/shared_library.h"
#include "tools/upssim/sim_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr DWORD START_TIME = 1'700'000'000;

DWORD FakeNow = START_TIME;
DWORD FakeClock() {
    return FakeNow;
}

// Waits for what another thread or process brings about; the limit only keeps a broken run
// from hanging.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The parser's part that the engine relies on: GI, GN and QMD answers skip their request for
// a while.
int SkippingParser(DWORD) {
    BYTE kind = FrameAssembler.SentKind;
    if (kind == 1 || kind == 2 || kind == 11) RaiseSkipCounter();
    return PARSE_GOOD;
}

void ResetEngineForTest() {
    auto& e = PollEngine;
    e.Outstanding = false;
    e.LastSendTime = e.AnswerTimeout = e.PortLockTime = 0;
    std::memset(e.RequestTimes, 0, sizeof e.RequestTimes);
    std::memset(e.SkipCounters, 0, sizeof e.SkipCounters);
}

std::string Hex(const BYTE* bytes, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

// The frame log line of a rotation request.
std::string RequestLine(BYTE type, BYTE address, WORD code) {
    BYTE frame[REQUEST_FRAME_MAX];
    return Hex(frame, BuildRequestFrame(type, 0, address, code, 0, frame));
}

// A KAVOR answer from that address: STX, A+21h, 20h, body, check characters (byte sum), ETX.
std::vector<BYTE> KavorAnswer(BYTE address, const std::string& body, bool badCheck) {
    std::vector<BYTE> f = {STX, static_cast<BYTE>(address + 0x21), 0x20};
    for (char ch : body) f.push_back(static_cast<BYTE>(ch));
    f.resize(f.size() + 4);
    AppendChecksum(21, f.data(), static_cast<int>(f.size()) - 4, 0);
    if (badCheck) f.back() ^= 0x01;
    f.push_back(ETX);
    return f;
}

// A block of its own, the engine on the fake clock, and the devices on a simulated line.
struct PollingTest : ::testing::Test {
    fs::path dir;
    std::unique_ptr<TSharedMemory> block;
    SimProcess sim;
    POLL_CLOCK savedClock = PollClock;
    std::set<int> silent; // devices whose requests get no answer
    unsigned sent = 0;    // frames the engine has sent

    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string instance = "polling-" + std::to_string(getpid()) + "-" + name;
        setenv("KESTREL_INSTANCE", instance.c_str(), 1);
        ShmRemove(SharedMemoryName());
        block = std::make_unique<TSharedMemory>(SM_MODE_CREATE);
        ASSERT_EQ(block->IsOk(), 1);
        dir = fs::temp_directory_path() / ("kestrel-" + instance);
        fs::create_directories(dir);
        Debug = DEBUG_STATE{};
        INI.Serial = INI_SERIAL{};
        INI.Serial.Baudrate = 9600;
        INI.Serial.Bits = 8;
        INI.Serial.CheckRate = 1;
        INI.Network.SNMP = 0;
        NetworkLinkFailed = false;
        DeviceLink.UsbLibraryFile.clear();
        ResetFrameAssemblerForTest();
        ResetEngineForTest();
        PollDecoders = {SkippingParser, nullptr};
        FakeNow = START_TIME;
        PollClock = FakeClock;
        std::snprintf(StatusTexts[0], STATUS_TEXT_SIZE, "Normal state");
        std::snprintf(StatusTexts[11], STATUS_TEXT_SIZE, "Communication lost");
    }
    void TearDown() override {
        StopDeviceLink();
        sim.Stop();
        PollDecoders = {};
        PollClock = savedClock;
        Debug = DEBUG_STATE{};
        block.reset();
        ShmRemove(SharedMemoryName());
        fs::remove_all(dir);
    }

    SM_DEV& Dev(int i) { return *SMDevices[i]; }
    SM_RQ& Slot() { return SMHeader->RQ; }
    void AddDevice(int i, BYTE type, BYTE address, const char* name) {
        SM_DEV& d = Dev(i);
        std::snprintf(d.Name, sizeof d.Name, "%s", name);
        std::snprintf(d.PRTK, sizeof d.PRTK, "TEST-%u", type);
        d.DeviceType = type;
        d.Address = address;
        d.Connection = 0;
    }
    void UseDevice(const std::string& device) {
        std::snprintf(INI.Serial.Device, sizeof INI.Serial.Device, "%s", device.c_str());
    }
    // The simulator with those devices on the line, and the port opened on it.
    void StartLine(const std::vector<std::string>& devices) {
        ASSERT_TRUE(sim.Start(UPSSIM_PROGRAM, dir.string(), devices));
        UseDevice(sim.SlavePath());
        ASSERT_TRUE(StartDeviceLink());
    }
    unsigned SimFrames() const { return static_cast<unsigned>(std::stoul(sim.Control("frames"))); }

    // One engine step at the fake time, which then moves on a second unless told to stay. A
    // request sent in the step is waited for until its answer is in or, for a silent device,
    // until the simulator has taken it; an answer that has not come by then is late.
    void Step(bool nextSecond = true) {
        bool wasOutstanding = PollEngine.Outstanding;
        PollStep();
        if (PollEngine.Outstanding && !wasOutstanding && !sim.SlavePath().empty()) {
            ++sent;
            bool quiet = silent.count(SMHeader->Dev_RRQ_i) > 0;
            WaitFor([&] { return !FrameAssembler.Awaiting || (quiet && SimFrames() >= sent); });
        }
        if (nextSecond) ++FakeNow;
    }
    // Steps until done holds; false when it does not within the limit.
    bool StepUntil(const std::function<bool()>& done, int limit = 400) {
        for (int i = 0; i < limit && !done(); ++i) Step();
        return done();
    }
};

} // namespace

TEST_F(PollingTest, TwoFamiliesOnOneLineRunTheirRotations) {
    AddDevice(0, 21, 1, "Kavor");
    AddDevice(1, 17, 2, "Kelta");
    StartLine({"21:1", "17:2"});
    // GI and GN (KAVOR) and QMD (KELTA) come back once their position has been passed ten
    // times; the devices take turns.
    std::vector<WORD> kavor = {801, 802}, kelta = {701};
    for (int pass = 0; pass < 10; ++pass) {
        kavor.insert(kavor.end(), {803, 804, 805});
        kelta.insert(kelta.end(), {702, 703, 704});
    }
    kavor.insert(kavor.end(), {801, 802});
    kelta.insert(kelta.end(), {701, 702, 703});
    std::vector<std::string> expected;
    for (size_t i = 0; i < kavor.size(); ++i) {
        expected.push_back(RequestLine(21, 1, kavor[i]));
        expected.push_back(RequestLine(17, 2, kelta[i]));
    }
    ASSERT_TRUE(StepUntil([&] { return SimFrames() >= expected.size(); }));
    std::vector<std::string> frames = sim.Frames();
    frames.resize(expected.size());
    EXPECT_EQ(frames, expected);
    for (int i : {0, 1}) {
        EXPECT_EQ(Dev(i).ErrorCount, 0) << i;
        EXPECT_EQ(Dev(i).CommStatus, COMM_OK) << i;
        EXPECT_STREQ(Dev(i).CommText, "OK") << i;
        EXPECT_STREQ(Dev(i).StatusText, "OK") << i;
        EXPECT_STREQ(Dev(i).StateText, "Normal state") << i;
    }
}

// While the decoders wait to see a change again, the device is asked again within the same
// second, with the next requests of its rotation; once nothing waits, it waits for its
// CheckRate again.
bool ConfirmationWaits = false;
bool ConfirmationDueForTest(int, DWORD) {
    return ConfirmationWaits;
}

TEST_F(PollingTest, ADeviceWithAChangeSeenOnceIsAskedAgainAtOnce) {
    AddDevice(0, DEVTYPE_KELTA, 0, "Kelta");
    StartLine({"17:0"});
    PollDecoders.ConfirmationDue = ConfirmationDueForTest;
    for (int step = 0; step < 3; ++step) Step(false);
    std::vector<std::string> expected = {RequestLine(DEVTYPE_KELTA, 0, 701)};
    ASSERT_EQ(sim.Frames(), expected) << "asked again within its CheckRate";

    ConfirmationWaits = true;
    for (int step = 0; step < 6; ++step) Step(false);
    ConfirmationWaits = false;
    for (int step = 0; step < 3; ++step) Step(false);
    for (WORD code : {702, 703, 704}) expected.push_back(RequestLine(DEVTYPE_KELTA, 0, code));
    EXPECT_EQ(sim.Frames(), expected);
}

TEST_F(PollingTest, SilentDeviceLosesItsLinkWhileTheOtherKeepsIt) {
    AddDevice(0, 21, 1, "Kavor");
    AddDevice(1, 17, 2, "Kelta");
    StartLine({"21:1", "17:2"});
    EXPECT_EQ(Dev(0).ErrorLimit, ERROR_LIMIT_SERIAL);
    ASSERT_EQ(sim.Control("inject 1 silence"), "ok");
    silent = {0};
    // Five time-outs leave the link state as it was; the sixth loses the link.
    ASSERT_TRUE(StepUntil([&] { return Dev(0).ErrorCount == 5; }));
    EXPECT_EQ(Dev(0).CommStatus, COMM_OK);
    EXPECT_STREQ(Dev(0).CommText, "Connecting ...");
    ASSERT_TRUE(StepUntil([&] { return Dev(0).ErrorCount == 6; }));
    EXPECT_EQ(Dev(0).CommStatus, COMM_TIMEOUT);
    EXPECT_EQ(Dev(0).Status, COMM_TIMEOUT);
    EXPECT_STREQ(Dev(0).CommText, "! TIMEOUT !");
    EXPECT_STREQ(Dev(0).StatusText, "! TIMEOUT !");
    EXPECT_STREQ(Dev(0).CurrentStateText, "Communication lost");
    EXPECT_STREQ(Dev(0).StateText, "Communication lost");
    EXPECT_EQ(SMHeader->Dev_RRQ_i, 1); // on to the next device

    EXPECT_EQ(Dev(1).ErrorCount, 0);
    EXPECT_EQ(Dev(1).CommStatus, COMM_OK);
    EXPECT_STREQ(Dev(1).CommText, "OK");
    unsigned before = SimFrames();
    ASSERT_TRUE(StepUntil([&] { return SimFrames() >= before + 4; }));
    EXPECT_EQ(Dev(1).CommStatus, COMM_OK);

    // The next good answer brings the link back.
    ASSERT_EQ(sim.Control("inject 1 none"), "ok");
    silent.clear();
    ASSERT_TRUE(StepUntil([&] { return Dev(0).CommStatus == COMM_OK; }));
    EXPECT_EQ(Dev(0).ErrorCount, 0);
    EXPECT_STREQ(Dev(0).StateText, "Normal state");
}

TEST_F(PollingTest, NakAndBadCheckValueRepeatTheDeviceUntilTheLimit) {
    struct {
        const char* Fault;
        BYTE Status;
        const char* Text;
    } cases[] = {
        {"nak", COMM_NAK, "! NAK !"},
        {"badcheck", COMM_BAD_CRC, "! BAD CRC !"},
    };
    AddDevice(0, 21, 1, "Kavor");
    AddDevice(1, 17, 2, "Kelta");
    StartLine({"21:1", "17:2"});
    for (const auto& c : cases) {
        ASSERT_EQ(sim.Control(std::string("inject 1 ") + c.Fault), "ok");
        ASSERT_TRUE(StepUntil([&] { return Dev(0).ErrorCount == 1; })) << c.Fault;
        EXPECT_EQ(Dev(0).CommStatus, c.Status) << c.Fault;
        EXPECT_STREQ(Dev(0).CommText, c.Text) << c.Fault;
        EXPECT_STREQ(Dev(0).StatusText, c.Text) << c.Fault;
        EXPECT_EQ(SMHeader->Dev_RRQ_i, 0) << c.Fault; // the same device again
        ASSERT_TRUE(StepUntil([&] { return Dev(0).ErrorCount == 6; })) << c.Fault;
        EXPECT_EQ(Dev(0).CommStatus, COMM_REPEATED_ERRORS) << c.Fault;
        EXPECT_EQ(Dev(0).Status, COMM_REPEATED_ERRORS) << c.Fault;
        EXPECT_STREQ(Dev(0).StateText, "Communication lost") << c.Fault;
        EXPECT_EQ(SMHeader->Dev_RRQ_i, 1) << c.Fault; // now the next device
        ASSERT_EQ(sim.Control("inject 1 none"), "ok");
        ASSERT_TRUE(StepUntil([&] { return Dev(0).CommStatus == COMM_OK; })) << c.Fault;
    }
    EXPECT_EQ(Dev(1).ErrorCount, 0);
}

TEST_F(PollingTest, DeviceOfUnknownTypeIsPassedWithoutCostToTheNext) {
    AddDevice(0, DEVTYPE_NONE, 1, "Unknown");
    AddDevice(1, 17, 2, "Kelta");
    StartLine({"17:2"});
    silent = {0};
    ASSERT_TRUE(StepUntil([&] { return Dev(0).ErrorCount == 6; }));
    EXPECT_EQ(Dev(0).CommStatus, COMM_TIMEOUT);
    EXPECT_EQ(Dev(1).ErrorCount, 0);
    EXPECT_EQ(Dev(1).CommStatus, COMM_OK);
    std::vector<std::string> frames = sim.Frames();
    ASSERT_GE(frames.size(), 5u); // one poll after each time-out
    for (const std::string& frame : frames) EXPECT_EQ(frame.substr(0, 2), "51"); // all "Q..."
}

TEST_F(PollingTest, RawRequestOfASecondProcessIsAnswered) {
    AddDevice(0, 21, 1, "Kavor");
    AddDevice(1, 17, 2, "Kelta");
    BYTE request[REQUEST_FRAME_MAX];
    int length = BuildRequestFrame(21, 0, 1, 803, 0, request);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    if (child == 0) {
        // The client side of the request slot, in a process of its own that finds the block
        // by its name.
        close(go[1]);
        char start = 0;
        if (read(go[0], &start, 1) != 1) _exit(10);
        TSharedMemory client(SM_MODE_OPEN);
        if (!client.IsOk()) _exit(11);
        SM_HEADER& header = *client.GetHeader();
        SM_RQ& rq = header.RQ;
        if (!WaitFor([&] { return ClaimPortLock(header, PORTLOCK_CLIENT); })) _exit(12);
        rq.RQDevice = 0;
        rq.RQType = 21;
        rq.RQCode = RQCODE_RAW_FRAME;
        rq.Reserved24 = 0;
        std::memcpy(rq.RQData, request, static_cast<size_t>(length));
        rq.RQLength = static_cast<WORD>(length);
        WriteFlag(rq.RQStatus, RQSTATUS_NEW);
        if (!WaitFor([&] { return ReadFlag(rq.RQStatus) <= RQSTATUS_WAIT_LIMIT; })) _exit(13);
        if (ReadFlag(rq.RQStatus) != RQSTATUS_ANSWERED) _exit(14);
        if (rq.RSLength < 12 || std::memcmp(rq.RSData, "\x02\x22\x20RS", 5) != 0) _exit(15);
        if (rq.RSData[rq.RSLength - 1] != ETX) _exit(16);
        ReleasePortLock(header);
        _exit(0);
    }
    close(go[0]);
    StartLine({"21:1", "17:2"});
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    // Real pauses between the steps give the client its time.
    int status = -1;
    for (int i = 0; i < 2000 && waitpid(child, &status, WNOHANG) != child; ++i) {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> frames = sim.Frames();
    EXPECT_NE(std::find(frames.begin(), frames.end(), Hex(request, length)), frames.end());
    // Regular polling goes on once the client has let go.
    unsigned before = SimFrames();
    ASSERT_TRUE(StepUntil([&] { return SimFrames() >= before + 2; }));
    EXPECT_EQ(ReadFlag(Slot().PortLock), PORTLOCK_FREE);
    EXPECT_EQ(PollEngine.PortLockTime, 0u);
}

// A raw request holds the line only until its answer is in: the answer is taken in the second
// it was sent in (a few tries, as one may straddle the turn of a second).
TEST_F(PollingTest, ARawAnswerIsTakenAsSoonAsItIsIn) {
    PollClock = SetAgentTime;
    AddDevice(0, DEVTYPE_KELTA, 0, "Kelta");
    StartLine({"17:0"});
    BYTE request[REQUEST_FRAME_MAX];
    int length = BuildRequestFrame(DEVTYPE_KELTA, 0, 0, 702, 0, request);
    SM_RQ& rq = Slot();
    bool sameSecond = false;
    for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
        while (PollEngine.Outstanding) Step(false);
        rq.RQDevice = 0;
        rq.RQType = DEVTYPE_KELTA;
        rq.RQCode = RQCODE_RAW_FRAME;
        std::memcpy(rq.RQData, request, static_cast<size_t>(length));
        rq.RQLength = static_cast<WORD>(length);
        WriteFlag(rq.RQStatus, RQSTATUS_NEW);
        std::time_t sent = std::time(nullptr);
        Step(false);
        ASSERT_EQ(ReadFlag(rq.RQStatus), RQSTATUS_SENT);
        Step(false);
        ASSERT_EQ(ReadFlag(rq.RQStatus), RQSTATUS_ANSWERED);
        sameSecond = std::time(nullptr) == sent;
    }
    EXPECT_TRUE(sameSecond) << "the serial step was held after the raw request";
}

TEST_F(PollingTest, RawRequestLongerThanTheSlotIsRefused) {
    struct {
        WORD Length;
        bool Sent;
    } cases[] = {{RQ_DATA_SIZE + 1, false}, {RQ_DATA_SIZE, true}, {600, false}};
    AddDevice(0, 17, 2, "Kelta");
    StartLine({"17:2"});
    ASSERT_TRUE(StepUntil([&] { return Dev(0).CommStatus == COMM_OK; }));
    Debug.Console = true;
    silent = {0}; // nobody answers the raw frames
    SM_RQ& rq = Slot();
    for (const auto& c : cases) {
        // A frame the line takes as one, whatever its length: STX, letters, ETX.
        std::memset(rq.RQData, 'A', sizeof rq.RQData);
        rq.RQData[0] = STX;
        rq.RQData[std::min<int>(c.Length, RQ_DATA_SIZE) - 1] = ETX;
        rq.RQType = 21;
        rq.RQCode = RQCODE_RAW_FRAME;
        rq.RQLength = c.Length;
        rq.RSLength = 99;
        unsigned before = SimFrames();
        WriteFlag(rq.RQStatus, RQSTATUS_NEW);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(StepUntil([&] { return ReadFlag(rq.RQStatus) <= RQSTATUS_WAIT_LIMIT; }));
        std::string trace = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ReadFlag(rq.RQStatus), RQSTATUS_TIMEOUT) << c.Length;
        EXPECT_EQ(trace.find("refused") != std::string::npos, !c.Sent) << trace;
        if (c.Sent) {
            ASSERT_EQ(SimFrames(), before + 1);
            EXPECT_EQ(sim.Frames().back().size(), RQ_DATA_SIZE * 3 - 1u) << c.Length;
        } else {
            EXPECT_EQ(SimFrames(), before) << c.Length;
            EXPECT_EQ(rq.RSLength, 0) << c.Length;
        }
    }
}

TEST_F(PollingTest, PortLockHeldTooLongIsFreedByForce) {
    AddDevice(0, 17, 2, "Kelta");
    ResetPollState();
    Debug.Console = true;
    Debug.Level = 3;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ClaimPortLock(*SMHeader, PORTLOCK_CLIENT));
    for (int second = 0; second < 5; ++second) {
        Step();
        EXPECT_EQ(ReadFlag(Slot().PortLock), PORTLOCK_AGENT) << second;
    }
    EXPECT_EQ(PollEngine.Outstanding, false); // no regular poll meanwhile
    Step();
    std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFlag(Slot().PortLock), PORTLOCK_FREE);
    EXPECT_EQ(PollEngine.PortLockTime, 0u);
    EXPECT_NE(trace.find("Hard unlock of port locking [Port:1 RQStatus:0] !"), std::string::npos)
        << trace;
}

TEST_F(PollingTest, PortLockReleasedNormallyIsNotFreedLater) {
    AddDevice(0, 17, 2, "Kelta");
    ResetPollState();
    Debug.Console = true;
    Debug.Level = 3;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ClaimPortLock(*SMHeader, PORTLOCK_CLIENT));
    Step();
    ASSERT_EQ(ReadFlag(Slot().PortLock), PORTLOCK_AGENT);
    ReleasePortLock(*SMHeader);
    Step();
    // The agent's own remote-request road takes the slot as the sender; the earlier claim must
    // not cut it short.
    MarkOwnPortLock(true);
    WriteFlag(Slot().PortLock, PORTLOCK_AGENT);
    for (int second = 0; second < 8; ++second) {
        Step();
        EXPECT_EQ(ReadFlag(Slot().PortLock), PORTLOCK_AGENT) << second;
    }
    MarkOwnPortLock(false);
    std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(trace.find("Hard unlock"), std::string::npos) << trace;
}

TEST_F(PollingTest, UsbAnswersArriveThroughTheCommunicationTick) {
    void* fake = LibraryOpen(FAKE_PORTLINK_COMPLETE);
    ASSERT_NE(fake, nullptr);
    auto reset = reinterpret_cast<void (*)(int, int)>(LibrarySymbol(fake, "FakePortlinkReset"));
    auto calls = reinterpret_cast<const char* (*)()>(LibrarySymbol(fake, "FakePortlinkCalls"));
    auto queue =
        reinterpret_cast<void (*)(const BYTE*, int)>(LibrarySymbol(fake, "FakePortlinkQueue"));
    reset(0, 1);
    DeviceLink.UsbLibraryFile = FAKE_PORTLINK_COMPLETE;
    UseDevice("USB");
    AddDevice(0, 17, 2, "Kelta");
    ASSERT_TRUE(StartDeviceLink());
    EXPECT_EQ(Dev(0).ErrorLimit, ERROR_LIMIT_USB);

    Step();
    EXPECT_NE(std::string(calls()).find("Send 51 4D 44 0D"), std::string::npos) << calls();
    ASSERT_EQ(DeviceLink.UsbRequestPending, 1);
    std::string answer = "(" + std::string(46, '0') + "\r"; // a QMD answer ends at 47
    queue(reinterpret_cast<const BYTE*>(answer.data()), static_cast<int>(answer.size()));
    CommTick();
    EXPECT_FALSE(FrameAssembler.Awaiting);
    EXPECT_EQ(DeviceLink.UsbRequestPending, 0);
    Step();
    EXPECT_EQ(Dev(0).CommStatus, COMM_OK);
    EXPECT_STREQ(Dev(0).CommText, "OK");

    // Without answers the link is lost at the ninth time-out.
    ASSERT_TRUE(StepUntil([&] { return Dev(0).ErrorCount == 8; }));
    EXPECT_EQ(Dev(0).CommStatus, COMM_OK);
    ASSERT_TRUE(StepUntil([&] { return Dev(0).ErrorCount == 9; }));
    EXPECT_EQ(Dev(0).CommStatus, COMM_TIMEOUT);
    StopDeviceLink();
    LibraryClose(fake);
}

TEST_F(PollingTest, CommunicationTickStampsTheLinksThatWork) {
    struct {
        int SerialLinkError;
        BYTE Snmp;
        bool NetworkFailed;
        bool Serial, Modem, SnmpDevice, Remote;
    } cases[] = {
        {0, 1, false, true, true, true, true},
        {1, 0, true, false, false, false, false},
        {0, 0, true, true, true, false, false},
    };
    const BYTE connections[] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        AddDevice(i, 21, static_cast<BYTE>(i), "Device");
        Dev(i).Connection = connections[i];
    }
    for (const auto& c : cases) {
        for (int i = 0; i < 5; ++i) Dev(i).LastCommTime = 0;
        DeviceLink.SerialLinkError = c.SerialLinkError;
        INI.Network.SNMP = c.Snmp;
        NetworkLinkFailed = c.NetworkFailed;
        ++FakeNow;
        CommTick();
        const bool stamped[] = {c.Serial, c.Modem, c.SnmpDevice, c.Remote};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Dev(i).LastCommTime == FakeNow, stamped[i]) << i;
        EXPECT_EQ(Dev(4).LastCommTime, 0u); // not configured
    }
    DeviceLink.SerialLinkError = 0;
}

TEST_F(PollingTest, LateAnswerIsNotChargedToTheNextRequest) {
    // The test plays the device on a line of its own: it answers a request only after the
    // engine has given up on it.
    struct {
        const char* Why;
        std::string Body;
        bool BadCheck;
    } cases[] = {
        {"late NAK", "\x15 00", false},
        {"late answer with a bad check value", "RS00", true},
    };
    for (const auto& c : cases) {
        PSEUDO_TERMINAL pty;
        ASSERT_TRUE(OpenPseudoTerminal(pty));
        AddDevice(0, 21, 1, "Kavor");
        UseDevice(pty.SlavePath);
        ASSERT_TRUE(StartDeviceLink()) << c.Why;
        ResetFrameAssemblerForTest();
        auto takeRequest = [&] {
            BYTE buffer[64];
            int got = 0;
            WaitFor([&] {
                int n = SerialRead(pty.Master, buffer, sizeof buffer);
                if (n > 0) got += n;
                return got >= REQUEST_FRAME_MAX;
            });
            return got;
        };
        auto answer = [&](const std::vector<BYTE>& frame) {
            ASSERT_EQ(write(pty.Master, frame.data(), frame.size()),
                      static_cast<ssize_t>(frame.size()));
        };

        Step();
        ASSERT_TRUE(PollEngine.Outstanding) << c.Why;
        ASSERT_EQ(takeRequest(), REQUEST_FRAME_MAX) << c.Why;
        ASSERT_TRUE(StepUntil([&] { return Dev(0).ErrorCount == 1; })) << c.Why;
        ASSERT_FALSE(PollEngine.Outstanding) << c.Why;

        // The answer comes after its time-out, before the next request.
        answer(KavorAnswer(1, c.Body, c.BadCheck));
        ASSERT_TRUE(WaitFor([&] { return FrameAssembler.NakSeen || FrameAssembler.BadChecksum; }))
            << c.Why;

        // The next request gets a good answer: it counts as one.
        Step();
        ASSERT_TRUE(PollEngine.Outstanding) << c.Why;
        ASSERT_EQ(takeRequest(), REQUEST_FRAME_MAX) << c.Why;
        answer(KavorAnswer(1, "RE00", false));
        EXPECT_TRUE(WaitFor([] { return !FrameAssembler.Awaiting; })) << c.Why;
        Step();
        EXPECT_EQ(Dev(0).CommStatus, COMM_OK) << c.Why;
        EXPECT_STREQ(Dev(0).CommText, "OK") << c.Why;
        EXPECT_EQ(Dev(0).ErrorCount, 0) << c.Why;

        StopDeviceLink();
        ClosePseudoTerminal(pty);
    }
}

TEST_F(PollingTest, ABusIsPolledBackToBackEachDeviceOncePerCheckRate) {
    constexpr int DEVICES = 32;
    std::vector<std::string> line;
    std::vector<std::string> round;
    for (int i = 0; i < DEVICES; ++i) {
        AddDevice(i, DEVTYPE_MORVA, static_cast<BYTE>(i), ("UPS " + std::to_string(i)).c_str());
        line.push_back("14:" + std::to_string(i));
        round.push_back(RequestLine(DEVTYPE_MORVA, static_cast<BYTE>(i), 0));
    }
    StartLine(line);
    std::vector<std::string> expected;
    for (int second = 0; second < 2; ++second) {
        // Within one second each device is asked once, in turn, the next as soon as the answer
        // before it is in; the steps after that in the same second ask nobody again.
        for (int step = 0; step < 3 * DEVICES; ++step) {
            bool answerAwaited = PollEngine.Outstanding;
            unsigned before = sent;
            Step(false);
            EXPECT_FALSE(sent > before && answerAwaited) << "a request over an answer";
        }
        expected.insert(expected.end(), round.begin(), round.end());
        ASSERT_EQ(sim.Frames(), expected) << "second " << second;
        ++FakeNow;
    }
    for (int i = 0; i < DEVICES; ++i) EXPECT_EQ(Dev(i).CommStatus, COMM_OK) << i;
}
