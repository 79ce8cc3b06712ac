/*
 * Builds binary status frames byte by byte, runs them through the decoders for the short and the
 * 164-byte frame, and checks the device record that results. Table cases decode one frame into an
 * empty record and compare identity, measurement and text fields. The status tests feed one record
 * and one decoder state a series of answers with chosen times, since a changed status is written
 * only after it has been seen again and has held for the delay. Frames start from a valid default,
 * and their check value is computed just before decoding, so a test edits only the bytes it is
 * about.
 */
#include "agent/link/binary_decoders.h"

#include "agent/tests/decoder_test_support.h"
#include "common/config/device_type.h"

#include <functional>

namespace {

// Times are written as offsets from this base. It must not be zero, because the decoder state uses
// 0 for "nothing waiting".
constexpr DWORD T0 = 1'700'000'000;

// Byte positions of the binary family's status frames (byte 0 is the first header byte).
namespace at {
// Some positions are read in two ways. Bytes 43 and 44 are one 16-bit battery voltage in a C0
// short frame, but two single bytes in F0 and long frames unless bit 0x80 of byte 100 is set.
// Likewise 51 and 52 hold one 16-bit bypass voltage in a C0 frame, while F0 frames use byte 51
// alone and long frames use byte 52 as a load.
constexpr int Head = 0, Length = 1, NominalCode = 2, Firmware = 4, Runtime = 6, Charge = 8, V9 = 9,
              V11 = 11, Seconds = 12, Minutes = 13, Hours = 14, Day = 15, Month = 16, Year = 17,
              V18 = 18, State = 19, Status = 31, Alarm1 = 32, Alarm2 = 33, Alarm3 = 34, Vin1 = 35,
              Iin1 = 38, Fin = 41, Vbat = 43, Vbat2 = 44, Ibat = 45, SignFlags = 47,
              Temperature = 48, Vbypass1 = 51, LongLoad1 = 52, Vbypass2 = 53, LongLoad2 = 54,
              Vbypass3 = 55, LongLoad3 = 56, Fbypass = 57, Vout1 = 59, Load1 = 62, Ioutpk1 = 65,
              Fout = 68, OutputBase = 73, BatteryAh = 74, Flags76 = 76, Flags79 = 79, Signed83 = 83,
              V89 = 89, DateYear = 91, V95 = 95, DateMonth = 96, V98 = 98, DateDay = 99,
              Flags100 = 100;
// The 164-byte frame's own 16-bit values.
constexpr int LongVin1 = 117, LongIin1 = 123, LongVbypass1 = 129, LongVout1 = 135, LongIout1 = 141;
} // namespace at

// A status frame of the binary family: a single-phase 10 kVA unit (nominal code 102),
// framed C0 (address 0), all other bytes 0, the check value in its last two bytes.
class MorvaFrame {
  public:
    // The output base of 100 gives the current formulas a plain divisor: 10000 VA / 100 = 100.
    // Left at 0 it would count as 256.
    explicit MorvaFrame(bool longFrame = false)
        : bytes(longFrame ? MORVA_B0_FRAME_LENGTH : MORVA_FRAME_LENGTH) {
        bytes[at::Head] = longFrame ? 0xB0 : 0xC0;
        bytes[at::Length] = static_cast<BYTE>(bytes.size());
        Set16(at::NominalCode, 102);
        Set(at::OutputBase, 100);
    }
    // The checked at() throws on a position outside the frame, so a wrong index fails the test
    // instead of writing past the buffer.
    MorvaFrame& Set(int i, BYTE v) {
        bytes.at(i) = v;
        return *this;
    }
    // Low byte first: 0x1234 at position 89 puts 0x34 in byte 89 and 0x12 in byte 90.
    MorvaFrame& Set16(int i, WORD v) { return Set(i, BYTE(v)).Set(i + 1, BYTE(v >> 8)); }
    // Writes no terminating zero, so a four-character year at 91 ends at 94 and leaves byte 95 to
    // its own value.
    MorvaFrame& Text(int i, const char* text) {
        for (; *text; ++text) Set(i++, BYTE(*text));
        return *this;
    }
    // Refreshes the check value on each call, so it has to run after the last edit. In the short
    // frame the sum covers bytes 0 to 99 only, which leaves the flags in byte 100 out of it; in
    // the long frame it covers everything before the check value. The returned reference is to the
    // live buffer, so later edits show through it.
    const std::vector<BYTE>& Bytes() {
        const int n = int(bytes.size());
        WORD sum = 0;
        for (int i = 0; i < (n == MORVA_FRAME_LENGTH ? 100 : n - 2); ++i) sum += bytes[i];
        Set16(n - 2, sum);
        return bytes;
    }
    // The decoder is chosen by frame length, not by the head byte, so a short frame whose head was
    // changed to F0 still goes to the short-frame decoder.
    bool Decode(SM_DEV& dev, DECODER_STATE& state, const DECODE_CONTEXT& context) {
        const auto& b = Bytes();
        return b.size() == MORVA_FRAME_LENGTH
                   ? DecodeMorvaAnswer(b.data(), int(b.size()), dev, state, context)
                   : DecodeMorvaAnswerB0(b.data(), int(b.size()), dev, state, context);
    }

  private:
    std::vector<BYTE> bytes;
};

// Edit runs on a frame that already has the constructor's defaults, so a case states only its
// differences from a 10 kVA single-phase unit.
struct FrameCase {
    const char* Name;
    bool LongFrame;
    std::function<void(MorvaFrame&)> Edit;
    std::vector<EXPECT_FIELD> Fields;
    std::vector<EXPECT_TEXT> Texts;
};

class MorvaFrameTable : public ::testing::TestWithParam<FrameCase> {};

// A single answer into a fresh state is enough here, because the fields in the table do not wait
// for confirmation as the status part does.
TEST_P(MorvaFrameTable, WritesTheRecord) {
    const FrameCase& c = GetParam();
    MorvaFrame frame(c.LongFrame);
    c.Edit(frame);
    auto dev = NewRecord();
    DECODER_STATE state;
    ASSERT_TRUE(frame.Decode(*dev, state, Context(T0)));
    ExpectFields(*dev, c.Fields, c.Texts);
}

// Power text fields: single-phase at 218, three-phase at 232 (14 bytes each).
constexpr int POWER_1 = 218, POWER_3 = 232, POWER_SIZE = 14;
constexpr int MODEL = 506, FIRMWARE_TEXT = 524;

// The nominal code gives power and phases: 102 is 10 kVA and 1002 is 100 kVA, both single-phase,
// while 3104 is 10 kVA three-phase and fills the other power text. Bit 0x01 of byte 100 turns
// variant 1 into 2 for code 3104 but leaves code 1002 at 0.
const FrameCase FRAME_CASES[] = {
    {"single_phase_identity",
     false,
     [](MorvaFrame& f) { f.Set16(at::Firmware, 1234); },
     {{rec::NominalCode, 102},
      {rec::NompowerKVA, 10},
      {rec::NompowerKW, 8},
      {rec::FrameVariant, 0},
      {rec::IOConf, '3'},
      {rec::UPSType, '3'},
      {rec::ModelDigit, '2'},
      {rec::Firmware, 1234}},
     {{POWER_1, POWER_SIZE, "10 kVA"},
      {POWER_3, POWER_SIZE, ""},
      {MODEL, 16, "QXN"},
      {FIRMWARE_TEXT, 6, "12.34"}}},
    {"three_phase_3104",
     false,
     [](MorvaFrame& f) { f.Set16(at::NominalCode, 3104); },
     {{rec::NompowerKVA, 10}, {rec::IOConf, '4'}, {rec::FrameVariant, 1}},
     {{POWER_1, POWER_SIZE, ""}, {POWER_3, POWER_SIZE, "10 kVA"}}},
    {"three_phase_3104_framed_b0",
     false,
     [](MorvaFrame& f) { f.Set16(at::NominalCode, 3104).Set(at::Flags100, 0x01); },
     {{rec::FrameVariant, 2}},
     {}},
    {"code_1002",
     false,
     [](MorvaFrame& f) { f.Set16(at::NominalCode, 1002).Set(at::Flags100, 0x01); },
     {{rec::NompowerKVA, 100}, {rec::FrameVariant, 0}},
     {{POWER_1, POWER_SIZE, "100 kVA"}}},
    {"power_factor_09",
     false,
     [](MorvaFrame& f) { f.Set16(at::NominalCode, 1002).Set(at::Flags76, 0x08); },
     {{rec::NompowerKW, 90}},
     {{MODEL, 16, "QXN"}}},
    {"power_factor_1",
     false,
     [](MorvaFrame& f) { f.Set16(at::NominalCode, 1002).Set(at::Flags100, 0x20); },
     {{rec::NompowerKW, 100}},
     {{MODEL, 16, "QXL"}}},
    {"power_factor_09_both_flags",
     false,
     [](MorvaFrame& f) {
         // With both flags set the 0.9 factor decides the power, 100 kVA giving 90 kW and not 100,
         // yet the model text differs from that of either flag alone.
         f.Set16(at::NominalCode, 1002).Set(at::Flags76, 0x08).Set(at::Flags100, 0x20);
     },
     {{rec::NompowerKW, 90}},
     {{MODEL, 16, "QXV"}}},
    {"common_values",
     false,
     [](MorvaFrame& f) {
         // Each position gets a distinct value, so a field read from a neighbouring byte shows up
         // as a mismatch.
         f.Set16(at::Runtime, 45).Set(at::Charge, 97).Set16(at::V9, 0xFFFE).Set(at::V11, 7);
         f.Set(at::Seconds, 5).Set(at::Minutes, 4).Set(at::Hours, 3);
         f.Set(at::Day, 2).Set(at::Month, 1).Set(at::Year, 24).Set(at::V18, 18);
         f.Set(at::Temperature, 31).Set(at::Temperature + 1, 32).Set(at::Temperature + 2, 33);
         f.Set16(at::BatteryAh, 0x0102).Set16(at::Fin, 500).Set16(at::Fout, 499);
         // 0xFFF6 is expected back unchanged: the current's bit pattern is stored as it came, with
         // the sign flags in a field of their own.
         f.Set16(at::Ibat, 0xFFF6).Set(at::SignFlags, 0x05).Set16(at::Fbypass, 501);
         f.Set(at::Flags76 + 1, 0x77).Set(at::Flags76 + 5, 0x81);
         f.Set16(at::Signed83, 0xFF00).Set16(at::Signed83 + 4, 9).Set16(at::V89, 0x1234);
         // The second date is sent as ASCII digits in three separate pieces with single-byte
         // values between them; the decoder joins them as day, month, year. The first date comes
         // from the binary clock bytes set above.
         f.Text(at::DateYear, "2023").Set(at::V95, 95).Text(at::DateMonth, "11");
         f.Set(at::V98, 98).Text(at::DateDay, "14");
     },
     {{rec::Runtime, 45},     {rec::Charge, 97},        {rec::V248, 0xFFFE},
      {rec::V300, 7},         {rec::Byte(302), 5},      {rec::Byte(305), 2},
      {rec::Byte(307), 24},   {rec::V328, 18},          {rec::Temperature, 31},
      {rec::V332, 32},        {rec::V334, 33},          {rec::V336, 0x0102},
      {rec::Fin, 500},        {rec::Fout, 499},         {rec::Ibat, 0xFFF6},
      {rec::SignFlags, 5},    {rec::Fbypass, 501},      {rec::Word(340), 0x77},
      {rec::Word(348), 0x81}, {rec::Word(350), 0xFF00}, {rec::Word(354), 9},
      {rec::V356, 0x1234},    {rec::Byte(358), '2'},    {rec::Byte(361), '3'},
      {rec::Byte(362), '1'},  {rec::Byte(365), '4'},    {rec::V386, 95},
      {rec::V388, 98}},
     {{308, 20, "02.01.24 03:04:05"}, {366, 20, "14.11.2023"}}},
    {"short_frame_measurements_single_phase",
     false,
     [](MorvaFrame& f) {
         // Input voltages are scaled by 230/100 and truncated: 101 gives 232.3, stored as 232, and
         // 102 gives 234.6, stored as 234.
         f.Set(at::Vin1, 100).Set(at::Vin1 + 1, 101).Set(at::Vin1 + 2, 102);
         // Integer division goes first: 10000 / 690 = 14, then 14 * 255 / 10 = 357. Output current
         // is 100 * 40 / 10 = 400. The second load of 41 is stored, but its current stays 0 on a
         // single-phase unit.
         f.Set(at::Iin1, 255).Set(at::Vout1, 115).Set(at::Load1, 40).Set(at::Load1 + 1, 41);
         f.Set(at::Ioutpk1, 60).Set16(at::Vbat, 0x0201).Set16(at::Vbypass1, 229);
     },
     // VA 10000; Iin = 10000 / 690 * 255 / 10; u = 100.
     {{rec::Vin1, 230},
      {rec::Vin2, 232},
      {rec::Vin3, 234},
      {rec::Iin1, 357},
      {rec::Vout1, 115},
      {rec::Iout1, 400},
      {rec::Iout2, 0},
      {rec::Iout3, 0},
      {rec::Load1, 40},
      {rec::Load2, 41},
      {rec::Ioutpk1, 600},
      {rec::Ioutpk2, 0},
      {rec::Vbat, 0x0201},
      {rec::Vbypass1, 229}},
     {}},
    {"short_frame_three_phase_currents_divide_in_order",
     false,
     [](MorvaFrame& f) {
         // The order of the truncations matters. 10000 / 256 = 39, and 39 * 255 / 10 / 3 = 331,
         // whereas multiplying before dividing by 256 would give 332. Peak currents are not
         // divided by three: 39 * 10 / 10 = 39.
         f.Set16(at::NominalCode, 3104).Set(at::OutputBase, 0); // u = 256
         f.Set(at::Load1, 255).Set(at::Load1 + 1, 30).Set(at::Load1 + 2, 7);
         f.Set(at::Ioutpk1, 10).Set(at::Ioutpk1 + 1, 20).Set(at::Ioutpk1 + 2, 30);
     },
     // VA / u = 39.
     {{rec::Iout1, 331},
      {rec::Iout2, 39},
      {rec::Iout3, 9},
      {rec::Ioutpk1, 39},
      {rec::Ioutpk2, 78},
      {rec::Ioutpk3, 117}},
     {}},
    {"short_frame_output_base_59_and_60",
     false,
     [](MorvaFrame& f) { f.Set(at::OutputBase, 59).Set(at::Load1, 100); },
     {{rec::Iout1, 10000 / 315 * 100 / 10}},
     {}},
    {"short_frame_output_base_60",
     false,
     [](MorvaFrame& f) { f.Set(at::OutputBase, 60).Set(at::Load1, 100); },
     {{rec::Iout1, 10000 / 60 * 100 / 10}},
     {}},
    {"short_frame_doubled_output_voltage",
     false,
     [](MorvaFrame& f) { f.Set(at::Vout1, 115).Set(at::Vout1 + 2, 116).Set(at::Flags79, 0x80); },
     {{rec::Vout1, 230}, {rec::Vout3, 232}},
     {}},
    {"short_frame_framed_f0",
     false,
     [](MorvaFrame& f) {
         // Voltages in an F0 frame are single bytes at half scale: bypass 115 becomes 230, and the
         // battery's 220 is twice 110, not the sum of the two bytes.
         f.Set(at::Head, 0xF0).Set(at::Vbat, 120).Set(at::Vbat2, 110);
         f.Set(at::Vbypass1, 115).Set(at::Vbypass2, 116).Set(at::Vbypass3, 117);
     },
     {{rec::Vbat, 220}, {rec::Vbypass1, 230}, {rec::Vbypass2, 232}, {rec::Vbypass3, 234}},
     {}},
    {"short_frame_framed_f0_whole_battery_voltage",
     false,
     [](MorvaFrame& f) { f.Set(at::Head, 0xF0).Set16(at::Vbat, 0x0102).Set(at::Flags100, 0x80); },
     {{rec::Vbat, 0x0102}},
     {}},
    {"long_frame_measurements",
     true,
     [](MorvaFrame& f) {
         // Long-frame voltages are in tenths and are truncated, not rounded: 2299 becomes 229 and
         // 2309 becomes 230.
         f.Set16(at::LongVin1, 2305).Set16(at::LongVin1 + 2, 2314).Set16(at::LongVin1 + 4, 2299);
         // Input currents are taken over without scaling, so 0xFFFF passes through as it is.
         f.Set16(at::LongIin1, 123).Set16(at::LongIin1 + 4, 0xFFFF);
         f.Set16(at::LongVout1, 2300).Set16(at::LongVout1 + 4, 2309);
         f.Set16(at::LongIout1, 44).Set16(at::LongIout1 + 2, 45);
         // The larger of the two loads for a phase is kept: 50 over 40 on the first, 35 over 30 on
         // the second.
         f.Set(at::LongLoad1, 50).Set(at::Load1, 40).Set(at::LongLoad2, 30).Set(at::Load1 + 1, 35);
         f.Set16(at::LongVbypass1, 2291).Set(at::Ioutpk1, 60);
         // The single-byte voltages of 99 are decoys: the long frame's own 16-bit values must win.
         // The peak current set above still uses the short frame's formula, 100 * 60 / 10 = 600.
         f.Set(at::Vbat, 120).Set(at::Vbat2, 110).Set(at::Vin1, 99).Set(at::Vout1, 99);
     },
     {{rec::Vin1, 230},
      {rec::Vin2, 231},
      {rec::Vin3, 229},
      {rec::Iin1, 123},
      {rec::Iin3, 0xFFFF},
      {rec::Vout1, 230},
      {rec::Vout3, 230},
      {rec::Iout1, 44},
      {rec::Iout2, 45},
      {rec::Load1, 50},
      {rec::Load2, 35},
      {rec::Vbypass1, 229},
      {rec::Ioutpk1, 600},
      {rec::Vbat, 220}},
     {}},
    {"long_frame_whole_battery_voltage",
     true,
     [](MorvaFrame& f) { f.Set16(at::Vbat, 0xFFFF).Set(at::Flags100, 0x80); },
     {{rec::Vbat, 0xFFFF}},
     {}},
    {"long_frame_absent_voltages_stay_absent",
     true,
     [](MorvaFrame& f) {
         // 0xFFFF marks an absent value and must skip the division by ten, which would otherwise
         // turn it into a plausible-looking 6553.
         f.Set16(at::LongVin1, 0xFFFF).Set16(at::LongVout1 + 2, 0xFFFF);
         f.Set16(at::LongVbypass1 + 4, 0xFFFF);
     },
     {{rec::Vin1, 0xFFFF}, {rec::Vout2, 0xFFFF}, {rec::Vbypass3, 0xFFFF}},
     {}},
};
// GoogleTest needs these names to be unique and made of letters, digits and underscores, so a new
// case's name has to follow that too.
INSTANTIATE_TEST_SUITE_P(Cases, MorvaFrameTable, ::testing::ValuesIn(FRAME_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

// Each decoder accepts its own length only, and a null buffer is refused even with the right
// length. The frames carry nominal code 102, so a code still at 0 shows that a refused frame left
// that field alone.
TEST(MorvaDecoder, RefusesFramesOfAnotherLength) {
    MorvaFrame shortFrame, longFrame(true);
    auto dev = NewRecord();
    DECODER_STATE state;
    const auto& s = shortFrame.Bytes();
    const auto& l = longFrame.Bytes();
    EXPECT_FALSE(DecodeMorvaAnswer(s.data(), int(s.size()) - 1, *dev, state, Context(T0)));
    EXPECT_FALSE(DecodeMorvaAnswer(l.data(), int(l.size()), *dev, state, Context(T0)));
    EXPECT_FALSE(DecodeMorvaAnswerB0(s.data(), int(s.size()), *dev, state, Context(T0)));
    EXPECT_FALSE(DecodeMorvaAnswerB0(nullptr, MORVA_B0_FRAME_LENGTH, *dev, state, Context(T0)));
    EXPECT_EQ(dev->NominalCode, 0);
}

// Status part -----------------------------------------------------------------------------

// One device's answers in a row.
struct Answers {
    std::unique_ptr<SM_DEV> Dev = MorvaRecord();
    DECODER_STATE State;
    BYTE Delay = 0;
    static std::unique_ptr<SM_DEV> MorvaRecord() {
        auto dev = NewRecord();
        dev->DeviceType = DEVTYPE_MORVA;
        return dev;
    }
    // The frame is taken by value because decoding writes its check value; this also lets callers
    // pass temporaries and reuse their own frame.
    void At(DWORD now, MorvaFrame frame) { frame.Decode(*Dev, State, Context(now, Delay)); }
    WORD StatusWord() const { return Dev->UPSShutStatus.StatusWord; }
    std::string StateText() const { return ReadText(*Dev, text::StateText, 30); }
};

// Bit 0x08 of the status byte is the one that becomes ST_ON_BATTERY.
MorvaFrame OnBattery(WORD runtime = 42) {
    MorvaFrame f;
    f.Set(at::Status, 0x08).Set16(at::Runtime, runtime);
    return f;
}

// The wait must exceed the delay: with a delay of 3, an answer 3 seconds after the first sighting
// changes nothing and one after 4 seconds is taken. Until then even the raw status stays at its
// old value.
TEST(MorvaStatus, ChangeIsTakenAfterMoreThanTheDelay) {
    Answers a;
    a.Delay = 3;
    a.Dev->CommStatus = COMM_OK;
    CopyText(a.Dev->CommText, "OK");
    a.Dev->AnswerTime = T0 - 1;
    a.At(T0, OnBattery());
    a.At(T0 + 3, OnBattery());
    EXPECT_EQ(a.Dev->StatusBits, 0);
    EXPECT_EQ(ReadField(*a.Dev, rec::RawStatus), 0u);
    EXPECT_EQ(a.StatusWord(), 0);
    a.At(T0 + 4, OnBattery());
    // Status bit n is also spread to byte 470 + n, so 0x08 sets byte 473. The status text repeats
    // the communication text set above.
    ExpectFields(*a.Dev,
                 {{rec::RawStatus, 0x08},
                  {rec::StatusBits, 0x08},
                  {rec::PendingStatusBits, 0x08},
                  {rec::Byte(470 + 3), 1},
                  {rec::Byte(470 + 2), 0},
                  {rec::Byte(478), 1},
                  {rec::Byte(479), 0},
                  {rec::StatusWord, ST_ON_BATTERY},
                  {rec::BatteryCount, 1}},
                 {{404, 12, "a=0800-0000"},
                  {text::StateText, 30, "t4 t2 42 t3"},
                  {text::CurrentStateText, 30, "t4 t2 42 t3"},
                  {text::StatusText, 30, "OK"}});
    // The status time is expected to match the record's earlier answer time, not the time of the
    // confirming answer.
    EXPECT_EQ(a.Dev->StatusTime, T0 - 1);
}

// A delay of 0 is a case of its own: two answers in the same second are 0 seconds apart, which the
// "more than the delay" rule would refuse.
TEST(MorvaStatus, ZeroDelayTakesTheSecondAnswer) {
    Answers a;
    a.At(T0, OnBattery());
    EXPECT_EQ(a.StatusWord(), 0);
    a.At(T0 + 1, OnBattery());
    EXPECT_EQ(a.StatusWord(), ST_ON_BATTERY);
    // And in the same second too: nothing needs to pass but the first sighting, so a device
    // asked again at once confirms its change at once.
    Answers b;
    b.At(T0, OnBattery());
    EXPECT_EQ(b.StatusWord(), 0);
    b.At(T0, OnBattery());
    EXPECT_EQ(b.StatusWord(), ST_ON_BATTERY);
}

// When the next answer can take a change seen once: at once with no delay, else in the first
// second more than the delay after the first sighting; the earlier of a status and an alarm
// set waiting; none once nothing waits.
TEST(MorvaStatus, ConfirmationIsDueOnceTheNextAnswerCanTakeTheChange) {
    // A zero time means that nothing waits. With first sightings at T0 + 2 and T0 and a delay of
    // 1, the earlier one counts: T0 + 1 + 1 = T0 + 2. The delay of 255 checks that adding one does
    // not wrap in a byte.
    struct {
        DWORD StatusSince, AlarmSince;
        BYTE Delay;
        DWORD From;
    } cases[] = {
        {0, 0, 0, 0},           {T0, 0, 0, T0},          {T0, 0, 3, T0 + 4},
        {0, T0 + 1, 3, T0 + 5}, {T0 + 2, T0, 1, T0 + 2}, {0, T0, 255, T0 + 256},
    };
    for (const auto& c : cases) {
        DECODER_STATE state;
        state.StatePendingSince = c.StatusSince;
        state.PendingSince = c.AlarmSince;
        EXPECT_EQ(ConfirmationFrom(state, c.Delay), c.From)
            << c.StatusSince << " " << c.AlarmSince << " " << int(c.Delay);
    }
    Answers a;
    a.Delay = 2;
    a.At(T0, OnBattery());
    EXPECT_EQ(ConfirmationFrom(a.State, a.Delay), T0 + 3);
    a.At(T0 + 3, OnBattery());
    EXPECT_EQ(a.StatusWord(), ST_ON_BATTERY);
    EXPECT_EQ(ConfirmationFrom(a.State, a.Delay), 0u);
}

// An answer equal to the accepted status ends the wait, so a one-off change is forgotten however
// long polling goes on.
TEST(MorvaStatus, ASingleDifferentAnswerIsNeverTaken) {
    Answers a;
    a.At(T0, OnBattery());
    for (DWORD t = T0 + 1; t < T0 + 10; ++t) a.At(t, MorvaFrame());
    EXPECT_EQ(a.StatusWord(), 0);
    EXPECT_EQ(a.Dev->StatusBits, 0);
    EXPECT_EQ(a.State.PendingSince, 0u);
}

// The wait belongs to the exact value seen, not to the fact that something differs. The new value
// at T0 + 2 starts its own count, so it is taken at T0 + 5, 3 seconds later.
TEST(MorvaStatus, AnotherChangeRestartsTheWait) {
    Answers a;
    a.Delay = 2;
    a.At(T0, OnBattery());
    MorvaFrame low = OnBattery();
    low.Set(at::Status, 0x18);
    a.At(T0 + 2, low);
    a.At(T0 + 3, low); // 3 s after the first change, 1 s after this one
    EXPECT_EQ(a.StatusWord(), 0);
    a.At(T0 + 5, low);
    EXPECT_EQ(a.StatusWord(), ST_ON_BATTERY | ST_LOW_BATTERY);
    EXPECT_EQ(a.StateText(), "t5");
}

// The agent clock is the system time: set back an hour while a change waits, the change is
// still taken once it has held for the delay, not an hour later.
TEST(MorvaStatus, ClockSetBackRestartsTheWait) {
    Answers a;
    a.Delay = 3;
    a.At(T0 + 3600, OnBattery());
    // An unsigned difference between this time and the first sighting would wrap to a huge number
    // and confirm the change at once. The wait has to start again from T0, which makes T0 + 4 the
    // first second that can take it.
    a.At(T0, OnBattery());
    a.At(T0 + 3, OnBattery());
    EXPECT_EQ(a.StatusWord(), 0);
    a.At(T0 + 4, OnBattery());
    EXPECT_EQ(a.StatusWord(), ST_ON_BATTERY);
}

// Only the status part waits for the delay; the runtime from the very same answer is stored
// immediately.
TEST(MorvaStatus, MeasurementsAreWrittenAtOnce) {
    Answers a;
    a.Delay = 60;
    a.At(T0, OnBattery(17));
    EXPECT_EQ(a.Dev->Runtime, 17);
    EXPECT_EQ(a.StatusWord(), 0);
}

// These cases fix the precedence. On battery (0x08) outranks 0x02, which outranks 0x80, and 0x08
// with 0x10 has a text of its own. A runtime of 65535 is left out of the text. The 0x02 alarm
// makes the status part differ from an empty record, so that the default text gets written.
TEST(MorvaStatus, StateTextRules) {
    struct {
        BYTE Status, Alarm1, Alarm2;
        WORD Runtime;
        const char* Text;
    } cases[] = {
        {0x80, 0, 0, 5, "t1"},     {0x02, 0, 0, 5, "t8"},         {0x00, 0x01, 0, 5, "t8"},
        {0x00, 0, 0x20, 5, "t8"},  {0x82, 0, 0, 5, "t8"},         {0x08, 0, 0, 5, "t4 t2 5 t3"},
        {0x88, 0, 0, 65535, "t4"}, {0x18, 0, 0, 5, "t5"},         {0x10, 0, 0, 5, "t9"},
        {0x00, 0x02, 0, 5, "t0"},  {0x8A, 0, 0, 7, "t4 t2 7 t3"},
    };
    for (const auto& c : cases) {
        Answers a;
        MorvaFrame f;
        f.Set(at::Status, c.Status).Set(at::Alarm1, c.Alarm1).Set(at::Alarm2, c.Alarm2);
        f.Set16(at::Runtime, c.Runtime);
        a.At(T0, f);
        a.At(T0 + 1, f);
        EXPECT_EQ(a.StateText(), c.Text) << int(c.Status) << " " << int(c.Alarm1);
    }
}

TEST(MorvaStatus, StateBytesAndTheirFlags) {
    Answers a;
    MorvaFrame f;
    // The twelve state bytes end just before the status byte, and consecutive values make any
    // swapped pair visible in the text.
    for (int i = 0; i < 12; ++i) f.Set(at::State + i, BYTE(0x10 + i));
    f.Set(at::Status, 0x81).Set(at::Alarm3, 0x40);
    a.At(T0, f);
    a.At(T0 + 1, f);
    EXPECT_EQ(ReadText(*a.Dev, 428, 42), "s=1011 c=1213 b=1415 r=1617-18 i=191A-1B");
    EXPECT_EQ(ReadText(*a.Dev, 404, 12), "a=8100-0040");
    ExpectFields(*a.Dev, {{rec::Byte(416), 0x10},
                          {rec::Byte(427), 0x1B},
                          {rec::Byte(402), 0x40},
                          {rec::Byte(470), 1},
                          {rec::Byte(477), 1},
                          {rec::Byte(471), 0},
                          {rec::Byte(479), 1}});
}

// Only that one bit is ignored: 0x03 in the second byte still raises the flag through bit 0.
TEST(MorvaStatus, AnyStateFlagIgnoresBit1OfTheSecondByte) {
    struct {
        BYTE First, Second, Last;
        BYTE Any;
    } cases[] = {{0, 0x02, 0, 0}, {0, 0x03, 0, 1}, {0x01, 0, 0, 1}, {0, 0, 0x80, 1}};
    for (const auto& c : cases) {
        Answers a;
        MorvaFrame f;
        f.Set(at::State, c.First).Set(at::State + 1, c.Second).Set(at::State + 11, c.Last);
        f.Set(at::Status, 0x80); // so that the status part differs from the empty record
        a.At(T0, f);
        a.At(T0 + 1, f);
        EXPECT_EQ(ReadField(*a.Dev, rec::Byte(479)), c.Any) << int(c.Second);
    }
}

// The two bits are removed before the comparison with the accepted status, so on a large unit they
// neither start a wait nor reach the record once another change is taken.
TEST(MorvaStatus, LargeUnitsIgnoreTwoStateBits) {
    Answers a;
    MorvaFrame f;
    f.Set16(at::NominalCode, 1002); // 100 kVA
    f.Set(at::State + 1, 0x08).Set(at::State + 5, 0x04);
    a.At(T0, f);
    a.At(T0 + 1, f);
    EXPECT_EQ(a.State.PendingSince, 0u); // nothing changed
    f.Set(at::Status, 0x80);
    a.At(T0 + 2, f);
    a.At(T0 + 3, f);
    EXPECT_EQ(a.StatusWord(), ST_OVERLOAD);
    EXPECT_EQ(ReadField(*a.Dev, rec::Byte(417)), 0u);
    EXPECT_EQ(ReadField(*a.Dev, rec::Byte(421)), 0u);
    // 80 kVA keeps them.
    Answers b;
    MorvaFrame g;
    // A state byte alone counts as a change, so the second answer stores it although the status
    // byte is still 0.
    g.Set16(at::NominalCode, 802).Set(at::State + 1, 0x08);
    b.At(T0, g);
    b.At(T0 + 1, g);
    EXPECT_EQ(ReadField(*b.Dev, rec::Byte(417)), 0x08u);
}

// Two devices of one family polled in turn: each change is taken after its own delay, and a
// device whose status holds does not disturb the other's wait.
TEST(MorvaStatus, EachDeviceWaitsOnItsOwn) {
    Answers a, b;
    a.Delay = b.Delay = 2;
    // The sensor alarm is set outside the frames and enters the status word only when a change is
    // taken, which is why b still reads 0 until T0 + 7.
    b.State.SensorAlarm = true;
    a.At(T0, OnBattery());
    b.At(T0 + 1, MorvaFrame());
    a.At(T0 + 2, OnBattery());
    // b's wait starts here, so T0 + 5 is exactly its delay of 2 and too early, while a, first seen
    // on battery at T0, is already due at T0 + 4.
    b.At(T0 + 3, OnBattery());
    a.At(T0 + 4, OnBattery());
    EXPECT_EQ(a.StatusWord(), ST_ON_BATTERY);
    EXPECT_EQ(b.StatusWord(), 0);
    b.At(T0 + 5, OnBattery());
    a.At(T0 + 6, MorvaFrame());
    EXPECT_EQ(b.StatusWord(), 0);
    b.At(T0 + 7, OnBattery());
    EXPECT_EQ(b.StatusWord(), ST_ON_BATTERY | ST_SENSOR_ALARM);
    EXPECT_EQ(a.StatusWord(), ST_ON_BATTERY); // a's return is still pending
    a.At(T0 + 9, MorvaFrame());
    EXPECT_EQ(a.StatusWord(), 0);
}

} // namespace
