// The block shows live values: the agent, a console run, polls devices that upssim plays on a
// pseudo-terminal; the records follow the simulator's measurements for every family and frame
// variant, and its switches to battery, to low battery and into silence reach the status word.
#include "line_rig.h"

#include <cstring>
#include <ctime>
#include <initializer_list>

using namespace agent_test;

namespace {

// What the simulator is set to report; every family carries these exactly (the binary
// frames carry the output voltage in halves and the battery voltage in whole volts, so both
// are even here).
const char* const SIM_VALUES[] = {"vin 230",   "vout 228",  "fin 499",    "fout 501",
                                  "load 42",   "charge 87", "runtime 33", "temperature 27",
                                  "vbat 2180", "iout 123"};

struct FIELD {
    const char* Name;
    WORD SM_DEV::*Member;
};
const FIELD VIN1{"Vin1", &SM_DEV::Vin1}, VIN3{"Vin3", &SM_DEV::Vin3}, IIN1{"Iin1", &SM_DEV::Iin1},
    FIN{"Fin", &SM_DEV::Fin}, VOUT1{"Vout1", &SM_DEV::Vout1}, VOUT3{"Vout3", &SM_DEV::Vout3},
    IOUT1{"Iout1", &SM_DEV::Iout1}, IOUT3{"Iout3", &SM_DEV::Iout3}, LOAD1{"Load1", &SM_DEV::Load1},
    LOAD3{"Load3", &SM_DEV::Load3}, IOUTPK1{"Ioutpk1", &SM_DEV::Ioutpk1},
    FOUT{"Fout", &SM_DEV::Fout}, RUNTIME{"Runtime", &SM_DEV::Runtime},
    CHARGE{"Charge", &SM_DEV::Charge}, VBAT{"Vbat", &SM_DEV::Vbat},
    TEMPERATURE{"Temperature", &SM_DEV::Temperature}, VBYPASS1{"Vbypass1", &SM_DEV::Vbypass1},
    FBYPASS{"Fbypass", &SM_DEV::Fbypass}, KVA{"NompowerKVA", &SM_DEV::NompowerKVA};

struct EXPECTED {
    FIELD Field;
    WORD Value;
};
using EXPECTATIONS = std::vector<EXPECTED>;

EXPECTATIONS Join(std::initializer_list<EXPECTATIONS> parts) {
    EXPECTATIONS all;
    for (const EXPECTATIONS& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Binary frames, both lengths: the measurements they carry as given.
const EXPECTATIONS BINARY = {{VIN1, 230}, {FIN, 499},     {VOUT1, 228},     {LOAD1, 42},
                             {FOUT, 501}, {RUNTIME, 33},  {CHARGE, 87},     {VBAT, 218},
                             {KVA, 10},   {FBYPASS, 499}, {TEMPERATURE, 27}};
// The KAVOR UPS's RS and RE records.
const EXPECTATIONS KAVOR = {{VIN1, 230},    {FIN, 499},    {VOUT1, 228},      {LOAD1, 42},
                            {FOUT, 501},    {RUNTIME, 33}, {CHARGE, 87},      {VBAT, 2180},
                            {IOUT1, 123},   {KVA, 10},     {TEMPERATURE, 27}, {VBYPASS1, 230},
                            {FBYPASS, 499}, {IIN1, 0xFFFF}};
const EXPECTATIONS SINGLE_PHASE = {{VIN3, 0}, {VOUT3, 0}, {LOAD3, 0}};
const EXPECTATIONS THREE_PHASE = {{VIN3, 230}, {VOUT3, 228}, {LOAD3, 42}};

struct VALUES_CASE {
    const char* Name;
    LINE_DEVICE Device;
    BYTE FrameVariant; // the binary family's frame variant the agent settles on
    EXPECTATIONS Expected;
};

const VALUES_CASE VALUE_CASES[] = {
    {"binary_C0", {"14:1", "Morva", "MORVA1000000", 1}, 0, Join({BINARY, SINGLE_PHASE})},
    {"binary_C0_three_phase",
     {"14:2:three-phase", "Morva 3", "MORVA1000000", 2},
     0,
     Join({BINARY, THREE_PHASE})},
    {"binary_F0",
     {"14:0:variant=1", "Morva F0", "MORVA1000000", 0},
     1,
     Join({BINARY, SINGLE_PHASE})},
    {"binary_B0",
     {"25:0", "Morva long", "MORVA10000000", 0},
     2,
     Join({BINARY, SINGLE_PHASE, {{IOUT1, 123}, {IIN1, 123}}})},
    {"kelta",
     {"17:0", "Kelta", "KELTA1000000", 0},
     0,
     {{VIN1, 230},
      {FIN, 499},
      {VOUT1, 228},
      {FOUT, 501},
      {IOUT1, 123},
      {LOAD1, 42},
      {VBAT, 2180},
      {TEMPERATURE, 27},
      {CHARGE, 87},
      {RUNTIME, 33},
      {KVA, 10},
      {IIN1, 0xFFFF}}},
    {"kavor", {"21:1", "Kavor", "KAVOR1000000", 1}, 0, Join({KAVOR, SINGLE_PHASE})},
    {"kavor_crc_three_phase",
     {"21:2:crc:three-phase", "Kavor 3", "KAVOR1000000", 2},
     0,
     Join({KAVOR, THREE_PHASE, {{IOUT3, 123}}})},
    {"sts",
     {"30:3", "Switch", "KAVOR3000000", 3},
     0,
     {{VIN1, 230},
      {FIN, 499},
      {VOUT1, 228},
      {LOAD1, 42},
      {FOUT, 501},
      {VBYPASS1, 230},
      {FBYPASS, 499},
      {TEMPERATURE, 27},
      {IOUTPK1, 123}}},
    {"dbx",
     {"31:4", "Distribution", "KAVOR4000000", 4},
     0,
     {{VIN1, 230},
      {FIN, 499},
      {IIN1, 123},
      {IOUT1, 123},
      {IOUT3, 123},
      {VBAT, 228},
      {TEMPERATURE, 27}}},
};

void PrintTo(const VALUES_CASE& c, std::ostream* out) {
    *out << c.Name;
}

bool Matches(const SM_DEV& dev, const EXPECTATIONS& expected) {
    for (const EXPECTED& e : expected)
        if (dev.*e.Field.Member != e.Value) return false;
    return true;
}

class LiveValuesTest : public ::testing::TestWithParam<VALUES_CASE> {
  protected:
    LineRig rig;
};

} // namespace

TEST_P(LiveValuesTest, RecordShowsTheSimulatorsValues) {
    const VALUES_CASE& c = GetParam();
    ASSERT_EQ(rig.StartSimulator({c.Device}), "");
    for (const char* value : SIM_VALUES)
        ASSERT_EQ(rig.Control(std::string("set 1 ") + value), "ok");
    ASSERT_EQ(rig.StartAgent(), "");
    const SM_DEV& dev = rig.Dev(0);
    // The link state follows the measurements at the engine's next step.
    EXPECT_TRUE(WaitUntil(
        [&] { return Matches(dev, c.Expected) && std::string(dev.CommText) == "OK"; }, 90s))
        << rig.AgentOutput();
    for (const EXPECTED& e : c.Expected) EXPECT_EQ(dev.*e.Field.Member, e.Value) << e.Field.Name;
    EXPECT_EQ(dev.FrameVariant, c.FrameVariant);
    EXPECT_EQ(dev.UPSShutStatus.StatusWord, 0);
    EXPECT_STREQ(dev.CommText, "OK");
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, LiveValuesTest, ::testing::ValuesIn(VALUE_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

namespace {

// [System] DelayOfAlarm of the state tests.
constexpr int ALARM_DELAY = 3;

const std::vector<INI_SETTING> STATE_SETTINGS = {{"System/DelayOfAlarm", "3"},
                                                 {"Serial/CheckRate", "1"}};

template <size_t N> std::string Text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

struct STATE_CASE {
    const char* Name;
    LINE_DEVICE Device;
};

const STATE_CASE STATE_CASES[] = {
    {"binary_C0", {"14:1", "Morva", "MORVA1000000", 1}},
    {"binary_B0", {"25:0", "Morva long", "MORVA10000000", 0}},
    {"kelta", {"17:0", "Kelta", "KELTA1000000", 0}},
    {"kavor_crc", {"21:1:crc", "Kavor", "KAVOR1000000", 1}},
};

void PrintTo(const STATE_CASE& c, std::ostream* out) {
    *out << c.Name;
}

class DeviceStateTest : public ::testing::TestWithParam<STATE_CASE> {
  protected:
    LineRig rig;
    // Waits until the device's status word satisfies the condition.
    template <typename Condition> bool WordShows(Condition condition, int device = 0) {
        return WaitUntil([&] { return condition(rig.Dev(device).UPSShutStatus.StatusWord); }, 90s);
    }
    bool StateTextShows(const std::string& text) {
        return WaitUntil([&] { return Text(rig.Dev(0).StateText) == text; });
    }
};

bool OnBattery(WORD word) {
    return word & ST_ON_BATTERY;
}

} // namespace

TEST_P(DeviceStateTest, BatteryLowBatteryAndSilenceReachTheStatusWord) {
    ASSERT_EQ(rig.StartSimulator({GetParam().Device}), "");
    ASSERT_EQ(rig.Control("set 1 runtime 33"), "ok");
    ASSERT_EQ(rig.Control("set 1 charge 87"), "ok");
    ASSERT_EQ(rig.StartAgent(STATE_SETTINGS), "");
    const SM_DEV& dev = rig.Dev(0);
    ASSERT_TRUE(WaitUntil([&] { return dev.CommStatus == COMM_OK && dev.DataValid; }))
        << rig.AgentOutput();
    EXPECT_FALSE(OnBattery(dev.UPSShutStatus.StatusWord));

    // The change is taken once it has held for more than the delay, counted from an answer
    // that came after the switch (the agent clock may lag the test's by a second).
    const DWORD switched = static_cast<DWORD>(std::time(nullptr));
    ASSERT_EQ(rig.Control("set 1 battery on"), "ok");
    ASSERT_TRUE(WordShows(OnBattery)) << rig.AgentOutput();
    EXPECT_GE(dev.UPSShutStatus.BatteryStartTime, switched + ALARM_DELAY);
    EXPECT_EQ(dev.UPSShutStatus.BatteryCount, 1);
    EXPECT_FALSE(dev.UPSShutStatus.StatusWord & ST_LOW_BATTERY);

    EXPECT_TRUE(StateTextShows("On battery - runtime 33 min")) << Text(dev.StateText);

    ASSERT_EQ(rig.Control("set 1 low on"), "ok");
    EXPECT_TRUE(WordShows([](WORD w) { return (w & ST_LOW_BATTERY) && OnBattery(w); }))
        << rig.AgentOutput();
    EXPECT_TRUE(StateTextShows("On battery - low battery")) << Text(dev.StateText);

    // Silence: after six time-outs the link is lost and the battery figures are unknown.
    ASSERT_EQ(rig.Control("inject 1 silence"), "ok");
    ASSERT_TRUE(WordShows([](WORD w) { return w & ST_COMM_LOST; })) << rig.AgentOutput();
    EXPECT_EQ(dev.CommStatus, COMM_TIMEOUT);
    EXPECT_EQ(dev.UPSShutStatus.Batcap, 255);
    EXPECT_EQ(dev.UPSShutStatus.Battime, 0xFFFF);
    EXPECT_EQ(dev.UPSShutStatus.SecondsOnBattery, 0);
    EXPECT_EQ(dev.UPSShutStatus.BatteryStartTime, 0u);
    EXPECT_EQ(Text(dev.StateText), "Communication lost");

    // The link comes back: the device's own state shows again.
    ASSERT_EQ(rig.Control("inject 1 none"), "ok");
    EXPECT_TRUE(WordShows([](WORD w) { return !(w & ST_COMM_LOST) && (w & ST_LOW_BATTERY); }))
        << rig.AgentOutput();
    EXPECT_TRUE(StateTextShows("On battery - low battery")) << Text(dev.StateText);
    EXPECT_EQ(dev.UPSShutStatus.Batcap, 87);
    EXPECT_EQ(rig.StopAgent(), 0);
}

INSTANTIATE_TEST_SUITE_P(UpsFamilies, DeviceStateTest, ::testing::ValuesIn(STATE_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

// Two devices of one family on one line: each change is taken after its own delay, although
// the other device's answers, unchanged, come in between.
TEST(TwoDevicesTest, ChangeStateIndependentlyOnOneLine) {
    LineRig rig;
    ASSERT_EQ(
        rig.Start({{"14:1", "First", "MORVA1000000", 1}, {"14:2", "Second", "MORVA1000000", 2}},
                  STATE_SETTINGS),
        "");
    auto word = [&](int i) { return rig.Dev(i).UPSShutStatus.StatusWord; };
    ASSERT_TRUE(WaitUntil([&] { return rig.Dev(0).DataValid && rig.Dev(1).DataValid; }))
        << rig.AgentOutput();

    ASSERT_EQ(rig.Control("set 1 battery on"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return OnBattery(word(0)); }, 90s)) << rig.AgentOutput();
    EXPECT_FALSE(OnBattery(word(1)));

    // Both change at once, in opposite directions.
    ASSERT_EQ(rig.Control("set 1 battery off"), "ok");
    ASSERT_EQ(rig.Control("set 2 battery on"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return !OnBattery(word(0)) && OnBattery(word(1)); }, 90s))
        << rig.AgentOutput();
    EXPECT_EQ(rig.Dev(0).UPSShutStatus.BatteryCount, 1);
    EXPECT_EQ(rig.Dev(1).UPSShutStatus.BatteryCount, 1);
}
