// The built agent with [Serial] Device=USB: on the shipped library without an adapter, and on
// the test build whose backend plays an adapter in front of upssim's line.
#include "agent/tests/line_rig.h"

#include <algorithm>

using namespace agent_test;

namespace {

const LINE_DEVICE MORVA = {"14:1", "Morva", "MORVA1000000", 1};

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Writes the configuration with the devices on the port and starts the agent program.
void StartWithoutSimulator(LineRig& rig, const std::string& program) {
    fs::path ini = rig.box.DataFolder() / "kestrel.ini";
    std::string text = ReadFile(ini);
    ASSERT_TRUE(ReplaceSampleDevice(text, DeviceSections({MORVA}, "USB")));
    std::ofstream(ini, std::ios::binary) << text;
    rig.agent = rig.box.Start({"-debug"}, program);
}

bool OpenBlock(LineRig& rig) {
    if (rig.block) return true;
    rig.block = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
    if (!rig.block->IsOk()) rig.block.reset();
    return rig.block != nullptr;
}

// What the agent traces and shows when its library finds no adapter.
void ExpectNoAdapter(LineRig& rig) {
    EXPECT_TRUE(WaitUntil([&] {
        return rig.AgentOutput().find(" - USB adapter is not connected] ! ") != std::string::npos;
    })) << rig.AgentOutput();
    // Every send tries the adapter again.
    EXPECT_TRUE(WaitUntil([&] {
        return Occurrences(rig.AgentOutput(), "try reopen USB connection") >= 3;
    })) << rig.AgentOutput();
    EXPECT_TRUE(
        WaitUntil([&] { return OpenBlock(rig) && rig.Dev(0).CommStatus == COMM_TIMEOUT; }, 180s))
        << rig.AgentOutput();
}

} // namespace

TEST(UsbAgent, ShippedLibraryWithoutAnAdapter) {
    LineRig rig;
    ASSERT_NO_FATAL_FAILURE(StartWithoutSimulator(rig, AgentSandbox::Program()));
    ExpectNoAdapter(rig);
    EXPECT_EQ(rig.StopAgent(), 0) << rig.AgentOutput();
}

namespace {

struct ADAPTER_CASE {
    const char* Adapter; // what the test build of the library plays
    const char* Opened;  // its trace once open
};

class SimulatedAdapterTest : public ::testing::TestWithParam<ADAPTER_CASE> {};

// A copy of the agent in a folder of its own, with the test build of the library beside it.
std::string AgentBesideSimLibrary(const LineRig& rig) {
    fs::path dir = rig.box.root / "bin";
    fs::create_directories(dir);
    fs::copy_file(AgentSandbox::Program(), dir / "wardsvc");
    fs::copy_file(PORTLINK_SIM_LIBRARY, dir / "libportlink.so");
    return (dir / "wardsvc").string();
}

} // namespace

TEST_P(SimulatedAdapterTest, AgentPollsABinaryUpsThroughTheAdapter) {
    LineRig rig;
    rig.program = AgentBesideSimLibrary(rig);
    rig.port = "USB";
    ASSERT_EQ(rig.StartSimulator({MORVA}), "");
    for (const char* value : {"vin 230", "vout 228", "load 42", "charge 87", "runtime 33"})
        ASSERT_EQ(rig.Control(std::string("set 1 ") + value), "ok");
    rig.box.env["PORTLINK_SIM_LINE"] = rig.sim.SlavePath();
    rig.box.env["PORTLINK_SIM_ADAPTER"] = GetParam().Adapter;
    ASSERT_EQ(rig.StartAgent(), "");
    const SM_DEV& dev = rig.Dev(0);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return dev.Vin1 == 230 && dev.Vout1 == 228 && dev.Load1 == 42 && dev.Charge == 87 &&
                   dev.Runtime == 33 && std::string(dev.CommText) == "OK";
        },
        90s))
        << rig.AgentOutput();
    std::string output = rig.AgentOutput();
    EXPECT_NE(output.find(GetParam().Opened), std::string::npos) << output;
    EXPECT_EQ(output.find("Cannot open USB communication"), std::string::npos) << output;
    EXPECT_EQ(rig.StopAgent(), 0) << rig.AgentOutput();
}

INSTANTIATE_TEST_SUITE_P(BothRoads, SimulatedAdapterTest,
                         ::testing::Values(ADAPTER_CASE{"hid1", "\n - VendorID: 1204"},
                                           ADAPTER_CASE{"ftdi", "\nOpen Device at index = 0"}),
                         [](const auto& info) { return std::string(info.param.Adapter); });
