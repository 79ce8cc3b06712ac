/*
 * Checks the commands sent to a UPS at three levels. Table tests compare the frame bytes built for
 * the device families without shared memory. Fixture tests then send commands through the request
 * slot of a private block, where a FakeAgent sees each frame and may answer it, and read lock and
 * status back through SMHeader. Devices on a UDP link go to a sender hook instead, and the SNMP
 * tests start from a command slot, in the end filled by another process.
 */
#include "agent/shutdown/ups_commands.h"
#include "request_slot_agent.h"

#include "agent/link/device_frames.h"
#include "common/block/shared_memory.h"
#include "common/block/ups_command_frames.h"
#include "common/config/connection_kinds.h"
#include "common/config/device_type.h"
#include "common/protocol/udp_records.h"
#include "platform/posix_shm.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

COMMAND_FRAME Text(const std::string& text) {
    return {text.begin(), text.end()};
}

struct OFF_CASE {
    const char* Name;
    BYTE Type;
    BYTE Address;
    // In seconds. KELTA frames carry minutes, so 600 gives S10 and 7200, which is 120 minutes, is
    // cut to S99.
    WORD Delay;
    // NO_RESTART leaves the restart out; 0 is a real time, which KELTA sends as R0000.
    WORD Reboot;
    BYTE CheckMode;
    std::vector<COMMAND_FRAME> Frames;
};

// A binary frame ends in the low byte of its sum: B1h + 06h + 78h + 00h = 12Fh, so 2Fh; values go
// low byte first. KAVOR digits are a nibble plus 30h: '0' '0' '3' '<' is 003Ch, 60 seconds, and
// the sum of all bytes after 02h is 20Ah, sent as '0' '2' '0' ':'. Later tests use rows 6 and 10
// by index, so new rows belong at the end.
const OFF_CASE OFF_CASES[] = {
    {"KELTA below a minute with restart", DEVTYPE_KELTA, 0, 30, 5, 0, {Text("S.2R0005\r")}},
    {"KELTA ten minutes, no restart", DEVTYPE_KELTA, 0, 600, NO_RESTART, 0, {Text("S10\r")}},
    {"KELTA delay cut to 99 minutes", DEVTYPE_KELTA, 0, 7200, NO_RESTART, 0, {Text("S99\r")}},
    {"KELTA restart above 9999 is none", DEVTYPE_KELTA, 0, 600, 10000, 0, {Text("S10\r")}},
    {"KELTA restart at once", DEVTYPE_KELTA, 0, 60, 0, 0, {Text("S01R0000\r")}},
    {"binary, no restart", DEVTYPE_MORVA, 1, 120, NO_RESTART, 0, {{0xB1, 0x06, 0x78, 0x00, 0x2F}}},
    {"binary with restart: restart time, then delay",
     DEVTYPE_MORVA_LONG,
     1,
     120,
     5,
     0,
     {{0xB1, 0x02, 0x05, 0x00, 0xB8}, {0xB1, 0x01, 0x78, 0x00, 0x2A}}},
    {"binary delay cut to F000h",
     DEVTYPE_MORVA,
     1,
     0xF800,
     NO_RESTART,
     0,
     {{0xB1, 0x06, 0x00, 0xF0, 0xA7}}},
    {"KAVOR, no restart",
     DEVTYPE_KAVOR,
     0,
     60,
     NO_RESTART,
     0,
     {{0x02, 0x20, 0x21, 'C', 'S', '0', '4', '0', '0', '3', '<', '0', '2', '0', ':', 0x03}}},
    {"KAVOR restart 65000 sent as F000h",
     DEVTYPE_KAVOR,
     0,
     60,
     65000,
     0,
     {{0x02, 0x20, 0x21, 'C', 'R', '0', '8', '0', '0', '3',
       '<',  '?',  '0',  '0', '0', '0', '2', '=', '<', 0x03}}},
    {"STS in CRC mode",
     DEVTYPE_STS,
     2,
     60,
     NO_RESTART,
     1,
     {{0x02, 0x20, 0x23, 'C', 'S', '0', '4', '0', '0', '3', '<', '>', '4', '6', '5', 0x03}}},
    {"CBX has no frames", DEVTYPE_CBX, 0, 60, NO_RESTART, 0, {}},
};

struct COMMAND_CASE {
    BYTE Type;
    BYTE Address;
    WORD Command;
    COMMAND_FRAME Frame;
};

// The third byte of a KAVOR frame is 21h plus the address. The two digits after the letters count
// the data characters: TB has 03 for 005, while TG has 00 and goes straight to its sum 013Ch. An
// empty frame means that the family has none for the command.
const COMMAND_CASE COMMAND_CASES[] = {
    {DEVTYPE_MORVA, 1, UPSCMD_BATTERY_TEST, {0xB1, 0x04, 0x00, 0x00, 0xB5}},
    {DEVTYPE_MORVA, 1, UPSCMD_CANCEL, {0xB1, 0x05, 0x00, 0x00, 0xB6}},
    {DEVTYPE_MORVA_LONG, 0, UPSCMD_LOAD_ON_BYPASS, {0xB0, 0x03, 0x00, 0x00, 0xB3}},
    {DEVTYPE_MORVA, 1, UPSCMD_GENERAL_TEST, {}},
    {DEVTYPE_KELTA, 0, UPSCMD_BATTERY_TEST, Text("T\r")},
    {DEVTYPE_KELTA, 0, UPSCMD_CANCEL, Text("CS\r")},
    {DEVTYPE_KELTA, 0, UPSCMD_BUZZER_ON, Text("BZON\r")},
    {DEVTYPE_KELTA, 0, UPSCMD_BUZZER_OFF, Text("BZOFF\r")},
    {DEVTYPE_KELTA, 0, UPSCMD_LOAD_ON_INVERTER, {}},
    {DEVTYPE_KAVOR,
     0,
     UPSCMD_GENERAL_TEST,
     {0x02, 0x20, 0x21, 'T', 'G', '0', '0', '0', '1', '3', '<', 0x03}},
    {DEVTYPE_KAVOR,
     0,
     UPSCMD_BATTERY_TEST,
     {0x02, 0x20, 0x21, 'T', 'B', '0', '3', '0', '0', '5', '0', '1', '<', '?', 0x03}},
    {DEVTYPE_KAVOR,
     1,
     UPSCMD_LOAD_ON_INVERTER,
     {0x02, 0x20, 0x22, 'C', 'B', '0', '1', 'I', '0', '1', '7', '1', 0x03}},
    {DEVTYPE_KAVOR, 0, UPSCMD_SENSOR_SWITCH, {}},
    {DEVTYPE_STS, 0, UPSCMD_BATTERY_TEST, {}},
};

} // namespace

TEST(UpsCommandFrames, UpsOffFramesOfEveryFamily) {
    for (const OFF_CASE& c : OFF_CASES)
        EXPECT_EQ(UpsOffFrames(c.Type, c.Address, c.Delay, c.Reboot, c.CheckMode), c.Frames)
            << c.Name;
}

TEST(UpsCommandFrames, CommandFramesOfEveryFamily) {
    for (const COMMAND_CASE& c : COMMAND_CASES)
        EXPECT_EQ(UpsCommandFrame(c.Type, c.Address, c.Command, 0), c.Frame)
            << "type " << int(c.Type) << " command " << c.Command;
    EXPECT_EQ(UpsCommandFrame(DEVTYPE_KAVOR, 0, UPSCMD_CANCEL, 0).size(), 12u);
    EXPECT_EQ(UpsCommandFrame(DEVTYPE_KAVOR, 0, UPSCMD_BUZZER_ON, 0).size(), 13u);
}

// STS and DBX units use KAVOR frames, so their requests carry the KAVOR type; MORVA_LONG keeps its
// own.
TEST(UpsCommandFrames, KavorFamilyFramesTravelAsType21) {
    EXPECT_EQ(CommandFrameType(DEVTYPE_STS), DEVTYPE_KAVOR);
    EXPECT_EQ(CommandFrameType(DEVTYPE_DBX), DEVTYPE_KAVOR);
    EXPECT_EQ(CommandFrameType(DEVTYPE_MORVA_LONG), DEVTYPE_MORVA_LONG);
}

namespace {

class UpsCommandTest : public testing::Test {
  protected:
    void SetUp() override {
        INI = INI_STRUCTURE{};
        block = std::make_unique<TSharedMemory>(SM_MODE_PRIVATE);
        // A fatal failure here keeps the test body from running, which would otherwise use
        // SMHeader and SMDevices without a block.
        ASSERT_TRUE(block->IsOk());
        RequestWait = {std::chrono::milliseconds(2), std::chrono::milliseconds(2000)};
        SetUpsCommandHooks({});
    }
    // For the tests in which no answer comes or the slot stays taken.
    static void ShortWait() { RequestWait.Limit = std::chrono::milliseconds(300); }
    // Waiting times and checksum modes are globals outside the block, so dropping the block does
    // not reset them. Left alone, the mode set by the STS test would change the frames of device 2
    // in a later test.
    void TearDown() override {
        RequestWait = REQUEST_WAIT{};
        SetUpsCommandHooks({});
        for (auto& mode : FrameAssembler.ChecksumMode) mode = 0;
        block.reset();
    }

    SM_DEV& Device(int index, BYTE type, BYTE connection = CONN_SERIAL) {
        SM_DEV& dev = *SMDevices[index];
        std::snprintf(dev.Name, sizeof dev.Name, "UPS%d", index + 1);
        dev.DeviceType = type;
        dev.Connection = connection;
        return dev;
    }

    static std::vector<COMMAND_FRAME> Frames(const std::vector<FakeAgent::SEEN>& seen) {
        std::vector<COMMAND_FRAME> frames;
        for (const auto& s : seen) frames.push_back(s.Frame);
        return frames;
    }

    std::unique_ptr<TSharedMemory> block;
};

} // namespace

// The lock is freed after the answer, but the status stays at answered, so the outcome can still
// be read from the slot.
TEST_F(UpsCommandTest, AnsweredFramesGoThroughTheSlotAndFreeIt) {
    Device(3, DEVTYPE_KELTA);
    FakeAgent agent(true);
    EXPECT_EQ(CorvaneUPSOFF(3, 30, 5), UPSCMD_DONE);
    auto seen = agent.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Device, 3);
    EXPECT_EQ(seen[0].Type, DEVTYPE_KELTA);
    EXPECT_EQ(seen[0].Code, RQCODE_RAW_FRAME);
    EXPECT_EQ(seen[0].Frame, Text("S.2R0005\r"));
    EXPECT_EQ(SMHeader->RQ.PortLock, PORTLOCK_FREE);
    EXPECT_EQ(SMHeader->RQ.RQStatus, RQSTATUS_ANSWERED);
}

TEST_F(UpsCommandTest, ABinaryRestartTakesTwoRequests) {
    Device(0, DEVTYPE_MORVA).Address = 1;
    FakeAgent agent(true);
    EXPECT_EQ(CorvaneUPSOFF(0, 120, 5), UPSCMD_DONE);
    // Row 6 is the binary restart at address 1: restart time 5 first, then delay 120. A MORVA unit
    // gets the same bytes as the MORVA_LONG of that row.
    EXPECT_EQ(Frames(agent.Seen()), OFF_CASES[6].Frames);
    EXPECT_EQ(SMHeader->RQ.PortLock, PORTLOCK_FREE);
}

// Each of the two frames waits out its 300 ms, and one missing answer is enough for UPSCMD_FAILED.
// The lock must be freed after a timeout as well, or no later command could get the slot.
TEST_F(UpsCommandTest, AFrameWithoutAnswerIsAFailureAndTheNextFrameStillGoes) {
    Device(0, DEVTYPE_MORVA).Address = 1;
    ShortWait();
    FakeAgent agent(false);
    EXPECT_EQ(CorvaneUPSOFF(0, 120, 5), UPSCMD_FAILED);
    EXPECT_EQ(Frames(agent.Seen()), OFF_CASES[6].Frames);
    EXPECT_EQ(SMHeader->RQ.RQStatus, RQSTATUS_TIMEOUT);
    EXPECT_EQ(SMHeader->RQ.PortLock, PORTLOCK_FREE);
}

// The wait for the lock ends at the limit with a failure. Length and status still at 0 show that
// nothing was written into a request that another client owns.
TEST_F(UpsCommandTest, ASlotThatStaysTakenIsNotTakenByForce) {
    Device(0, DEVTYPE_KELTA);
    SMHeader->RQ.PortLock = PORTLOCK_CLIENT_2; // another client, and no agent to free it
    ShortWait();
    EXPECT_EQ(UPSCommand(0, UPSCMD_BATTERY_TEST, 1), UPSCMD_FAILED);
    EXPECT_EQ(SMHeader->RQ.PortLock, PORTLOCK_CLIENT_2);
    EXPECT_EQ(SMHeader->RQ.RQLength, 0);
    EXPECT_EQ(SMHeader->RQ.RQStatus, 0);
}

// With no frame to send, the command counts as done. The lock held by another client shows that
// the slot is not even waited for, as such a wait would end in UPSCMD_FAILED.
TEST_F(UpsCommandTest, ACommandWithoutFrameLeavesTheSlotAlone) {
    Device(0, DEVTYPE_KELTA);
    SMHeader->RQ.PortLock = PORTLOCK_CLIENT_2;
    EXPECT_EQ(UPSCommand(0, UPSCMD_LOAD_ON_INVERTER, 1), UPSCMD_DONE);
    EXPECT_EQ(SMHeader->RQ.PortLock, PORTLOCK_CLIENT_2);
    EXPECT_EQ(SMHeader->RQ.RQLength, 0);
}

TEST_F(UpsCommandTest, UsesTheDevicesCheckMode) {
    Device(2, DEVTYPE_STS).Address = 2;
    // The mode is kept per device index. With 1, the frame ends in the CRC digits E465h of row 10
    // instead of a plain sum.
    FrameAssembler.ChecksumMode[2] = 1;
    FakeAgent agent(true);
    EXPECT_EQ(CorvaneUPSOFF(2, 60, NO_RESTART), UPSCMD_DONE);
    auto seen = agent.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Type, DEVTYPE_KAVOR);
    EXPECT_EQ(seen[0].Frame, OFF_CASES[10].Frames[0]);
}

// The expected frames come from UpsOffFrames with the restart that the rule leaves, so this checks
// the choice between 3 and NO_RESTART, not the bytes.
TEST_F(UpsCommandTest, OnBatteryOnlyFirmwareQFW008KeepsTheRestart) {
    struct CASE {
        BYTE Type;
        const char* Firmware;
        BYTE StatusBits;
        WORD Reboot; // that the frames carry
    } cases[] = {
        // A binary unit's StatusBits are its raw status byte: bit 3 is on battery, bit 2 a
        // bad bypass.
        {DEVTYPE_MORVA, "", SB_BINARY_ON_BATTERY, NO_RESTART},
        {DEVTYPE_MORVA_LONG, "", SB_BINARY_ON_BATTERY | 0x10, NO_RESTART},
        {DEVTYPE_MORVA, "", 0x04, 3},
        {DEVTYPE_MORVA, "", 0, 3},
        {DEVTYPE_KAVOR, "QFW007", SB_ON_BATTERY, NO_RESTART},
        {DEVTYPE_DBX, "QFW008", SB_ON_BATTERY, 3},
        {DEVTYPE_KELTA, "", SB_ON_BATTERY, 3},
    };
    for (const CASE& c : cases) {
        SM_DEV& dev = Device(0, c.Type);
        dev.StatusBits = c.StatusBits;
        // The terminator is copied too, because the record is reused: without it the KELTA case
        // would still hold QFW008 from the case before.
        std::memcpy(reinterpret_cast<char*>(&dev) + 524, c.Firmware, std::strlen(c.Firmware) + 1);
        FakeAgent agent(true);
        EXPECT_EQ(CorvaneUPSOFF(0, 60, 3), UPSCMD_DONE);
        EXPECT_EQ(Frames(agent.Seen()), UpsOffFrames(c.Type, 0, 60, c.Reboot, 0))
            << int(c.Type) << " " << c.Firmware;
    }
}

// Delays 0 and FFFFh, device numbers 32 and 40 and the connection CONN_TCPIP2 are turned down. The
// agent is there so that a frame sent all the same would be seen.
TEST_F(UpsCommandTest, RefusedCommandsSendNothing) {
    Device(0, DEVTYPE_KELTA);
    Device(1, DEVTYPE_KELTA, CONN_TCPIP2);
    Device(2, DEVTYPE_KELTA, CONN_TCPIP); // no UDP client yet
    FakeAgent agent(true);
    EXPECT_EQ(CorvaneUPSOFF(0, 0, 5), UPSCMD_REFUSED);
    EXPECT_EQ(CorvaneUPSOFF(0, 0xFFFF, 5), UPSCMD_REFUSED);
    EXPECT_EQ(CorvaneUPSOFF(1, 60, 5), UPSCMD_REFUSED);
    EXPECT_EQ(UPSCommand(1, UPSCMD_CANCEL, 1), UPSCMD_REFUSED);
    EXPECT_EQ(CorvaneUPSOFF(2, 60, 5), UPSCMD_REFUSED);
    EXPECT_EQ(CorvaneUPSOFF(40, 60, 5), UPSCMD_REFUSED);
    EXPECT_EQ(UPSCommand(32, UPSCMD_CANCEL, 1), UPSCMD_REFUSED);
    EXPECT_TRUE(agent.Seen().empty());
}

TEST_F(UpsCommandTest, TheRemoteRoadCarriesThePayloadToTheServingAgent) {
    SM_DEV& dev = Device(5, DEVTYPE_MORVA, CONN_TCPIP4);
    dev.StatusBits = SB_BINARY_ON_BATTERY;
    // A status left from an earlier remote request, which the first command has to clear.
    SMHeader->RemoteRQ.RQStatus = RQSTATUS_SENT;
    struct SENT {
        WORD Type;
        WORD Index;
        std::vector<BYTE> Payload;
    };
    std::vector<SENT> sent;
    int result = 0;
    SetSendRemote([&](WORD type, WORD index, const void* payload, std::size_t length) {
        auto* bytes = static_cast<const BYTE*>(payload);
        sent.push_back({type, index, {bytes, bytes + length}});
        return result;
    });
    EXPECT_EQ(CorvaneUPSOFF(5, 300, 7), UPSCMD_DONE);
    EXPECT_EQ(SMHeader->RemoteRQ.RQStatus, 0);
    EXPECT_EQ(UPSCommand(5, UPSCMD_SENSOR_SWITCH, 0x0201), UPSCMD_DONE);
    // A sender result other than 0 makes the command fail, but the attempt is still recorded,
    // hence three entries.
    result = 3;
    EXPECT_EQ(UPSCommand(5, UPSCMD_CANCEL, 1), UPSCMD_FAILED);
    ASSERT_EQ(sent.size(), 3u);
    // 300 seconds is 012Ch and goes low byte first as 2Ch 01h; FFFFh takes the place of the
    // restart 7.
    EXPECT_EQ(sent[0].Type, SET_UPSSHUTDOWN);
    EXPECT_EQ(sent[0].Index, 5);
    // The restart rule holds on the UDP road too: on battery a binary unit gets none.
    EXPECT_EQ(sent[0].Payload, (std::vector<BYTE>{0x2C, 0x01, 0xFF, 0xFF}));
    // Command and parameter are two words, low byte first, so 0201h becomes 01h 02h.
    EXPECT_EQ(sent[1].Type, SET_UPSCOMMAND);
    EXPECT_EQ(sent[1].Payload, (std::vector<BYTE>{15, 0, 0x01, 0x02}));
}

// No agent runs here: the hook itself sets the answer on its third call. A wait that did not call
// it would run to its limit, and the count of 3 shows that the wait stops once the answer is
// there.
TEST_F(UpsCommandTest, WaitRequestDoneRunsTheCommunicationTick) {
    int ticks = 0;
    SetCommTick([&] {
        if (++ticks == 3) WriteFlag(SMHeader->RQ.RQStatus, RQSTATUS_ANSWERED);
    });
    EXPECT_EQ(WaitRequestDone(), RQSTATUS_ANSWERED);
    EXPECT_EQ(ticks, 3);
}

// The link sets and clears the tick on the timer thread while commands wait on others: a
// waiting command runs a whole hook, never one being replaced (ASan sees a torn one).
TEST_F(UpsCommandTest, TheTickCanBeReplacedWhileACommandWaits) {
    std::atomic<bool> stop{false};
    std::atomic<long> ran{0};
    std::thread waiter([&] {
        while (!stop) RunCommTick();
    });
    // Every third round clears the hook, so the waiter also meets the change between a hook and
    // none. The others own their text, so replacing one frees a string that the waiter may be
    // reading unless the running hook is kept alive.
    for (int i = 0; i < 20000; ++i) {
        std::string text(64, char('a' + i % 26)); // held on the heap by the hook
        SetCommTick(i % 3 == 2 ? std::function<void()>{} : [text, &ran] {
            if (text.size() == 64) ++ran;
        });
    }
    stop = true;
    waiter.join();
}

// The command is cleared whatever the outcome, or the next call would find the same request again.
TEST_F(UpsCommandTest, TheSnmpSlotIsExecutedOrIgnoredAndAlwaysCleared) {
    struct CASE {
        const char* Name;
        BYTE Command;
        WORD Device;
        BYTE Ignore;
        std::size_t Frames;
    } cases[] = {
        {"UPS off", 1, 0, 0, 1},
        {"remote commands ignored", 1, 0, 1, 0},
        {"bad device number", 1, 40, 0, 0},
        {"unknown command", 2, 0, 0, 0},
    };
    Device(0, DEVTYPE_KELTA);
    for (const CASE& c : cases) {
        INI.System.IgnoreRemoteUPSCommands = c.Ignore;
        SM_SNMP_CMD& slot = SMHeader->SNMP;
        slot.SnmpDevice = c.Device;
        slot.SnmpDelay = 600;
        slot.SnmpReboot = SNMP_REBOOT_NONE;
        slot.SnmpCommand = c.Command;
        FakeAgent agent(true);
        EXPECT_EQ(ProcessSnmpCommand(), 0) << c.Name;
        EXPECT_EQ(slot.SnmpCommand, 0) << c.Name;
        auto seen = agent.Seen();
        ASSERT_EQ(seen.size(), c.Frames) << c.Name;
        if (c.Frames) {
            EXPECT_EQ(seen[0].Frame, Text("S10\r"));
        }
    }
}

// Uses no fixture, because a second process must be able to open the block by name; INI and
// RequestWait are therefore set by hand.
TEST(SnmpCommandSlot, ACommandFromAnotherProcessSwitchesTheUpsOff) {
    INI = INI_STRUCTURE{};
    // The pid gives each run an instance of its own. It is set before the fork, so the child works
    // with the same name.
    std::string instance = "snmp-" + std::to_string(getpid());
    setenv("KESTREL_INSTANCE", instance.c_str(), 1);
    {
        TSharedMemory agentBlock(SM_MODE_CREATE);
        ASSERT_TRUE(agentBlock.IsOk());
        SM_DEV& dev = *SMDevices[1];
        std::snprintf(dev.Name, sizeof dev.Name, "UPS2");
        dev.DeviceType = DEVTYPE_KELTA;
        pid_t child = fork();
        if (child == 0) {
            // The SNMP library's side: the fields first, then the command.
            TSharedMemory library(SM_MODE_OPEN);
            if (!library.IsOk()) _exit(1);
            SM_SNMP_CMD& slot = library.GetHeader()->SNMP;
            slot.SnmpDevice = 1;
            slot.SnmpDelay = 30;
            slot.SnmpReboot = 5;
            // Written last: a command other than 0 is what starts the action, and by then the
            // other fields must be in place.
            WriteFlag(slot.SnmpCommand, 1);
            // _exit skips destructors and exit handlers, so the child neither tears down its copy
            // of agentBlock nor goes on with the tests.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        RequestWait = {std::chrono::milliseconds(2), std::chrono::milliseconds(2000)};
        std::vector<COMMAND_FRAME> frames;
        {
            FakeAgent agent(true);
            EXPECT_EQ(ProcessSnmpCommand(), 0);
            for (const auto& seen : agent.Seen()) frames.push_back(seen.Frame);
        }
        RequestWait = REQUEST_WAIT{};
        EXPECT_EQ(frames, std::vector<COMMAND_FRAME>{Text("S.2R0005\r")});
        EXPECT_EQ(SMHeader->SNMP.SnmpCommand, 0);
    }
    // Runs after the scope has closed the block, so that its name does not stay behind on the
    // system.
    ShmRemove(SharedMemoryName());
}
