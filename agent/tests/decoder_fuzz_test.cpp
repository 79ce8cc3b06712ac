// Random and edge-valued answers of every family through the real decoders and the status
// word. Meant for the sanitizer build, which stops at any read past a buffer or arithmetic
// fault; in every build the record's texts must stay terminated inside their fields.
#include "agent/link/ascii_parser.h"
#include "agent/link/binary_decoders.h"
#include "agent/tests/decoder_test_support.h"
#include "common/block/status_word.h"
#include "common/config/device_type.h"

#include <random>

namespace {

constexpr DWORD T0 = 1'700'000'000;
constexpr BYTE CR = 0x0D, STX = 0x02, ETX = 0x03;
constexpr BYTE PORT = 1;

// Texts of the record: offset and field size; each must hold a terminator.
struct TEXT_FIELD {
    const char* Name;
    int Offset;
    int Size;
};
const TEXT_FIELD TEXT_FIELDS[] = {
    {"StatusText", 2, 30},     {"StatusTimeText", 36, 30},  {"StateText", 66, 30},
    {"power text 1", 218, 14}, {"power text 3", 232, 14},   {"clock text", 308, 20},
    {"date text", 366, 20},    {"alarm text", 404, 12},     {"state text", 428, 42},
    {"GI code", 488, 17},      {"ModelText", 506, 16},      {"firmware text", 524, 13},
    {"model code", 658, 12},   {"AnswerTimeText", 792, 30}, {"CurrentStateText", 822, 30},
};

void ExpectTextsTerminated(const SM_DEV& dev, const char* what) {
    const char* b = reinterpret_cast<const char*>(&dev);
    for (const auto& t : TEXT_FIELDS)
        EXPECT_LT(strnlen(b + t.Offset, t.Size), std::size_t(t.Size))
            << t.Name << " after " << what;
}

// The bytes a field of a device may hold at its extremes.
const BYTE EDGE_BYTES[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, '0', '9', '?', '#', '-', ' ', '.'};

class Source {
  public:
    explicit Source(unsigned seed) : random(seed) {}
    BYTE Byte() {
        switch (Pick(4)) {
        case 0:
            return EDGE_BYTES[Pick(sizeof EDGE_BYTES)];
        case 1:
            return BYTE('0' + Pick(16)); // nibble characters
        case 2:
            return BYTE('0' + Pick(10));
        default:
            return BYTE(Pick(256));
        }
    }
    unsigned Pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random); }
    void Fill(std::vector<BYTE>& bytes, int from) {
        const int mode = int(Pick(4));
        const BYTE same = EDGE_BYTES[Pick(sizeof EDGE_BYTES)];
        for (std::size_t i = std::size_t(from); i < bytes.size(); ++i)
            bytes[i] = mode == 0 ? same : Byte();
    }

  private:
    std::mt19937 random;
};

constexpr int ROUNDS = 3000;

TEST(DecoderFuzz, BinaryFramesOfEveryShape) {
    Source source(14);
    for (int round = 0; round < ROUNDS; ++round) {
        const bool longFrame = round % 2;
        std::vector<BYTE> frame(longFrame ? MORVA_B0_FRAME_LENGTH : MORVA_FRAME_LENGTH);
        source.Fill(frame, 0);
        frame[0] = longFrame ? 0xB0 : (round % 3 ? 0xC0 : 0xF0);
        frame[1] = longFrame ? 0xA4 : 0x67;
        const WORD codes[] = {0, 9, 2999, 3000, 3009, 0x7FFF, 0xFFFF};
        if (round % 4 == 0) {
            const WORD code = codes[source.Pick(std::size(codes))];
            frame[2] = BYTE(code);
            frame[3] = BYTE(code >> 8);
        }
        auto dev = NewRecord();
        dev->DeviceType = longFrame ? DEVTYPE_MORVA_LONG : DEVTYPE_MORVA;
        DECODER_STATE state;
        // The same frame twice, then once more a second later: the status part is taken.
        for (DWORD t : {T0, T0 + 1, T0 + 2}) {
            ASSERT_TRUE(
                longFrame
                    ? DecodeMorvaAnswerB0(frame.data(), int(frame.size()), *dev, state, Context(t))
                    : DecodeMorvaAnswer(frame.data(), int(frame.size()), *dev, state, Context(t)));
            UpdateStatusWord(*dev, false, t);
        }
        ExpectTextsTerminated(*dev, "binary frame");
        const BYTE s = frame[31];
        EXPECT_EQ(ReadField(*dev, rec::RawStatus), s);
        EXPECT_EQ((dev->UPSShutStatus.StatusWord & ST_ON_BATTERY) != 0, Bit(s, 3));
        EXPECT_EQ((dev->UPSShutStatus.StatusWord & ST_LOW_BATTERY) != 0, Bit(s, 3) && Bit(s, 4));
        dev->CommStatus = COMM_NO_DATA_LIMIT + 1;
        UpdateStatusWord(*dev, false, T0 + 3);
        EXPECT_TRUE(dev->UPSShutStatus.StatusWord & ST_COMM_LOST);
        EXPECT_EQ(dev->UPSShutStatus.Battime, VALUE_NOT_AVAILABLE);
        if (HasFailure()) FAIL() << "round " << round;
    }
}

// An answer of the given family and kind, the rest random or one edge byte throughout.
std::vector<BYTE> AsciiAnswer(Source& source, BYTE family, int kind) {
    std::vector<BYTE> a;
    if (family == DEVTYPE_KELTA) {
        const int ends[] = {47, 75, 65, 20, 22, int(source.Pick(90))};
        const int end = ends[kind % std::size(ends)];
        a.resize(std::size_t(end) + 1);
        source.Fill(a, 0);
        a[0] = '(';
        for (int i = 1; i < end; ++i)
            if (a[i] == CR) a[i] = '0';
        a[std::size_t(end)] = CR;
        return a;
    }
    const char* codes[] = {"GI", "GN", "RS", "RE", "RC", "XX"};
    const char* code = codes[kind % std::size(codes)];
    // The announced length and the length sent need not agree.
    const unsigned length = source.Pick(80);
    const unsigned announced = source.Pick(3) ? length : source.Pick(256);
    a.resize(7 + length + 5);
    source.Fill(a, 0);
    a[0] = STX;
    a[1] = 0x21;
    a[2] = 0x20;
    a[3] = BYTE(code[0]);
    a[4] = BYTE(code[1]);
    a[5] = BYTE('0' + (announced >> 4 & 15));
    a[6] = BYTE('0' + (announced & 15));
    a.back() = ETX;
    return a;
}

TEST(DecoderFuzz, AsciiAnswersOfEveryFamilyAndKind) {
    Source source(17);
    const BYTE families[] = {DEVTYPE_KELTA, DEVTYPE_KAVOR, DEVTYPE_STS, DEVTYPE_DBX};
    for (int round = 0; round < ROUNDS; ++round) {
        const BYTE family = families[round % std::size(families)];
        auto dev = NewRecord();
        CopyText(dev->Name, "UPS");
        dev->DeviceType = family;
        SM_DEV* records[1] = {dev.get()};
        DECODER_STATE states[1];
        // A run of answers of the family's kinds, each given twice so statuses are taken.
        for (int step = 0; step < 8; ++step) {
            const auto bytes = AsciiAnswer(source, family, int(source.Pick(6)));
            for (int again = 0; again < 2; ++again) {
                ASCII_ANSWER answer;
                answer.Bytes = bytes.data();
                answer.Length = int(bytes.size());
                answer.SentFamily = family;
                answer.PortNumber = PORT;
                const DWORD t = T0 + DWORD(2 * step + again);
                ASSERT_EQ(ParseAsciiAnswer(answer, records, states, Context(t)), ASCII_PARSED);
                UpdateStatusWord(*dev, false, t);
            }
        }
        ExpectTextsTerminated(*dev, "ASCII answers");
        const WORD word = dev->UPSShutStatus.StatusWord;
        if (family == DEVTYPE_KELTA || family == DEVTYPE_KAVOR) {
            EXPECT_EQ((word & ST_ON_BATTERY) != 0, (dev->StatusBits & SB_ON_BATTERY) != 0);
            EXPECT_EQ(word & 0x80, 0);
        } else {
            EXPECT_EQ(word, 0);
        }
        if (HasFailure()) FAIL() << "round " << round << " family " << int(family);
    }
}

} // namespace
