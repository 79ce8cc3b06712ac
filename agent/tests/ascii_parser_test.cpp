/*
 * Checks how answers from KELTA and KAVOR-family devices are turned into SM_DEV record fields, and
 * how changes in the status bytes are held back for a delay before they count. Builders assemble
 * raw answers byte by byte, and Line passes them to ParseAsciiAnswer with a set of records and
 * their decoder states. The tables compare record fields before and after one answer, while the
 * later tests look at flagged answers, the choice of records and what is reported back.
 * AsciiDevice skips the parser and feeds status bytes straight to UpdateAsciiStatus. Time goes in
 * as a plain number, so no test has to sleep.
 */
#include "agent/link/ascii_parser.h"

#include "agent/link/answer_time.h"
#include "agent/tests/decoder_test_support.h"
#include "common/config/device_type.h"

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>

namespace {

constexpr DWORD T0 = 1'700'000'000; // Tue Nov 14 22:13:20 2023 UTC
constexpr BYTE CR = 0x0D, STX = 0x02, ETX = 0x03;
constexpr BYTE PORT = 1; // records on it have ComIndex 0

// Runs the tests in UTC, whatever the machine's zone.
class UtcZone : public ::testing::Environment {
  public:
    // The saved value stays empty when TZ was not set at all, which TearDown needs to tell from a
    // TZ set to some text. tzset makes the C library take up the new zone; the tests that compare
    // answer-time text rely on it.
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> saved;
};
// The call runs while globals are initialised, before the tests start, and googletest takes
// ownership of the object, so nothing here deletes it.
const auto* const utc = ::testing::AddGlobalTestEnvironment(new UtcZone);

// A KELTA answer: "(" at 0, then "0" characters up to the CR at position end.
class KeltaAnswer {
  public:
    // The size is end + 1 because end is the index of the CR: an answer with its CR at 20 has 21
    // bytes. The parentheses matter, since braces would make a two-element list.
    explicit KeltaAnswer(int end) : bytes(end + 1, '0') {
        bytes[0] = '(';
        bytes[end] = CR;
    }
    // Overwrites places and never lengthens the answer; at() throws if the text runs past the last
    // byte. It returns a reference for chaining, so a case that returns .bytes copies the vector
    // before the temporary builder goes away.
    KeltaAnswer& Put(int i, const char* text) {
        for (; *text; ++text) bytes.at(i++) = BYTE(*text);
        return *this;
    }
    std::vector<BYTE> bytes;
};

// Positions in the KELTA answers.
namespace kelta {
// The index of the CR in each answer. KELTA answers carry no code letters, so their length tells
// them apart: one with its CR at 30 is expected to be of unknown kind.
constexpr int QmdEnd = 47, QgsEnd = 75, QwsEnd = 65, QbvEnd = 20, QbvLongEnd = 22;
constexpr int Model = 1, Power = 17, PowerFactor = 25, NomVout = 36, Cells = 40, CellVolts = 43;
constexpr int Vin = 1, Fin = 7, Vout = 12, Fout = 18, Iout = 23, Load = 29, Vbat = 45,
              Temperature = 57, OutputState = 63, OnBattery = 65, LowBattery = 66, Bypass = 67,
              Fault = 68, Test = 70, Flag71 = 71, Flag72 = 72, BatteryBad = 73;
constexpr int Charge = 13, Runtime = 17;
} // namespace kelta

// A KAVOR-family record: STX, address + 21h, one byte, the two-letter code, the data length
// as two nibble characters, length data characters "0", four check characters and ETX.
class KavorAnswer {
  public:
    // The 7 leading bytes and the 5 trailing ones (four check characters and ETX) come on top of
    // the data, so a GI record with 56 data characters has 68 bytes. The check characters stay "0"
    // and are not computed: the parser learns of a wrong sum from the BadChecksum flag of the
    // answer.
    KavorAnswer(const char* code, int length, BYTE address = 0) : bytes(7 + length + 5, '0') {
        bytes[0] = STX;
        bytes[1] = BYTE(address + 0x21);
        bytes[2] = 0x20;
        bytes[3] = BYTE(code[0]);
        bytes[4] = BYTE(code[1]);
        // The length is written as nibble characters too: 56 is 38h and gives "38", while 44 is
        // 2Ch and gives "2<".
        Hex(5, length, 2);
        bytes.back() = ETX;
    }
    KavorAnswer& Put(int i, const char* text) {
        for (; *text; ++text) bytes.at(i++) = BYTE(*text);
        return *this;
    }
    // value as digits nibble characters (each nibble + 30h), most significant first.
    KavorAnswer& Hex(int i, unsigned value, int digits) {
        // Fills from the last place backwards, taking the low nibble each time. Nibbles above 9
        // become the characters ':' to '?', not 'A' to 'F': 500 is 1F4h and gives "1?4". Bits that
        // do not fit in the given digits are dropped without notice.
        for (int k = digits - 1; k >= 0; --k, value >>= 4)
            bytes.at(i + k) = BYTE('0' + (value & 15));
        return *this;
    }
    std::vector<BYTE> bytes;
};

// Positions in the KAVOR records (data start at 7).
namespace kavor {
// The four GI texts take 16, 16, 12 and 12 places and so fill the 56 data characters exactly, from
// 7 to 62.
constexpr int GiCode = 7, GiModel = 23, GiFirmware = 39, GiModelCode = 51;
constexpr int GnKva = 7, GnKw = 12, GnNomVbat = 17, Gn336 = 20, GnNomVout = 23, Gn670 = 26;
// RS of type 21 (5 status bytes); types 30 and 31 have 12 status bytes and their values 7
// places later.
constexpr int Status = 7, Fin = 12, Vin1 = 15, Fout = 18, Vout1 = 21, Load1 = 24, Fbypass = 26,
              Vbypass1 = 29, Vbat = 32, Charge = 36, Runtime = 38;
// Twelve status bytes from 7 end at 18, so the first value moves from 12 to 19. The Sts, Dbx and
// temperature positions below are final and must not be shifted again.
constexpr int Shift = 7; // types 30, 31
constexpr int Sts332 = 39;
constexpr int Temperature = 41, Vin2 = 43, Vin3 = 46, Vout2 = 49, Load2 = 52, Vbypass2 = 54,
              Vout3 = 57, Load3 = 60, Vbypass3 = 62;
constexpr int DbxIout1 = 28, DbxIout2 = 31, DbxIout3 = 34, DbxIoutpk1 = 37, DbxIoutpk2 = 40,
              DbxIoutpk3 = 43, DbxVbat = 46, DbxIbat = 49, DbxTemperature = 52;
constexpr int ReIout1 = 23, ReIout2 = 27, ReIout3 = 31;
constexpr int StsIoutpk1 = 10, StsIoutpk2 = 13, StsIoutpk3 = 22, StsIbat = 25, Sts334 = 28;
constexpr int Counters = 7;
// Each length ends with the last field that it holds: 36 characters reach place 42, the end of the
// temperature; 42 reach 48, the end of Vin3; 58 reach 64, the end of Vbypass3.
constexpr int SinglePhase = 36, ThreeOne = 42, ThreePhase = 58; // RS data lengths
} // namespace kavor

// The records of one local line and their decoder states.
struct Line {
    // Owns the records, while the array below holds plain pointers to them. The records live on
    // the heap, so those pointers stay good when this vector grows.
    std::vector<std::unique_ptr<SM_DEV>> owned;
    SM_DEV* records[SM_DEV_COUNT];
    DECODER_STATE states[SM_DEV_COUNT];
    Line() {
        for (auto& r : records) r = owned.emplace_back(NewRecord()).get();
    }
    // Makes record i one that an answer on PORT can reach: it has a name, and its ComIndex is left
    // as it was. CommStatus starts as a timeout so that a later COMM_OK can only have come from
    // the parser.
    SM_DEV& Add(int i, BYTE type, BYTE address = 0) {
        SM_DEV& dev = *records[i];
        CopyText(dev.Name, "UPS");
        dev.DeviceType = type;
        dev.Address = address;
        dev.CommStatus = COMM_TIMEOUT;
        // Raw398 begins at record offset 398, so index 18 is the byte at 416. With its 08h bit
        // clear the status tests would start from "output off" and not from normal running.
        if (type == DEVTYPE_KAVOR) dev.Raw398[416 - 398] = 0x08; // output on at start
        return dev;
    }
    // The answer is passed by reference because the parser writes to it: SentKind, SkipRaises and
    // GiRecords are read back by the caller. The overload below hides its answer, so use this one
    // when those results matter.
    int Parse(ASCII_ANSWER& answer, DWORD now, BYTE delay = 0) {
        return ParseAsciiAnswer(answer, records, states, Context(now, delay));
    }
    int Parse(const std::vector<BYTE>& bytes, BYTE family, DWORD now, BYTE delay = 0) {
        ASCII_ANSWER answer = Answer(bytes, family);
        return Parse(answer, now, delay);
    }
    static ASCII_ANSWER Answer(const std::vector<BYTE>& bytes, BYTE family) {
        ASCII_ANSWER answer;
        // Borrows the vector's memory, so the bytes must outlive the returned answer. A temporary
        // vector is fine within a single Parse call, but not for an answer kept in a variable.
        answer.Bytes = bytes.data();
        answer.Length = int(bytes.size());
        answer.SentFamily = family;
        answer.PortNumber = PORT;
        return answer;
    }
};

// An answer, the record as it was before, and the record fields expected after.
struct RecordCase {
    const char* Name;
    BYTE Type;
    // A function rather than finished bytes, so the answer is built when its test runs, and a Put
    // outside the answer throws inside that test and not during start-up.
    std::function<std::vector<BYTE>()> Answer;
    std::vector<EXPECT_FIELD> Before;
    std::vector<EXPECT_FIELD> Fields;
    std::vector<EXPECT_TEXT> Texts;
};

class AsciiRecordTable : public ::testing::TestWithParam<RecordCase> {};

TEST_P(AsciiRecordTable, WritesTheRecord) {
    const RecordCase& c = GetParam();
    Line line;
    SM_DEV& dev = line.Add(0, c.Type);
    // Written after Add, so a case may replace the "output on" preset at 416. Presets also show
    // which bits the parser leaves alone and which old values it clears.
    for (const auto& b : c.Before) WriteField(dev, b.Field, b.Value);
    const auto bytes = c.Answer();
    ASSERT_EQ(line.Parse(bytes, c.Type, T0), ASCII_PARSED);
    EXPECT_EQ(dev.CommStatus, COMM_OK);
    EXPECT_EQ(dev.AnswerTime, T0);
    ExpectFields(dev, c.Fields, c.Texts);
}

// These stand before the tables because globals of one source file are initialised in order, and
// the tables copy them.
const FIELD B416 = rec::Byte(416), B417 = rec::Byte(417), B418 = rec::Byte(418),
            B419 = rec::Byte(419), B420 = rec::Byte(420);

// In the power place a non-digit counts as zero but keeps its weight: "00001#5" is 1*100 + 0*10 +
// 5 = 105. Results are cut to 16 bits, so 70000 is stored as 4464.
const RecordCase KELTA_CASES[] = {
    {"qmd",
     DEVTYPE_KELTA,
     [] {
         // Power 150 with a factor of 80 percent gives 150 * 80 / 100 = 120, and 12 cells of 13.5
         // give a battery voltage of 162. Byte 522 is preset so that its clearing can be seen.
         return KeltaAnswer(kelta::QmdEnd)
             .Put(kelta::Model, "KELTA-ONE 3000X")
             .Put(kelta::Power, "0000150")
             .Put(kelta::PowerFactor, "80")
             .Put(kelta::NomVout, "230")
             .Put(kelta::Cells, "12")
             .Put(kelta::CellVolts, "13.5")
             .bytes;
     },
     {{rec::Byte(522), 0x55}},
     {{rec::NompowerKVA, 150},
      {rec::NompowerKW, 120},
      {rec::NomVout, 230},
      {rec::NomVbat, 12 * 135 / 10},
      {rec::IOConf, '1'},
      {rec::UPSType, '4'},
      {rec::Byte(522), 0}},
     {{506, 16, "KELTA-ONE 3000X"}}},
    {"qmd_power_without_leading_digits",
     DEVTYPE_KELTA,
     [] { return KeltaAnswer(kelta::QmdEnd).Put(kelta::Power, "#####20").bytes; },
     {},
     {{rec::NompowerKVA, 20}},
     {}},
    {"qmd_power_place_without_digit_counts_zero",
     DEVTYPE_KELTA,
     [] { return KeltaAnswer(kelta::QmdEnd).Put(kelta::Power, "00001#5").bytes; },
     {},
     {{rec::NompowerKVA, 105}},
     {}},
    {"qmd_power_kept_in_16_bits",
     DEVTYPE_KELTA,
     [] { return KeltaAnswer(kelta::QmdEnd).Put(kelta::Power, "0070000").bytes; },
     {},
     {{rec::NompowerKVA, 70000 - 65536}},
     {}},
    // "##" reads as 65393 (two digits of -13); the product needs 32 bits.
    {"qmd_large_power_with_power_factor_of_non_digits",
     DEVTYPE_KELTA,
     [] {
         // Unlike the power, the factor takes '#' (35) minus '0' (48) as -13, so "##" is -13 * 10
         // - 13 = -143, which is 65393 in 16 bits. The product 2,615,720,000 fits an unsigned
         // 32-bit number but not a signed one; divided by 100 and cut to 16 bits it leaves 8336.
         return KeltaAnswer(kelta::QmdEnd)
             .Put(kelta::Power, "0040000")
             .Put(kelta::PowerFactor, "##")
             .bytes;
     },
     {},
     {{rec::NompowerKVA, 40000}, {rec::NompowerKW, WORD(40000u * 65393u / 100u)}},
     {}},
    {"qgs_values",
     DEVTYPE_KELTA,
     [] {
         // Places with a decimal point are stored in tenths without it: "50.1" becomes 501 and
         // "054.6" becomes 546. Iin1 is expected to be FFFFh although no input current was put
         // into the answer.
         return KeltaAnswer(kelta::QgsEnd)
             .Put(kelta::Vin, "229")
             .Put(kelta::Fin, "50.1")
             .Put(kelta::Vout, "230")
             .Put(kelta::Fout, "49.9")
             .Put(kelta::Iout, "012.5")
             .Put(kelta::Load, "045")
             .Put(kelta::Vbat, "054.6")
             .Put(kelta::Temperature, "031")
             .bytes;
     },
     {},
     {{rec::Vin1, 229},
      {rec::Fin, 501},
      {rec::Vout1, 230},
      {rec::Fout, 499},
      {rec::Iout1, 125},
      {rec::Load1, 45},
      {rec::Vbat, 546},
      {rec::Temperature, 31},
      {rec::Iin1, 0xFFFF}},
     {}},
    {"qgs_output_state_00",
     DEVTYPE_KELTA,
     [] { return KeltaAnswer(kelta::QgsEnd).Put(kelta::OutputState, "00").bytes; },
     {{B416, 0x08}, {B417, 0x04}},
     {{B416, 0x00}, {B417, 0x00}},
     {}},
    {"qgs_output_state_01",
     DEVTYPE_KELTA,
     [] {
         // The state pair decides bit 08h of byte 416 and bit 04h of byte 417: "00" clears both,
         // "01" sets both, "10" sets the first and clears the second, and "11" leaves both as they
         // were. The bypass flag adds 08h to byte 417 on its own, which makes 0Ch here.
         return KeltaAnswer(kelta::QgsEnd)
             .Put(kelta::OutputState, "01")
             .Put(kelta::Bypass, "1")
             .bytes;
     },
     {},
     {{B416, 0x08}, {B417, 0x0C}},
     {}},
    {"qgs_output_state_01_bypass_flag_last",
     DEVTYPE_KELTA,
     [] { return KeltaAnswer(kelta::QgsEnd).Put(kelta::OutputState, "01").bytes; },
     {},
     {{B416, 0x08}, {B417, 0x04}},
     {}},
    {"qgs_output_state_10",
     DEVTYPE_KELTA,
     [] { return KeltaAnswer(kelta::QgsEnd).Put(kelta::OutputState, "10").bytes; },
     {{B417, 0x04}},
     {{B416, 0x08}, {B417, 0x00}},
     {}},
    {"qgs_output_state_11_changes_nothing",
     DEVTYPE_KELTA,
     [] { return KeltaAnswer(kelta::QgsEnd).Put(kelta::OutputState, "11").bytes; },
     {{B416, 0x08}, {B417, 0x04}},
     {{B416, 0x08}, {B417, 0x04}},
     {}},
    {"qgs_flags",
     DEVTYPE_KELTA,
     [] {
         // Six flags are raised while the state pair stays "00". The battery flags give 03h in
         // byte 416, and the other four places and the fault are spread over bytes 418 to 420. The
         // preset 80h and 60h must survive, which shows that neighbouring bits are not
         // overwritten.
         return KeltaAnswer(kelta::QgsEnd)
             .Put(kelta::OnBattery, "11")
             .Put(kelta::Fault, "1")
             .Put(kelta::Test, "1111")
             .bytes;
     },
     {{B418, 0x80}, {B419, 0x60}},
     {{B416, 0x03}, {B417, 0x00}, {B418, 0x81}, {B419, 0x73}, {B420, 0x08}},
     {}},
    {"qgs_flags_cleared",
     DEVTYPE_KELTA,
     [] { return KeltaAnswer(kelta::QgsEnd).Put(kelta::OutputState, "11").bytes; },
     {{B416, 0xFF}, {B417, 0xFF}, {B418, 0xFF}, {B419, 0xFF}, {B420, 0xFF}},
     {{B416, 0xFC}, {B417, 0xF7}, {B418, 0xFE}, {B419, 0xEC}, {B420, 0xF7}},
     {}},
    {"qws_flags",
     DEVTYPE_KELTA,
     [] {
         // Seven ones are set and seven bits are expected, four in byte 428 (95h) and three in
         // byte 429. The two high bits of 429 are preset and must stay, giving E5h.
         KeltaAnswer a(kelta::QwsEnd);
         for (int i : {1, 8, 10, 14, 33, 51, 62}) a.Put(i, "1");
         return a.bytes;
     },
     {{rec::Byte(429), 0xC0}},
     {{rec::Byte(428), 0x80 | 0x10 | 0x04 | 0x01}, {rec::Byte(429), 0xC0 | 0x20 | 0x04 | 0x01}},
     {}},
    {"qbv_short",
     DEVTYPE_KELTA,
     [] {
         // With the CR at 20 the runtime has the three places 17 to 19. In the longer form below
         // the CR is at 22, which leaves five places, enough for 12345.
         return KeltaAnswer(kelta::QbvEnd)
             .Put(kelta::Charge, "097")
             .Put(kelta::Runtime, "035")
             .bytes;
     },
     {},
     {{rec::Charge, 97}, {rec::Runtime, 35}},
     {}},
    {"qbv_long",
     DEVTYPE_KELTA,
     [] {
         return KeltaAnswer(kelta::QbvLongEnd)
             .Put(kelta::Charge, "100")
             .Put(kelta::Runtime, "12345")
             .bytes;
     },
     {},
     {{rec::Charge, 100}, {rec::Runtime, 12345}},
     {}},
    {"unknown_length_stores_nothing",
     DEVTYPE_KELTA,
     [] { return KeltaAnswer(30).Put(1, "99999999999999999999999999").bytes; },
     {{rec::Vin1, 7}},
     {{rec::Vin1, 7}, {rec::Charge, 0}},
     {}},
};
// The case name becomes part of the test name, so names must be unique within the table and hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kelta, AsciiRecordTable, ::testing::ValuesIn(KELTA_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

// An RS record of type 21 with every value set; status byte 416 "8" (output on).
KavorAnswer KavorRs(int length) {
    // Each value differs from the others, so a field read from a wrong place or stored in a wrong
    // member shows up as a mismatch.
    KavorAnswer a("RS", length);
    // The character '8' is 38h, and its bit 08h means output on. The other four status places keep
    // '0', which is 30h.
    a.Put(kavor::Status, "8");
    a.Hex(kavor::Fin, 500, 3).Hex(kavor::Vin1, 229, 3).Hex(kavor::Fout, 499, 3);
    a.Hex(kavor::Vout1, 230, 3).Hex(kavor::Load1, 45, 2).Hex(kavor::Fbypass, 501, 3);
    a.Hex(kavor::Vbypass1, 228, 3).Hex(kavor::Vbat, 2720, 4).Hex(kavor::Charge, 97, 2);
    a.Hex(kavor::Runtime, 35, 3).Hex(kavor::Temperature, 31, 2);
    // The extra phases may be written only when the data is long enough. With 36 data characters
    // the record has 48 bytes, so Vin2 at 43 would overwrite the check characters and Vin3, ending
    // at 48, would make at() throw.
    if (length >= kavor::ThreeOne) a.Hex(kavor::Vin2, 231, 3).Hex(kavor::Vin3, 232, 3);
    if (length >= kavor::ThreePhase) {
        a.Hex(kavor::Vout2, 233, 3).Hex(kavor::Load2, 46, 2).Hex(kavor::Vbypass2, 234, 3);
        a.Hex(kavor::Vout3, 235, 3).Hex(kavor::Load3, 47, 2).Hex(kavor::Vbypass3, 236, 3);
    }
    return a;
}
// Nonzero values to start from, so that the shorter RS records must really clear the phases they
// lack.
const std::vector<EXPECT_FIELD> PHASES_SET = {
    {rec::Vin2, 1},  {rec::Vin3, 1},  {rec::Vout2, 1},    {rec::Vout3, 1},
    {rec::Load2, 1}, {rec::Load3, 1}, {rec::Vbypass2, 1}, {rec::Vbypass3, 1}};

const RecordCase KAVOR_CASES[] = {
    {"gi",
     DEVTYPE_KAVOR,
     [] {
         // The code of 16 characters is kept whole, but the model, also of 16, is kept to 15 and
         // loses its final 9. IOConf and UPSType hold the characters '3' and '1', not numbers.
         return KavorAnswer("GI", 56)
             .Put(kavor::GiCode, "ABCDEFGHIJKLMNOP")
             .Put(kavor::GiModel, "MODEL-0123456789")
             .Put(kavor::GiFirmware, "FW 01.02.03x")
             .Put(kavor::GiModelCode, "31xx1x52x3yz")
             .bytes;
     },
     {},
     {{rec::IOConf, '3'},
      {rec::UPSType, '1'},
      {rec::Byte(662), '1'},
      {rec::ModelDigit, '5'},
      {rec::Byte(667), '3'},
      {rec::Byte(668), 'y'},
      {rec::Byte(669), 0},
      {rec::V554, 2},
      {rec::Byte(504), 0},
      {rec::Byte(536), 0}},
     {{488, 17, "ABCDEFGHIJKLMNOP"}, {506, 17, "MODEL-012345678"}, {524, 13, "FW 01.02.03x"}}},
    {"gn_kavor",
     DEVTYPE_KAVOR,
     [] {
         // IOConf, itself written by a GI answer, decides how the power is scaled. With '3' it is
         // divided by 100 and the remainder dropped: 100000 becomes 1000 and 80099 becomes 800.
         return KavorAnswer("GN", 22)
             .Hex(kavor::GnKva, 100000, 5)
             .Hex(kavor::GnKw, 80099, 5)
             .Hex(kavor::GnNomVbat, 480, 3)
             .Hex(kavor::Gn336, 0x123, 3)
             .Hex(kavor::GnNomVout, 230, 3)
             .Hex(kavor::Gn670, 0xABC, 3)
             .bytes;
     },
     {{rec::IOConf, '3'}},
     {{rec::NompowerKVA, 1000},
      {rec::NompowerKW, 800},
      {rec::NomVbat, 480},
      {rec::V336, 0x123},
      {rec::NomVout, 230},
      {rec::V670, 0xABC}},
     {}},
    {"gn_kavor_single_phase_power_undivided",
     DEVTYPE_KAVOR,
     [] {
         // With IOConf '1' nothing is divided, so the five nibbles 12345h are cut to the 16 bits
         // 2345h.
         return KavorAnswer("GN", 22).Hex(kavor::GnKva, 0x12345, 5).Hex(kavor::GnKw, 8, 5).bytes;
     },
     {{rec::IOConf, '1'}},
     {{rec::NompowerKVA, 0x2345}, {rec::NompowerKW, 8}},
     {}},
    {"gn_sts",
     DEVTYPE_STS,
     [] {
         // An STS record keeps its old NompowerKVA of 7 although the answer carries 100000; the
         // remaining GN values are stored as usual.
         return KavorAnswer("GN", 22)
             .Hex(kavor::GnKva, 100000, 5)
             .Hex(kavor::Gn336, 0x123, 3)
             .Hex(kavor::GnNomVout, 230, 3)
             .Hex(kavor::Gn670, 7, 3)
             .bytes;
     },
     {{rec::NompowerKVA, 7}},
     {{rec::NompowerKVA, 7}, {rec::V336, 0x123}, {rec::NomVout, 230}, {rec::V670, 7}},
     {}},
    {"gn_dbx_stores_nothing",
     DEVTYPE_DBX,
     [] { return KavorAnswer("GN", 22).Hex(kavor::Gn336, 0x123, 3).bytes; },
     {},
     {{rec::V336, 0}},
     {}},
    {"rs_kavor_three_phase",
     DEVTYPE_KAVOR,
     [] { return KavorRs(kavor::ThreePhase).bytes; },
     {},
     {{rec::Fin, 500},   {rec::Vin1, 229},    {rec::Fout, 499},       {rec::Vout1, 230},
      {rec::Load1, 45},  {rec::Fbypass, 501}, {rec::Vbypass1, 228},   {rec::Vbat, 2720},
      {rec::Charge, 97}, {rec::Runtime, 35},  {rec::Temperature, 31}, {rec::Vin2, 231},
      {rec::Vin3, 232},  {rec::Vout2, 233},   {rec::Load2, 46},       {rec::Vbypass2, 234},
      {rec::Vout3, 235}, {rec::Load3, 47},    {rec::Vbypass3, 236},   {B416, '8'},
      {B417, '0'},       {B420, '0'},         {rec::Byte(421), 0}},
     {}},
    {"rs_kavor_three_one",
     DEVTYPE_KAVOR,
     [] { return KavorRs(kavor::ThreeOne).bytes; },
     PHASES_SET,
     {{rec::Vin2, 231}, {rec::Vin3, 232}, {rec::Vout2, 0}, {rec::Load3, 0}, {rec::Vbypass3, 0}},
     {}},
    {"rs_kavor_single_phase",
     DEVTYPE_KAVOR,
     [] { return KavorRs(kavor::SinglePhase).bytes; },
     PHASES_SET,
     {{rec::Temperature, 31},
      {rec::Vin2, 0},
      {rec::Vin3, 0},
      {rec::Vout2, 0},
      {rec::Vout3, 0},
      {rec::Load2, 0},
      {rec::Load3, 0},
      {rec::Vbypass2, 0},
      {rec::Vbypass3, 0}},
     {}},
    {"rs_kavor_output_off_has_no_frequency",
     DEVTYPE_KAVOR,
     [] { return KavorRs(kavor::SinglePhase).Put(kavor::Status, "0").bytes; },
     {},
     {{rec::Fout, 0}, {rec::Vin1, 229}},
     {}},
    {"rs_kavor_runtime_unknown",
     DEVTYPE_KAVOR,
     [] { return KavorRs(kavor::SinglePhase).Put(kavor::Runtime, "???").bytes; },
     {},
     {{rec::Runtime, 0xFFFF}},
     {}},
    {"rs_kavor_runtime_4094",
     DEVTYPE_KAVOR,
     [] { return KavorRs(kavor::SinglePhase).Put(kavor::Runtime, "\?\?>").bytes; },
     {},
     {{rec::Runtime, 4094}},
     {}},
    {"rs_kavor_flag_bytes",
     DEVTYPE_KAVOR,
     [] { return KavorRs(kavor::SinglePhase).Put(kavor::Status, "<3").bytes; },
     {{rec::Byte(667), '4'}},
     {{rec::V648, 1}, {rec::V650, 1}, {rec::Byte(542), 1}, {B417, '3'}},
     {}},
    {"rs_kavor_bypass_feed_model",
     DEVTYPE_KAVOR,
     [] { return KavorRs(kavor::SinglePhase).Put(kavor::Status, "84").bytes; },
     {{rec::Byte(667), '4'}},
     {{B417, 0x34 | 0x08}, {rec::V648, 0}, {rec::V650, 0}, {rec::Byte(542), 0}},
     {}},
    {"rs_kavor_other_model",
     DEVTYPE_KAVOR,
     [] { return KavorRs(kavor::SinglePhase).Put(kavor::Status, "84").bytes; },
     {{rec::Byte(667), '5'}},
     {{B417, 0x34}},
     {}},
    {"rs_sts",
     DEVTYPE_STS,
     [] {
         // The twelve characters run from 30h to 3Bh and are stored unchanged from byte 416 to
         // byte 427, so checking both ends shows that the whole run was copied.
         KavorAnswer a("RS", kavor::SinglePhase);
         a.Put(kavor::Status, "0123456789:;");
         a.Hex(kavor::Fin + kavor::Shift, 500, 3).Hex(kavor::Vin1 + kavor::Shift, 229, 3);
         a.Hex(kavor::Fout + kavor::Shift, 499, 3).Hex(kavor::Vout1 + kavor::Shift, 230, 3);
         a.Hex(kavor::Load1 + kavor::Shift, 45, 2).Hex(kavor::Fbypass + kavor::Shift, 501, 3);
         a.Hex(kavor::Vbypass1 + kavor::Shift, 228, 3).Hex(kavor::Sts332, 0x5A, 2);
         // Not shifted: Vbypass1 moves to 36 to 38 and Sts332 takes 39 and 40, so the temperature
         // falls on 41 just as in type 21.
         a.Hex(kavor::Temperature, 31, 2);
         return a.bytes;
     },
     {},
     {{rec::Fin, 500},
      {rec::Vin1, 229},
      {rec::Fout, 499},
      {rec::Vout1, 230},
      {rec::Load1, 45},
      {rec::Fbypass, 501},
      {rec::Vbypass1, 228},
      {rec::V332, 0x5A},
      {rec::Temperature, 31},
      {rec::Vin2, 0},
      {B416, '0'},
      {rec::Byte(427), ';'},
      {rec::Charge, 0}},
     {}},
    {"rs_dbx",
     DEVTYPE_DBX,
     [] {
         // For this type the place that holds Fout in an STS record is stored as Iin1, and Fout
         // stays 0. The preset 9 in Vin2 must survive, while a short type 21 record clears that
         // field.
         KavorAnswer a("RS", 48);
         a.Put(kavor::Status, "000000000000");
         a.Hex(kavor::Fin + kavor::Shift, 500, 3).Hex(kavor::Vin1 + kavor::Shift, 229, 3);
         a.Hex(kavor::Fout + kavor::Shift, 0x321, 3).Hex(kavor::DbxIout1, 11, 3);
         a.Hex(kavor::DbxIout2, 12, 3).Hex(kavor::DbxIout3, 13, 3).Hex(kavor::DbxIoutpk1, 21, 3);
         a.Hex(kavor::DbxIoutpk2, 22, 3).Hex(kavor::DbxIoutpk3, 23, 3).Hex(kavor::DbxVbat, 31, 3);
         a.Hex(kavor::DbxIbat, 32, 3).Hex(kavor::DbxTemperature, 0x41, 2);
         return a.bytes;
     },
     {{rec::Vin2, 9}},
     {{rec::Fin, 500},
      {rec::Vin1, 229},
      {rec::Iin1, 0x321},
      {rec::Fout, 0},
      {rec::Iout1, 11},
      {rec::Iout2, 12},
      {rec::Iout3, 13},
      {rec::Ioutpk1, 21},
      {rec::Ioutpk2, 22},
      {rec::Ioutpk3, 23},
      {rec::Vbat, 31},
      {rec::Ibat, 32},
      {rec::Temperature, 0x41},
      {rec::Vin2, 9}},
     {}},
    {"re_kavor",
     DEVTYPE_KAVOR,
     [] {
         return KavorAnswer("RE", 28)
             .Hex(kavor::ReIout1, 0x1234, 4)
             .Hex(kavor::ReIout2, 0xFFFF, 4)
             .Hex(kavor::ReIout3, 7, 4)
             .bytes;
     },
     {},
     {{rec::Iout1, 0x1234},
      {rec::Iout2, 0xFFFF},
      {rec::Iout3, 7},
      {rec::Iin1, 0xFFFF},
      {rec::Iin2, 0xFFFF},
      {rec::Iin3, 0xFFFF},
      {rec::Ioutpk1, 0xFFFF},
      {rec::Ioutpk2, 0xFFFF},
      {rec::Ioutpk3, 0xFFFF}},
     {}},
    {"re_sts",
     DEVTYPE_STS,
     [] {
         // The third peak stands at 22, apart from the first two at 10 and 13, hence the distinct
         // values. Iin1 stays 0 here, where the KAVOR form sets it to FFFFh.
         return KavorAnswer("RE", 24)
             .Hex(kavor::StsIoutpk1, 101, 3)
             .Hex(kavor::StsIoutpk2, 102, 3)
             .Hex(kavor::StsIoutpk3, 103, 3)
             .Hex(kavor::StsIbat, 104, 3)
             .Hex(kavor::Sts334, 105, 3)
             .bytes;
     },
     {},
     {{rec::Ioutpk1, 101},
      {rec::Ioutpk2, 102},
      {rec::Ioutpk3, 103},
      {rec::Ibat, 104},
      {rec::V334, 105},
      {rec::Iin1, 0}},
     {}},
    {"re_dbx_stores_nothing",
     DEVTYPE_DBX,
     [] { return KavorAnswer("RE", 28).Hex(kavor::ReIout1, 0x1234, 4).bytes; },
     {{rec::Iout1, 5}},
     {{rec::Iout1, 5}, {rec::Iin1, 0}},
     {}},
    {"rc_kavor",
     DEVTYPE_KAVOR,
     [] {
         KavorAnswer a("RC", 44);
         // Counter i gets 10 * i + 1, so the last one is 211, which still fits in two nibbles. The
         // 22 counters go to bytes 428 to 449; byte 450 keeps its preset, while 451 and 452 are
         // cleared.
         for (int i = 0; i < 22; ++i) a.Hex(kavor::Counters + 2 * i, unsigned(10 * i + 1), 2);
         return a.bytes;
     },
     {{rec::Byte(450), 0x77}, {rec::Byte(451), 0x77}, {rec::Byte(452), 0x77}},
     {{rec::Byte(428), 1},
      {rec::Byte(429), 11},
      {rec::Byte(449), 211},
      {rec::Byte(450), 0x77},
      {rec::Byte(451), 0},
      {rec::Byte(452), 0}},
     {}},
    {"unknown_code_stores_nothing",
     DEVTYPE_KAVOR,
     [] { return KavorAnswer("XX", 36).Hex(kavor::Fin, 500, 3).bytes; },
     {},
     {{rec::Fin, 0}},
     {}},
};
INSTANTIATE_TEST_SUITE_P(Kavor, AsciiRecordTable, ::testing::ValuesIn(KAVOR_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

// Parse ---------------------------------------------------------------------------------------

TEST(AsciiParse, FlaggedAnswersTouchNoRecord) {
    // When both flags are set the NAK wins over the bad check. A MORVA answer is refused for a bad
    // check but not for a NAK flag.
    struct {
        BYTE Family;
        bool Nak, Bad;
        int Result;
    } cases[] = {{DEVTYPE_KAVOR, true, false, ASCII_NAK},
                 {DEVTYPE_STS, true, true, ASCII_NAK},
                 {DEVTYPE_DBX, false, true, ASCII_BAD_CHECK},
                 {DEVTYPE_MORVA, false, true, ASCII_BAD_CHECK},
                 {DEVTYPE_MORVA, true, false, ASCII_PARSED}};
    for (const auto& c : cases) {
        Line line;
        SM_DEV& dev = line.Add(0, c.Family);
        const auto bytes = c.Family == DEVTYPE_MORVA ? std::vector<BYTE>{0xC0, 0x67}
                                                     : KavorRs(kavor::SinglePhase).bytes;
        ASCII_ANSWER answer = Line::Answer(bytes, c.Family);
        answer.NakSeen = c.Nak;
        answer.BadChecksum = c.Bad;
        EXPECT_EQ(line.Parse(answer, T0), c.Result) << int(c.Family);
        // A refused answer must leave the time at 0, so the record does not look freshly answered.
        EXPECT_EQ(dev.AnswerTime, c.Result == ASCII_PARSED ? T0 : 0u);
    }
}

TEST(AsciiParse, StampsTheAnswerTime) {
    Line line;
    SM_DEV& dev = line.Add(0, DEVTYPE_KAVOR);
    ASSERT_EQ(line.Parse(KavorRs(kavor::SinglePhase).bytes, DEVTYPE_KAVOR, T0), ASCII_PARSED);
    EXPECT_EQ(ReadText(dev, text::AnswerTimeText, 30), "Tue Nov 14 22:13:20 2023");
    EXPECT_EQ(dev.AnswerTime, T0);
    EXPECT_EQ(dev.CommStatus, COMM_OK);
}

TEST(AnswerTime, FixedEnglishFormWithABlankPaddedDay) {
    char text[30];
    FormatAnswerTime(1'000'000'000, text, sizeof text);
    EXPECT_STREQ(text, "Sun Sep  9 01:46:40 2001");
    EXPECT_EQ(std::strlen(text), ANSWER_TIME_TEXT_LENGTH);
    // The size counts the closing zero byte: with room for 10 the text is cut to 9 characters,
    // ending in the blanks before the day.
    FormatAnswerTime(0, text, 10);
    EXPECT_STREQ(text, "Thu Jan  ");
}

// Records 1 to 6 each differ from record 0 in one property that must rule them out. Record 31
// matches again, so the search must not stop at the first match or at a gap.
TEST(AsciiParse, OnlyTheAnsweringDevicesRecords) {
    Line line;
    line.Add(0, DEVTYPE_KAVOR, 1);                 // answers
    line.Add(1, DEVTYPE_KAVOR, 2);                 // another address
    line.Add(2, DEVTYPE_KAVOR, 1).ComIndex = 1;    // another port
    line.Add(3, DEVTYPE_KAVOR, 1).Connection = 3;  // served over the network
    line.Add(4, DEVTYPE_STS, 1);                   // another family
    line.Add(5, DEVTYPE_KAVOR, 1).RecordGuard = 1; // being decoded
    line.Add(6, DEVTYPE_KAVOR, 1).Name[0] = 0;     // not configured
    line.Add(31, DEVTYPE_KAVOR, 1);                // answers too
    KavorAnswer rs = KavorRs(kavor::SinglePhase);
    // The helper builds records for address 0, so the address byte is replaced here: address 1 is
    // sent as 22h.
    rs.bytes[1] = 1 + 0x21;
    ASSERT_EQ(line.Parse(rs.bytes, DEVTYPE_KAVOR, T0), ASCII_PARSED);
    for (int i = 0; i < SM_DEV_COUNT; ++i) {
        const bool answers = i == 0 || i == 31;
        EXPECT_EQ(line.records[i]->AnswerTime, answers ? T0 : 0u) << i;
        EXPECT_EQ(line.records[i]->Fin, answers ? 500 : 0) << i;
    }
}

TEST(AsciiParse, KeltaAnswersEveryKeltaRecordOfThePort) {
    Line line;
    line.Add(0, DEVTYPE_KELTA, 0);
    // A KELTA answer names no address, so the record with address 9 takes the charge as well. The
    // KAVOR record on the same port is passed over for its family.
    line.Add(1, DEVTYPE_KELTA, 9);
    line.Add(2, DEVTYPE_KAVOR, 0);
    const auto qbv = KeltaAnswer(kelta::QbvEnd).Put(kelta::Charge, "050").bytes;
    ASSERT_EQ(line.Parse(qbv, DEVTYPE_KELTA, T0), ASCII_PARSED);
    EXPECT_EQ(line.records[0]->Charge, 50);
    EXPECT_EQ(line.records[1]->Charge, 50);
    EXPECT_EQ(line.records[2]->Charge, 0);
}

TEST(AsciiParse, BinaryAnswersAreOnlyStamped) {
    Line line;
    line.Add(0, DEVTYPE_MORVA, 0);
    line.Add(1, DEVTYPE_MORVA, 1);
    std::vector<BYTE> frame(103, 0);
    // The low part of the first byte is the address, so C1h reaches the record with address 1 and
    // not the one with address 0. NominalCode staying 0 shows that the frame's values are not
    // decoded by this call.
    frame[0] = 0xC1;
    frame[1] = 0x67;
    frame[2] = 102;
    ASSERT_EQ(line.Parse(frame, DEVTYPE_MORVA, T0), ASCII_PARSED);
    EXPECT_EQ(line.records[0]->AnswerTime, 0u);
    EXPECT_EQ(line.records[1]->AnswerTime, T0);
    EXPECT_EQ(line.records[1]->CommStatus, COMM_OK);
    EXPECT_EQ(line.records[1]->NominalCode, 0);
}

// SentKind goes in as the kind that was asked for and comes out as the kind that arrived, or
// KIND_UNKNOWN. QMD, GI and GN answers raise the skip count by one, even a GN from a DBX device,
// which stores nothing. GiRecords is nonzero just for the GI row.
TEST(AsciiParse, ReportsKindsAndSkips) {
    struct {
        BYTE Family;
        std::vector<BYTE> Bytes;
        BYTE SentKind, Kind;
        int Skips;
        DWORD Gi;
    } cases[] = {
        {DEVTYPE_KELTA, KeltaAnswer(kelta::QmdEnd).bytes, KELTA_QMD, KELTA_QMD, 1, 0},
        {DEVTYPE_KELTA, KeltaAnswer(kelta::QgsEnd).bytes, KELTA_QMD, KELTA_QGS, 0, 0},
        {DEVTYPE_KELTA, KeltaAnswer(30).bytes, KELTA_QBV, KIND_UNKNOWN, 0, 0},
        {DEVTYPE_KAVOR, KavorAnswer("GI", 56).bytes, KAVOR_RS, KAVOR_GI, 1, 1},
        {DEVTYPE_STS, KavorAnswer("GN", 22).bytes, KAVOR_GN, KAVOR_GN, 1, 0},
        {DEVTYPE_DBX, KavorAnswer("GN", 22).bytes, KAVOR_GI, KAVOR_GN, 1, 0},
        {DEVTYPE_KAVOR, KavorAnswer("RC", 44).bytes, KAVOR_RC, KAVOR_RC, 0, 0},
        {DEVTYPE_KAVOR, KavorAnswer("ZZ", 4).bytes, KAVOR_RE, KIND_UNKNOWN, 0, 0},
    };
    for (const auto& c : cases) {
        Line line;
        line.Add(0, c.Family);
        ASCII_ANSWER answer = Line::Answer(c.Bytes, c.Family);
        answer.SentKind = c.SentKind;
        ASSERT_EQ(line.Parse(answer, T0), ASCII_PARSED);
        EXPECT_EQ(answer.SentKind, c.Kind) << int(c.Kind);
        EXPECT_EQ(answer.SkipRaises, c.Skips) << int(c.Kind);
        EXPECT_EQ(answer.GiRecords, c.Gi) << int(c.Kind);
    }
}

TEST(AsciiParse, GiAnnouncesTheCheckMode) {
    for (const char* digit : {"0", "1"}) {
        Line line;
        SM_DEV& dev = line.Add(0, DEVTYPE_STS);
        // The fifth character of the model code carries the check mode as a digit, and
        // KavorChecksumMode must return it as a number, 0 or 1.
        auto gi = KavorAnswer("GI", 56).Put(kavor::GiModelCode + 4, digit).bytes;
        line.Parse(gi, DEVTYPE_STS, T0);
        EXPECT_EQ(KavorChecksumMode(dev), digit[0] - '0');
    }
}

// A record shorter than its fields reads zero bytes past its end, as from a cleared buffer,
// and never the memory beyond the answer.
TEST(AsciiParse, ShortAnswersReadZerosPastTheirEnd) {
    // The header announces 8 data characters but just one follows, the status '8'. The second copy
    // is the same record padded with real zeros.
    const std::vector<BYTE> rs = {STX, 0x21, 0x20, 'R', 'S', '0', '8', '8'};
    std::vector<BYTE> padded = rs;
    padded.resize(200, 0);
    Line shortLine, paddedLine;
    shortLine.Add(0, DEVTYPE_KAVOR);
    paddedLine.Add(0, DEVTYPE_KAVOR);
    ASSERT_EQ(shortLine.Parse(rs, DEVTYPE_KAVOR, T0), ASCII_PARSED);
    ASSERT_EQ(paddedLine.Parse(padded, DEVTYPE_KAVOR, T0), ASCII_PARSED);
    // Compares the records byte for byte, so both must start out alike; a difference means that
    // something other than zero was read past the end.
    EXPECT_EQ(std::memcmp(shortLine.records[0], paddedLine.records[0], sizeof(SM_DEV)), 0);
    EXPECT_EQ(shortLine.records[0]->AnswerTime, T0);
}

// Status derivation ---------------------------------------------------------------------------

// One type 21 device whose raw status bytes the test sets before each update.
struct AsciiDevice {
    Line line;
    // A reference into line, so line has to be declared first. Add leaves the device in timeout,
    // and as these tests do not go through the parser, Online marks it as answering.
    SM_DEV& dev = Online(line.Add(0, DEVTYPE_KAVOR));
    DECODER_STATE& state = line.states[0];
    BYTE delay = 0;
    static SM_DEV& Online(SM_DEV& dev) {
        dev.CommStatus = COMM_OK;
        return dev;
    }
    void At(DWORD now) { UpdateAsciiStatus(dev, state, Context(now, delay)); }
    void Raw(int offset, BYTE value) { WriteField(dev, rec::Byte(offset), value); }
    std::string StateText() const { return ReadText(dev, text::StateText, 30); }
};

// Several conditions may set flags together, but one message is chosen: output off comes before on
// battery, and overload before bypass. The runtime is part of the on-battery text unless it is
// FFFFh.
TEST(AsciiStatus, FlagsAndMessages) {
    struct {
        BYTE S416, S417, S420;
        WORD Runtime;
        BYTE Flags;
        const char* Text;
    } cases[] = {
        {0x0A, 0, 0, 35, SB_ON_BATTERY, "t4 t2 35 t3"},
        {0x0A, 0, 0, 0xFFFF, SB_ON_BATTERY, "t4"},
        {0x0B, 0, 0, 35, SB_ON_BATTERY | SB_LOW_BATTERY, "t5"},
        {0x00, 0, 0, 35, SB_OUTPUT_OFF, "t6"},
        {0x02, 0, 0, 35, SB_OUTPUT_OFF | SB_ON_BATTERY, "t6"},
        {0x08, 0x08, 0, 35, SB_BYPASS, "t8"},
        {0x08, 0x0C, 0, 35, SB_BYPASS, "t8"},
        {0x08, 0x04, 0x08, 35, SB_FAULT, "t12"},
        {0x0A, 0x04, 0, 35, SB_ON_BATTERY, "t4 t2 35 t3"},
        {0x08, 0, 0x04, 35, SB_OVERLOAD, "t1"},
        {0x08, 0x08, 0x04, 35, SB_OVERLOAD | SB_BYPASS, "t1"},
        {0x08, 0, 0x08, 35, SB_FAULT, "t0"},
        {0x08, 0, 0x02, 35, SB_TEMPERATURE, "t0"},
    };
    for (const auto& c : cases) {
        AsciiDevice d;
        d.Raw(416, c.S416);
        d.Raw(417, c.S417);
        d.Raw(420, c.S420);
        d.dev.Runtime = c.Runtime;
        // The first update merely starts the wait. A change is taken once more than delay seconds
        // have passed, so with a delay of 0 it takes effect one second later.
        d.At(T0);
        EXPECT_EQ(d.dev.StatusBits, 0) << int(c.Flags);
        d.At(T0 + 1);
        EXPECT_EQ(d.dev.StatusBits, c.Flags) << d.StateText();
        EXPECT_EQ(d.dev.PendingStatusBits, c.Flags);
        EXPECT_EQ(d.StateText(), c.Text) << int(c.Flags);
    }
}

TEST(AsciiStatus, AcceptedChangeUpdatesTheStatusWordAndItsFlags) {
    AsciiDevice d;
    d.delay = 3;
    d.dev.CommStatus = COMM_OK;
    CopyText(d.dev.CommText, "OK");
    // The time and texts of the last answer differ from the update times, which shows below that
    // StatusTime comes from the answer and BatteryStartTime from the update that accepted the
    // change.
    d.dev.AnswerTime = T0;
    CopyText(d.dev.AnswerTimeText, "then");
    d.Raw(416, 0x0B); // on battery, low
    d.Raw(398, 0xEE);
    d.At(T0);
    // Exactly 3 seconds are not yet more than the delay of 3; the change is taken at T0 + 4.
    d.At(T0 + 3);
    EXPECT_EQ(d.dev.UPSShutStatus.StatusWord, 0);
    d.At(T0 + 4);
    ExpectFields(d.dev,
                 {{rec::StatusWord, ST_ON_BATTERY | ST_LOW_BATTERY},
                  {rec::Byte(398), ST_ON_BATTERY | ST_LOW_BATTERY},
                  {rec::Byte(472), 0},
                  {rec::Byte(473), 1},
                  {rec::Byte(474), 1},
                  {rec::Byte(477), 0},
                  {rec::Status, COMM_OK}},
                 {{text::StatusText, 30, "OK"}, {text::StatusTimeText, 30, "then"}});
    EXPECT_EQ(d.dev.StatusTime, T0);
    EXPECT_EQ(d.dev.UPSShutStatus.BatteryStartTime, T0 + 4);
}

TEST(AsciiStatus, ReturnToNormalAndRestartedWaits) {
    AsciiDevice d;
    d.delay = 2;
    d.Raw(416, 0x0A);
    d.At(T0);
    d.At(T0 + 3);
    ASSERT_EQ(d.dev.StatusBits, SB_ON_BATTERY);
    d.Raw(416, 0x0B); // low battery: a new wait
    d.At(T0 + 4);
    d.Raw(416, 0x08); // back on line before that was taken: another new wait
    // The wait counts from here, so T0 + 7 is still 2 seconds and too early. Had it counted from
    // T0 + 4, the change would already have been taken at T0 + 7. The low battery that came in
    // between never reaches the flags.
    d.At(T0 + 5);
    d.At(T0 + 7);
    EXPECT_EQ(d.dev.StatusBits, SB_ON_BATTERY);
    d.At(T0 + 8);
    EXPECT_EQ(d.dev.StatusBits, 0);
    EXPECT_EQ(d.StateText(), "t0");
    EXPECT_EQ(d.dev.UPSShutStatus.StatusWord, 0);
}

TEST(AsciiStatus, AlarmSetIsDebouncedToo) {
    AsciiDevice d;
    d.delay = 1;
    d.Raw(405, 0x04);
    d.Raw(407, 0x01);
    d.At(T0);
    d.At(T0 + 1);
    EXPECT_EQ(ReadField(d.dev, rec::Byte(470)), 0u);
    d.At(T0 + 2);
    ExpectFields(
        d.dev,
        {{rec::Byte(470), 1}, {rec::Byte(471), 0}, {rec::Byte(475), 0}, {rec::Byte(476), 1}});
    // Byte 407 keeps its 01h, so byte 470 stays 1. Clearing 405 takes 476 back to 0, and the new
    // bits in 406 and 408 raise 471 and 475. The set changes as a whole, 2 seconds after it was
    // first seen.
    d.Raw(405, 0);
    d.Raw(406, 0x02);
    d.Raw(408, 0x04);
    d.At(T0 + 3);
    d.At(T0 + 5);
    ExpectFields(
        d.dev,
        {{rec::Byte(470), 1}, {rec::Byte(471), 1}, {rec::Byte(475), 1}, {rec::Byte(476), 0}});
}

// A clock set back while a change waits restarts the wait at the new time, for the flags and
// for the alarm set alike.
TEST(AsciiStatus, ClockSetBackRestartsTheWaits) {
    AsciiDevice d;
    d.delay = 2;
    d.Raw(416, 0x0A); // on battery
    d.Raw(405, 0x04);
    d.At(T0 + 3600);
    // Earlier than the start of the wait. An elapsed time in DWORD would wrap round to a huge
    // number and pass the delay at once; the restarted wait ends at T0 + 3 instead.
    d.At(T0);
    d.At(T0 + 2);
    EXPECT_EQ(d.dev.StatusBits, 0);
    EXPECT_EQ(ReadField(d.dev, rec::Byte(476)), 0u);
    d.At(T0 + 3);
    EXPECT_EQ(d.dev.StatusBits, SB_ON_BATTERY);
    EXPECT_EQ(d.dev.UPSShutStatus.StatusWord, ST_ON_BATTERY);
    EXPECT_EQ(ReadField(d.dev, rec::Byte(476)), 1u);
}

// Two KAVOR units on one line polled in turn: each change is taken after its own delay.
TEST(AsciiStatus, EachDeviceWaitsOnItsOwn) {
    Line line;
    SM_DEV& a = line.Add(0, DEVTYPE_KAVOR, 0);
    SM_DEV& b = line.Add(1, DEVTYPE_KAVOR, 1);
    // Set from the start, yet b's status word stays 0 until its battery change is taken; then both
    // bits appear together.
    line.states[1].SensorAlarm = true;
    const auto rs = [](BYTE address, const char* status) {
        KavorAnswer r = KavorRs(kavor::SinglePhase);
        r.bytes[1] = BYTE(address + 0x21);
        return r.Put(kavor::Status, status).bytes;
    };
    const BYTE delay = 2;
    // The character ':' is 3Ah, output on and on battery; '8' is 38h, without the battery bit.
    line.Parse(rs(0, ":"), DEVTYPE_KAVOR, T0, delay);     // a on battery
    line.Parse(rs(1, "8"), DEVTYPE_KAVOR, T0 + 1, delay); // b on line
    line.Parse(rs(0, ":"), DEVTYPE_KAVOR, T0 + 2, delay);
    line.Parse(rs(1, ":"), DEVTYPE_KAVOR, T0 + 3, delay); // b on battery
    // Device a has waited 4 seconds since T0 and is accepted. Device b first showed the change at
    // T0 + 3, so at T0 + 5 it is still within its delay and is taken at T0 + 7. Its normal answers
    // in between must not disturb a, nor a's return at T0 + 6 disturb b.
    line.Parse(rs(0, ":"), DEVTYPE_KAVOR, T0 + 4, delay);
    EXPECT_EQ(a.UPSShutStatus.StatusWord, ST_ON_BATTERY);
    EXPECT_EQ(b.UPSShutStatus.StatusWord, 0);
    line.Parse(rs(1, ":"), DEVTYPE_KAVOR, T0 + 5, delay);
    line.Parse(rs(0, "8"), DEVTYPE_KAVOR, T0 + 6, delay);
    line.Parse(rs(1, ":"), DEVTYPE_KAVOR, T0 + 7, delay);
    EXPECT_EQ(b.UPSShutStatus.StatusWord, ST_ON_BATTERY | ST_SENSOR_ALARM);
    EXPECT_EQ(a.UPSShutStatus.StatusWord, ST_ON_BATTERY);
}

} // namespace
