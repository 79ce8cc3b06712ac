// UPS commands end to end: one agent polls a simulated line with a device of every family; the
// test process, a second process to the agent, switches them off and cancels the off through
// the agent's request slot, and leaves an SNMP command in the block. upssim records the frames
// that reach the line.
#include "agent_process.h"

#include "agent/shutdown/ups_commands.h"
#include "common/block/shared_memory.h"
#include "common/block/ups_command_frames.h"
#include "tools/upssim/sim_process.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace agent_test;

namespace {

struct LINE_DEVICE {
    const char* Sim; // upssim's description
    const char* Name;
    const char* Type; // product code
    BYTE Address;
};

// Record index = position.
const LINE_DEVICE LINE[] = {
    {"14:1", "Morva", "MORVA1000000", 1},  {"25:0", "Morva long", "MORVA10000000", 0},
    {"17:2", "Kelta", "KELTA1000000", 2},  {"21:3", "Kavor", "KAVOR1000000", 3},
    {"30:4", "Switch", "KAVOR3000000", 4},
};
enum : WORD { MORVA, MORVA_LONG, KELTA, KAVOR, STS };

// A KELTA line: the text, CR.
std::string Kelta(std::string_view text) {
    return Hex(std::string(text) + "\r");
}

// A KAVOR frame: STX, 20h, the address byte (address + 21h), the text (code, values as nibble
// characters, then the byte sum of everything after STX as nibble characters), ETX.
std::string Kavor(char address, std::string_view text) {
    return Hex(std::string("\x02\x20") + address + std::string(text) + "\x03");
}

enum OPERATION { OFF, CANCEL };

// The frames written out by hand; binary: B0h+address, operation, value low, value high, the
// low byte of the sum of the four.
struct COMMAND_CASE {
    const char* Name;
    WORD Device;
    OPERATION Operation;
    WORD Delay;  // seconds
    WORD Reboot; // minutes
    std::vector<std::string> Frames;
};

const COMMAND_CASE CASES[] = {
    {"binary, 30 s, restart", MORVA, OFF, 30, 5, {"B1 02 05 00 B8", "B1 01 1E 00 D0"}},
    {"binary, 10 min, restart", MORVA, OFF, 600, 10, {"B1 02 0A 00 BD", "B1 01 58 02 0C"}},
    {"binary, 2 min, no restart", MORVA, OFF, 120, NO_RESTART, {"B1 06 78 00 2F"}},
    {"binary, cancel", MORVA, CANCEL, 0, 0, {"B1 05 00 00 B6"}},
    {"binary long, 90 s, restart", MORVA_LONG, OFF, 90, 2, {"B0 02 02 00 B4", "B0 01 5A 00 0B"}},
    {"KELTA, 30 s, restart", KELTA, OFF, 30, 5, {Kelta("S.2R0005")}},
    {"KELTA, 10 min, restart", KELTA, OFF, 600, 10, {Kelta("S10R0010")}},
    {"KELTA, 90 s, no restart", KELTA, OFF, 90, NO_RESTART, {Kelta("S01")}},
    {"KELTA, cancel", KELTA, CANCEL, 0, 0, {Kelta("CS")}},
    {"KAVOR, 30 s, restart", KAVOR, OFF, 30, 5, {Kavor(0x24, "CR08001>000502=5")}},
    {"KAVOR, 10 min, restart", KAVOR, OFF, 600, 10, {Kavor(0x24, "CR080258000:02=:")}},
    {"KAVOR, 2 min, no restart", KAVOR, OFF, 120, NO_RESTART, {Kavor(0x24, "CS040078020=")}},
    {"KAVOR, cancel", KAVOR, CANCEL, 0, 0, {Kavor(0x24, "CD00012;")}},
    {"static switch, 45 s, no restart", STS, OFF, 45, NO_RESTART, {Kavor(0x25, "CS04002=020>")}},
};

// Whether the frames went out one after the other, with no poll between them.
bool InARow(const std::vector<std::string>& sent, const std::vector<std::string>& frames) {
    return std::search(sent.begin(), sent.end(), frames.begin(), frames.end()) != sent.end();
}

std::string DeviceSection(std::size_t index, const LINE_DEVICE& device, const std::string& port) {
    char header[16];
    std::snprintf(header, sizeof header, "[UPS_%02zu]", index);
    return std::string(header) + "\nName=\"" + device.Name + "\"\nType=\"" + device.Type +
           "\"\nConnection=0\nPort=\"" + port + "\"\nAddress=" + std::to_string(device.Address) +
           "\nDevice=1\n\n";
}

// The sample configuration with the devices of the line in place of its one device, and the
// SNMP command slot served.
std::string LineConfiguration(std::string text, const std::string& port) {
    std::string devices;
    for (std::size_t i = 0; i < std::size(LINE); ++i) devices += DeviceSection(i, LINE[i], port);
    std::size_t start = text.find("[UPS_00]");
    if (start == std::string::npos) return "";
    std::size_t end = text.find("\n[", start);
    text.replace(start, end == std::string::npos ? end : end + 1 - start, devices);
    std::size_t snmp = text.find("\nSNMP=0", text.find("[Network]"));
    if (snmp == std::string::npos) return "";
    text.replace(snmp, 7, "\nSNMP=1");
    return text;
}

// One agent and one simulated line for the whole suite.
class CommandRig {
  public:
    // Empty when up, else why not.
    std::string Start() {
        ::setenv("KESTREL_INSTANCE", box.instance.c_str(), 1);
        fs::path dir = box.root / "sim";
        fs::create_directories(dir);
        std::vector<std::string> devices;
        for (const LINE_DEVICE& d : LINE) devices.push_back(d.Sim);
        if (!sim.Start(UPSSIM_PROGRAM, dir.string(), devices)) return "upssim did not start";
        fs::path ini = box.DataFolder() / "kestrel.ini";
        std::string text = LineConfiguration(ReadFile(ini), sim.SlavePath());
        if (text.empty()) return "the sample configuration has no [UPS_00] or SNMP key";
        std::ofstream(ini, std::ios::binary) << text;
        agent = box.Start({"-debug"});
        // The port is open once a poll has reached the line.
        bool up = WaitUntil([&] {
            return (block || OpenBlock()) && block->GetDevice(STS)->Name[0] != '\0' &&
                   !sim.Frames().empty();
        });
        return up ? "" : "the agent did not poll the line:\n" + ReadFile(box.Output());
    }
    ~CommandRig() {
        if (agent.pid > 0) {
            ::kill(agent.pid, SIGTERM);
            agent.Wait();
        }
        block.reset();
        sim.Stop();
        ::unsetenv("KESTREL_INSTANCE");
    }

    SM_HEADER& Header() { return *block->GetHeader(); }
    const SM_DEV& Dev(WORD index) const { return *block->GetDevice(index); }
    // A line to the simulator's control socket; its reply.
    std::string Sim(const std::string& line) const { return sim.Control(line); }
    // The frames the line has carried since frame number from.
    std::vector<std::string> FramesSince(std::size_t from) const {
        std::vector<std::string> frames = sim.Frames();
        frames.erase(frames.begin(), frames.begin() + std::min(from, frames.size()));
        return frames;
    }
    std::size_t FrameCount() const { return sim.Frames().size(); }
    std::string AgentOutput() const { return ReadFile(box.Output()); }

  private:
    bool OpenBlock() {
        block = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
        if (!block->IsOk()) block.reset();
        return block != nullptr;
    }

    AgentSandbox box;
    SimProcess sim;
    AgentProcess agent;
    std::unique_ptr<TSharedMemory> block;
};

class UpsCommandsEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        rig = new CommandRig;
        failure = rig->Start();
    }
    static void TearDownTestSuite() {
        delete rig;
        rig = nullptr;
    }
    void SetUp() override { ASSERT_EQ(failure, ""); }

    static CommandRig* rig;
    static std::string failure;
};

CommandRig* UpsCommandsEndToEnd::rig = nullptr;
std::string UpsCommandsEndToEnd::failure;

} // namespace

TEST_F(UpsCommandsEndToEnd, UpsOffAndCancelFramesOfEveryFamilyReachTheLine) {
    for (const COMMAND_CASE& c : CASES) {
        SCOPED_TRACE(c.Name);
        std::size_t from = rig->FrameCount();
        int result = c.Operation == CANCEL ? UPSCommand(c.Device, UPSCMD_CANCEL, 0)
                                           : CorvaneUPSOFF(c.Device, c.Delay, c.Reboot);
        EXPECT_EQ(result, UPSCMD_DONE) << rig->AgentOutput();
        std::vector<std::string> sent = rig->FramesSince(from);
        EXPECT_TRUE(InARow(sent, c.Frames)) << testing::PrintToString(sent);
        EXPECT_EQ(ReadFlag(rig->Header().RQ.PortLock), PORTLOCK_FREE);
    }
}

TEST_F(UpsCommandsEndToEnd, AnSnmpCommandOfASecondProcessSwitchesTheUpsOff) {
    SM_SNMP_CMD& slot = rig->Header().SNMP;
    std::size_t from = rig->FrameCount();
    // As the SNMP library writes it: the fields, then the command.
    slot.SnmpDevice = KAVOR;
    slot.SnmpDelay = 300;
    slot.SnmpReboot = 15;
    WriteFlag(slot.SnmpCommand, 1);
    ASSERT_TRUE(WaitUntil([&] { return ReadFlag(slot.SnmpCommand) == 0; })) << rig->AgentOutput();
    std::vector<std::string> sent = rig->FramesSince(from);
    EXPECT_TRUE(InARow(sent, {Kavor(0x24, "CR08012<000?02=?")})) << testing::PrintToString(sent);
}

// A binary unit on battery, as its decoder records it (its raw status byte), is switched off
// without its restart; back on line it gets the restart again.
TEST_F(UpsCommandsEndToEnd, ABinaryUnitOnBatteryIsSwitchedOffWithoutItsRestart) {
    auto onBattery = [] {
        return (__atomic_load_n(&rig->Dev(MORVA).UPSShutStatus.StatusWord, __ATOMIC_ACQUIRE) &
                ST_ON_BATTERY) != 0;
    };
    for (bool battery : {true, false}) {
        SCOPED_TRACE(battery ? "on battery" : "on line");
        ASSERT_EQ(rig->Sim(battery ? "set 1 battery on" : "set 1 battery off"), "ok");
        ASSERT_TRUE(WaitUntil([&] { return onBattery() == battery; })) << rig->AgentOutput();
        std::size_t from = rig->FrameCount();
        EXPECT_EQ(CorvaneUPSOFF(MORVA, 30, 5), UPSCMD_DONE);
        std::vector<std::string> frames =
            battery ? std::vector<std::string>{"B1 06 1E 00 D5"} : CASES[0].Frames;
        std::vector<std::string> sent = rig->FramesSince(from);
        EXPECT_TRUE(InARow(sent, frames)) << testing::PrintToString(sent);
        EXPECT_EQ(UPSCommand(MORVA, UPSCMD_CANCEL, 0), UPSCMD_DONE);
    }
}
