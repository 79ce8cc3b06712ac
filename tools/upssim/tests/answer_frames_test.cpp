// The simulator's frames, read back with the field rules the agent's decoders apply.
#include "tools/upssim/answer_frames.h"

#include <gtest/gtest.h>
#include <numeric>
#include <string>

namespace {

std::string AsText(const FRAME& f) {
    return std::string(f.begin(), f.end());
}

// Readers of the field notations: d(i) = a[i] - 30h, decimal and nibble numbers.
struct Reader {
    // A reference, not a copy: the frame must outlive the reader. A temporary made in the same
    // expression, as in Reader{KavorRecord(sts, "RE")}, lasts long enough.
    const FRAME& a;
    int d(int i) const { return a[i] - 0x30; }
    int dec(int i, int n) const {
        int v = 0;
        for (int k = 0; k < n; ++k) v = 10 * v + d(i + k);
        return v;
    }
    // Digits above 9 travel as the characters : to ?, 3Ah to 3Fh, so taking off 30h gives 10 to
    // 15. The text 1?4 reads as 1 x 256 + 15 x 16 + 4 = 500.
    int hex(int i, int n) const {
        int v = 0;
        for (int k = 0; k < n; ++k) v = 16 * v + d(i + k);
        return v;
    }
    int le(int i) const { return a[i] | (a[i + 1] << 8); }
};

SIM_DEVICE Device(BYTE type, BYTE address = 1) {
    SIM_DEVICE d;
    d.Type = type;
    d.Address = address;
    return d;
}

// Adds the bytes up as int, so that they don't wrap at 256, and keeps 16 bits to match the two
// check bytes of a binary frame.
int Sum(const FRAME& f, int count) {
    return std::accumulate(f.begin(), f.begin() + count, 0) & 0xFFFF;
}

} // namespace

TEST(BinaryFramesTest, StatusFrameFields) {
    SIM_DEVICE d = Device(14, 1);
    d.OnBattery = d.LowBattery = true;
    d.Charge = 42;
    d.Runtime = 7;
    FRAME b = BinaryStatusFrame(d, 0xC1);
    Reader r{b};
    ASSERT_EQ(b.size(), 103u);
    EXPECT_EQ(b[0], 0xC1);
    EXPECT_EQ(b[1], 0x67);
    EXPECT_EQ(r.le(2), 100); // 10 kVA, last digit 0: frame variant 0
    EXPECT_EQ(r.le(4), 1234);
    EXPECT_EQ(r.le(6), 7);
    EXPECT_EQ(b[8], 42);
    EXPECT_EQ(b[31], 0x18); // on battery (bit 3) and low battery (bit 4)
    EXPECT_EQ(b[35] * 230 / 100, 230);
    EXPECT_EQ(r.le(41), 500);
    EXPECT_EQ(r.le(43), 216);  // volts, 16 LE in C0h-framed answers
    EXPECT_EQ(b[59] * 2, 230); // doubled: b[79] bit 7
    EXPECT_TRUE(b[79] & 0x80);
    EXPECT_EQ(r.le(68), 500);
    EXPECT_GE(b[73], 60);
    EXPECT_EQ(AsText(FRAME(b.begin() + 91, b.begin() + 95)), "2019");
    // The sum stops at byte 99 and is stored at 101 and 102, so byte 100 lies outside it.
    EXPECT_EQ(r.le(101), Sum(b, 100));
}

// The code is ten times the kVA plus a last digit, and three-phase devices add 3000: 3000 + 100 +
// 4 = 3104. Variants 1 and 2 share the last digit 4, so bit 0 of byte 100 has to tell them apart.
TEST(BinaryFramesTest, NominalCodeAndDayTellTheFrameVariant) {
    struct {
        BYTE Variant;
        bool ThreePhase;
        int Code;
        bool Bit0; // b[100] bit 0
    } cases[] = {
        {0, false, 100, false}, {1, false, 104, false}, {2, false, 104, true},
        {0, true, 3100, false}, {2, true, 3104, true},
    };
    for (const auto& c : cases) {
        SIM_DEVICE d = Device(25, 0);
        d.Variant = c.Variant;
        d.ThreePhase = c.ThreePhase;
        FRAME b = BinaryStatusFrame(d, 0xC0);
        EXPECT_EQ(Reader{b}.le(2), c.Code);
        EXPECT_EQ((b[100] & 1) != 0, c.Bit0) << int(c.Variant);
    }
}

TEST(BinaryFramesTest, F0FrameCarriesHalvesAndLongFrameItsOwnValues) {
    SIM_DEVICE d = Device(14, 0);
    d.Variant = 1;
    FRAME f = BinaryStatusFrame(d, 0xF0);
    // Bytes 43 and 44 hold one half of the voltage each, and the lower one, 108, is doubled to
    // 216; in the C0h frame the same two bytes are a single word.
    EXPECT_EQ(2 * std::min(f[43], f[44]), 216);
    EXPECT_EQ(f[51] * 2, 230);

    d.Variant = 2;
    FRAME b = BinaryLongFrame(d);
    Reader r{b};
    ASSERT_EQ(b.size(), 164u);
    EXPECT_EQ(b[0], 0xB0);
    EXPECT_EQ(b[1], 0xA4);
    EXPECT_EQ(r.le(117) / 10, 230);
    EXPECT_EQ(r.le(129) / 10, 230);
    EXPECT_EQ(r.le(135) / 10, 230);
    EXPECT_EQ(r.le(141), 152);
    EXPECT_EQ(2 * std::min(b[43], b[44]), 216); // b[100] bit 7 clear
    EXPECT_EQ(r.le(162), Sum(b, 162));
}

TEST(KeltaFramesTest, EveryKindEndsWhereItsLengthSays) {
    SIM_DEVICE d = Device(17, 0);
    struct {
        int Kind;
        int Runtime;
        size_t Cr;
    } cases[] = {{11, 45, 47}, {12, 45, 75}, {13, 45, 65}, {14, 45, 20}, {14, 1234, 22}};
    // Cr is the index of the closing CR, so the size is one more. The runtime of kind 14 is
    // written without padding: 1234 has two digits more than 45 and moves the CR from 20 to 22.
    for (const auto& c : cases) {
        d.Runtime = c.Runtime;
        FRAME a = KeltaAnswer(d, c.Kind);
        ASSERT_EQ(a.size(), c.Cr + 1) << c.Kind;
        EXPECT_EQ(a[0], '(');
        EXPECT_EQ(a[c.Cr], 0x0D);
    }
}

TEST(KeltaFramesTest, FieldsAtTheirPositions) {
    SIM_DEVICE d = Device(17, 0);
    d.OnBattery = true;
    FRAME ratings = KeltaAnswer(d, 11);
    Reader m{ratings};
    EXPECT_EQ(AsText(FRAME(ratings.begin() + 17, ratings.begin() + 24)), "#####10");
    EXPECT_EQ(m.dec(25, 2), 80);
    EXPECT_EQ(m.dec(36, 3), 230);
    EXPECT_EQ(m.dec(40, 2) * (100 * m.d(43) + 10 * m.d(44) + m.d(46)) / 10, 192);

    FRAME status = KeltaAnswer(d, 12);
    Reader s{status};
    EXPECT_EQ(s.dec(1, 3), 230);
    // Index 9 is skipped between the whole digits and the tenths: 5, 0 and 0 give 500.
    EXPECT_EQ(100 * s.d(7) + 10 * s.d(8) + s.d(10), 500);
    EXPECT_EQ(s.dec(12, 3), 230);
    EXPECT_EQ(100 * s.d(18) + 10 * s.d(19) + s.d(21), 500);
    EXPECT_EQ(1000 * s.d(23) + 100 * s.d(24) + 10 * s.d(25) + s.d(27), 152);
    EXPECT_EQ(s.dec(29, 3), 35);
    EXPECT_EQ(1000 * s.d(45) + 100 * s.d(46) + 10 * s.d(47) + s.d(49), 2160);
    EXPECT_EQ(s.dec(57, 3), 25);
    EXPECT_EQ(AsText(FRAME(status.begin() + 63, status.begin() + 67)), "1010"); // inverter, battery

    d.Runtime = 12345;
    d.Charge = 87;
    FRAME battery = KeltaAnswer(d, 14);
    EXPECT_EQ(Reader{battery}.dec(13, 3), 87);
    EXPECT_EQ(Reader{battery}.dec(17, 5), 12345);
}

TEST(KavorFramesTest, GiRecordWhole) {
    SIM_DEVICE d = Device(21, 1);
    EXPECT_EQ(AsText(KavorRecord(d, "GI")),
              "\x02\x22\x20GI38UPSSIM0000000001UPSSIM KAVOR    QFW001 1.00 110000110000"
              "0=<5\x03");
    // One flag character goes from 0 to 1, so the byte sum rises by one as well, from 0=<5 to
    // 0=<6.
    d.Crc = true; // announced at 662; the GI frame itself keeps the byte sum
    EXPECT_EQ(AsText(KavorRecord(d, "GI")),
              "\x02\x22\x20GI38UPSSIM0000000001UPSSIM KAVOR    QFW001 1.00 110010110000"
              "0=<6\x03");
}

TEST(KavorFramesTest, RsRecordInCrcMode) {
    SIM_DEVICE d = Device(21, 1);
    d.Crc = true;
    EXPECT_EQ(AsText(KavorRecord(d, "RS")),
              "\x02\x22\x20RS24800001?40>61?40>6231?40>608706402=190<19\x03");
    // The second argument is the check mode, given here directly because no device is passed.
    EXPECT_EQ(AsText(KavorNak(1, 1)), "\x02\x22\x20\x15 00:073\x03");
}

TEST(KavorFramesTest, RecordFieldsAtTheirPositions) {
    SIM_DEVICE d = Device(21, 1);
    d.OnBattery = d.LowBattery = true;
    d.Runtime = 5000;
    FRAME rs = KavorRecord(d, "RS");
    Reader r{rs};
    // The length counts the characters from index 7 up to the check characters: 36 puts the last
    // one at 42.
    EXPECT_EQ(r.hex(5, 2), 36);
    EXPECT_EQ(rs[7] & 0x0F, 0x0B); // inverter on, on battery, low battery
    EXPECT_EQ(r.hex(12, 3), 500);  // Fin
    EXPECT_EQ(r.hex(15, 3), 230);  // Vin1
    EXPECT_EQ(r.hex(32, 4), 2160); // Vbat
    EXPECT_EQ(r.hex(36, 2), 100);  // Charge
    // Three digits reach 4095 at most, so 5000 doesn't fit.
    EXPECT_EQ(AsText(FRAME(rs.begin() + 38, rs.begin() + 41)), "???"); // runtime unknown
    EXPECT_EQ(r.hex(41, 2), 25);

    d.ThreePhase = true;
    // Differs from the input's 230, so a mix-up of input and output fields would fail.
    d.Vout = 231;
    FRAME three = KavorRecord(d, "RS");
    Reader t{three};
    EXPECT_EQ(t.hex(5, 2), 58);
    EXPECT_EQ(t.hex(43, 3), 230); // Vin2
    EXPECT_EQ(t.hex(49, 3), 231); // Vout2
    EXPECT_EQ(t.hex(57, 3), 231); // Vout3

    FRAME gn = KavorRecord(d, "GN");
    EXPECT_EQ(Reader{gn}.hex(7, 5), 1000); // three-phase IOConf "4": kVA x 100
    EXPECT_EQ(Reader{gn}.hex(23, 3), 231);
    FRAME re = KavorRecord(d, "RE");
    EXPECT_EQ(Reader{re}.hex(23, 4), 152);
    FRAME rc = KavorRecord(d, "RC");
    EXPECT_EQ(Reader{rc}.hex(5, 2), 44);
}

TEST(KavorFramesTest, StsAndDbxRecords) {
    SIM_DEVICE sts = Device(30, 2);
    // Raw[5] shows up at index 12 and Raw[4] below at index 11, that is 7 plus the Raw index. ORed
    // into 30h, the 04h makes 34h, the character 4.
    sts.Raw[5] = 0x04; // byte 421 bit 2
    FRAME rs = KavorRecord(sts, "RS");
    Reader r{rs};
    EXPECT_EQ(r.hex(5, 2), 36);
    EXPECT_EQ(rs[12], '4');
    EXPECT_EQ(r.hex(22, 3), 230); // Vin1 at w + 3, w = 19
    EXPECT_EQ(r.hex(41, 2), 25);
    EXPECT_EQ(Reader{KavorRecord(sts, "RE")}.hex(10, 3), 152);
    EXPECT_EQ(KavorRecord(sts, "GI")[51 + 1], '6');

    SIM_DEVICE dbx = Device(31, 3);
    dbx.Raw[4] = 5; // byte 420 reads "5"
    FRAME d = KavorRecord(dbx, "RS");
    EXPECT_EQ(Reader{d}.hex(5, 2), 47);
    EXPECT_EQ(d[11], '5');
    EXPECT_EQ(Reader{d}.hex(52, 2), 25);
}
