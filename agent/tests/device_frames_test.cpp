/*
 * Checks request building and answer assembly without a port or a thread. The fixture puts a fake
 * host and recording decoders in place of the real ones; a test then calls Polled to set up the
 * state after a send, feeds the answer byte by byte, and looks at the flags in FrameAssembler, the
 * host's DataValid and the recorded decoder calls. FrameAssembler, BinaryDecoders and Debug are
 * global, so SetUp has to reset them, and loops over cases call it again for each case. Polled
 * must come before Feed, because bytes that no request asked for are dropped.
 */
#include "agent/link/device_frames.h"

#include "agent/link/device_link_host.h"
#include "agent/tests/fake_link_host.h"
#include "common/block/frame_checksum.h"
#include "common/debug_print.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Four characters hold a blank, two digits and the terminator. A count of 0 gives an empty string,
// which the request table uses for codes without a frame.
std::string Hex(const BYTE* bytes, int count) {
    std::string out;
    char h[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(h, sizeof h, i ? " %02X" : "%02X", bytes[i]);
        out += h;
    }
    return out;
}

// A binary status frame with a correct sum (bytes 0-99 for 103 bytes, 0 .. n-3 otherwise).
Bytes BinaryFrame(BYTE first, BYTE second, size_t size) {
    Bytes b(size);
    // A fixed pattern that wraps at 256, so a failing frame can be repeated exactly.
    for (size_t i = 2; i < size; ++i) b[i] = static_cast<BYTE>(i * 3);
    b[0] = first;
    b[1] = second;
    // The sum is taken after the two header bytes are set, since it covers them, and is stored low
    // byte first in the last two places. For 103 bytes these are 101 and 102.
    WORD sum = FrameChecksum(14, b.data(), static_cast<int>(size) - 2, 0);
    b[size - 2] = static_cast<BYTE>(sum);
    b[size - 1] = static_cast<BYTE>(sum >> 8);
    return b;
}

// Builds STX, address + 21h, 20h, the body, four check characters and ETX; address 1 gives 22h. In
// a request 20h comes before the address byte, here it follows it. The resize makes room for the
// check characters before AppendChecksum writes them, and the length passed leaves them out.
Bytes KavorAnswer(BYTE address, const std::string& body, BYTE mode) {
    Bytes f = {STX, static_cast<BYTE>(address + 0x21), 0x20};
    for (char c : body) f.push_back(static_cast<BYTE>(c));
    f.resize(f.size() + 4);
    AppendChecksum(21, f.data(), static_cast<int>(f.size()) - 4, mode);
    f.push_back(ETX);
    return f;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Join(Bytes a, const Bytes& b) {
    for (BYTE x : b) a.push_back(x);
    return a;
}

// The decoders are plain function pointers and cannot carry a fixture, so their calls are recorded
// at file scope. SetUp clears both lists.
std::vector<int> Decoded;
std::vector<int> DecodedB0;
void DecodeMorva(WORD index, const BYTE*) {
    Decoded.push_back(index);
}
void DecodeMorvaB0(WORD index, const BYTE*) {
    DecodedB0.push_back(index);
}

struct DeviceFramesTest : ::testing::Test {
    FakeLinkHost host;

    void SetUp() override {
        host = FakeLinkHost();
        ResetFrameAssemblerForTest();
        Decoded.clear();
        DecodedB0.clear();
        BinaryDecoders = {DecodeMorva, DecodeMorvaB0};
        Debug = DEBUG_STATE{};
        SetDeviceLinkHost(&host);
    }
    void TearDown() override {
        // The host is a member of the fixture, so the global pointer to it must go before the
        // fixture does.
        SetDeviceLinkHost(nullptr);
        BinaryDecoders = {};
    }

    // A device of that type at index 0 is polled and was just sent a request of that kind.
    void Polled(BYTE type, BYTE address, BYTE kind = 0, BYTE variant = 0) {
        host.Records[0] = {true, address, type, 0, 0, variant, "UPS", "PRTK"};
        host.Polled = 0;
        FrameAssembler.SentFamily = type;
        FrameAssembler.SentKind = kind;
        // Drops the buffer and the flags an earlier answer left behind. Without it a NAK or a bad
        // check value would still be seen with the next answer.
        ResetAnswer();
        FrameAssembler.Awaiting = true;
    }
    void Feed(const Bytes& bytes) {
        for (BYTE b : bytes) AssembleByte(b);
    }
    std::string Answer() const {
        return Hex(FrameAssembler.AnswerBuffer, FrameAssembler.AssembledLength);
    }
    // Awaiting falls when a frame is complete, whether its check value was good or not.
    bool Ended() const { return !FrameAssembler.Awaiting; }
};

} // namespace

TEST(RequestFramesTest, EveryRotationFrame) {
    // The binary requests are one byte, C0h + address or F0h + address for variant 1: address 3
    // gives F3h. The variant 2 frame does not show address 7, and its last byte is the low byte of
    // B0h + 67h + 01h + 00h = 118h. Check digits above 9 go on from '0' instead of turning to
    // letters: the sum 013Bh ends in 3Bh.
    struct {
        BYTE Family, Variant, Address;
        WORD Code;
        BYTE Mode;
        const char* Frame; // "" when the code has no frame
    } cases[] = {
        {14, 0, 1, 0, 0, "C1"},
        {25, 1, 3, 0, 0, "F3"},
        {14, 2, 7, 0, 0, "B0 67 01 00 18"},
        {14, 3, 1, 0, 0, ""},
        {14, 0, 1, 801, 0, ""},
        {17, 0, 0, 701, 0, "51 4D 44 0D"},
        {17, 0, 0, 702, 0, "51 47 53 0D"},
        {17, 0, 0, 703, 0, "51 57 53 0D"},
        {17, 0, 0, 704, 0, "51 42 56 0D"},
        {17, 0, 0, 801, 0, ""},
        // GI always carries the byte sum: 20h+22h+'G'+'I'+'0'+'0' = 0132h.
        {21, 0, 1, 801, 1, "02 20 22 47 49 30 30 30 31 33 32 03"},
        {21, 0, 1, 802, 0, "02 20 22 47 4E 30 30 30 31 33 37 03"},
        {21, 0, 1, 802, 1, "02 20 22 47 4E 30 30 34 37 39 3B 03"},
        {30, 0, 0, 803, 1, "02 20 21 52 53 30 30 38 3D 34 3B 03"},
        {31, 0, 0, 804, 0, "02 20 21 52 45 30 30 30 31 33 38 03"},
        {21, 0, 5, 805, 0, "02 20 26 52 43 30 30 30 31 33 3B 03"},
        {21, 0, 5, 805, 1, "02 20 26 52 43 30 30 33 38 30 32 03"},
        {21, 0, 0, 0, 0, ""},
        {24, 0, 0, 801, 0, ""},
    };
    for (const auto& c : cases) {
        BYTE frame[REQUEST_FRAME_MAX] = {};
        int length = BuildRequestFrame(c.Family, c.Variant, c.Address, c.Code, c.Mode, frame);
        EXPECT_EQ(Hex(frame, length), c.Frame) << int(c.Family) << " code " << c.Code;
    }
    // The kind is the code less 690 for the 70x requests and less 800 for the 80x ones, so the two
    // groups do not overlap.
    EXPECT_EQ(RequestKind(701), 11);
    EXPECT_EQ(RequestKind(704), 14);
    EXPECT_EQ(RequestKind(801), 1);
    EXPECT_EQ(RequestKind(805), 5);
    EXPECT_EQ(RequestKind(0), 0);
}

TEST_F(DeviceFramesTest, BinaryAnswerAfterNoiseIsCheckedAndDecoded) {
    Polled(14, 1);
    Bytes frame = BinaryFrame(0xC1, 0x67, 103);
    frame[100] ^= 0x5A; // not covered by the sum
    // The noise holds a false start: C1h is the right first byte for address 1, but 11h follows
    // instead of 67h. The assembler has to give it up and begin again at the real header.
    Feed(Join({0x55, 0xC1, 0x11, 0x00}, frame));
    EXPECT_TRUE(Ended());
    EXPECT_FALSE(FrameAssembler.BadChecksum);
    EXPECT_FALSE(FrameAssembler.AnswerHeld);
    EXPECT_EQ(Answer(), Hex(frame.data(), 103));
    EXPECT_EQ(Decoded, std::vector<int>{0});
    EXPECT_EQ(host.DataValid[0], 1);
}

TEST_F(DeviceFramesTest, LongFrameOfVariant2GoesToItsDecoder) {
    // The device has address 4, yet the frame starts with plain B0h: for this variant the answer
    // is matched without an address in it.
    Polled(25, 4, 0, 2);
    Feed(BinaryFrame(0xB0, 0xA4, 164));
    EXPECT_TRUE(Ended());
    EXPECT_EQ(DecodedB0, std::vector<int>{0});
    EXPECT_TRUE(Decoded.empty());
}

TEST_F(DeviceFramesTest, BadBinaryCheckValueHoldsTheAnswer) {
    Polled(14, 1);
    Bytes frame = BinaryFrame(0xC1, 0x67, 103);
    // Byte 101 is the low byte of the stored sum, so the data itself is intact and the check value
    // alone is wrong.
    frame[101] ^= 0x01;
    Feed(frame);
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(FrameAssembler.BadChecksum);
    EXPECT_TRUE(FrameAssembler.AnswerHeld);
    EXPECT_TRUE(Decoded.empty());
    EXPECT_EQ(host.DataValid[0], 0);
    // Bytes that arrive while the answer is held are dropped.
    Feed(BinaryFrame(0xC1, 0x67, 103));
    EXPECT_EQ(Answer(), Hex(frame.data(), 103));
}

// In the first case C1h stands for address 1 while address 2 is polled. The frame is whole and its
// sum is right, so it ends without a checksum error but marks no record.
TEST_F(DeviceFramesTest, BinaryAnswersThatAreNotDecoded) {
    struct {
        const char* Why;
        BYTE Address, Variant, First;
        bool Valid; // the answer is matched to the polled record
    } cases[] = {
        {"another address", 2, 0, 0xC1, false},
        // F0h+address passes (address 1 = F1h + 10h) but lies above F0h.
        {"F0h+address above F0h", 1, 1, 0xF1, true},
    };
    for (const auto& c : cases) {
        SetUp();
        Polled(14, c.Address, 0, c.Variant);
        Feed(BinaryFrame(c.First, 0x67, 103));
        EXPECT_TRUE(Ended()) << c.Why;
        EXPECT_FALSE(FrameAssembler.BadChecksum) << c.Why;
        EXPECT_FALSE(FrameAssembler.AnswerHeld) << c.Why;
        EXPECT_TRUE(Decoded.empty()) << c.Why;
        EXPECT_EQ(host.DataValid[0], c.Valid ? 1 : 0) << c.Why;
    }
}

TEST_F(DeviceFramesTest, RecordGuardOrAnotherPortKeepsTheDecoderAway) {
    Polled(14, 1);
    // A guarded record is not decoded, but the answer still counts: DataValid is set and nothing
    // stays held.
    host.Guard[0] = true;
    Feed(BinaryFrame(0xC1, 0x67, 103));
    EXPECT_TRUE(Decoded.empty());
    EXPECT_EQ(host.DataValid[0], 1);
    EXPECT_FALSE(FrameAssembler.AnswerHeld);

    SetUp();
    Polled(14, 1);
    host.Records[0].ComIndex = 1; // belongs to another port: the answer stays held
    Feed(BinaryFrame(0xC1, 0x67, 103));
    EXPECT_TRUE(FrameAssembler.AnswerHeld);
    EXPECT_EQ(host.DataValid[0], 0);
    EXPECT_TRUE(Decoded.empty());
}

TEST_F(DeviceFramesTest, KavorNakWithGoodCheckValueIsDispatchedAsNak) {
    Polled(21, 1, 3);
    // The blank after \x15 ends the hex escape; with a digit right behind it the compiler would
    // read on. A NAK with a good check value is a proper answer, so DataValid is set as well.
    Feed(KavorAnswer(1, "\x15 00", 0));
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(FrameAssembler.NakSeen);
    EXPECT_FALSE(FrameAssembler.BadChecksum);
    EXPECT_FALSE(FrameAssembler.AnswerHeld);
    EXPECT_EQ(host.DataValid[0], 1);
}

TEST_F(DeviceFramesTest, KavorCheckModeFollowsTheDeviceButGiUsesTheSum) {
    struct {
        BYTE Kind, DeviceMode, AnswerMode;
        bool Bad;
    } cases[] = {
        {1, 1, 0, false}, // GI from a device in CRC mode: byte sum
        {1, 1, 1, true},  {3, 1, 1, false}, {3, 1, 0, true}, {3, 0, 0, false},
    };
    for (const auto& c : cases) {
        SetUp();
        Polled(21, 1, c.Kind);
        FrameAssembler.ChecksumMode[0] = c.DeviceMode;
        // Another device's mode does not matter.
        FrameAssembler.ChecksumMode[1] = c.DeviceMode ? 0 : 1;
        // The body says RS even in the cases of kind 1, so the choice of check mode is seen to
        // follow the request's kind and not the letters in the answer.
        Feed(KavorAnswer(1, "RS03123", c.AnswerMode));
        EXPECT_TRUE(Ended());
        EXPECT_EQ(FrameAssembler.BadChecksum.load(), c.Bad)
            << "kind " << int(c.Kind) << " answer mode " << int(c.AnswerMode);
        EXPECT_FALSE(FrameAssembler.NakSeen);
    }
}

TEST_F(DeviceFramesTest, KeltaFrameRunsFromParenthesisToCr) {
    Polled(17, 0, 11);
    // The xx before the first parenthesis is dropped. The second parenthesis is data and does not
    // start the frame again, which leaves seven bytes with the CR.
    Feed(Text("xx(ab(cd\r"));
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Answer(), Hex(Text("(ab(cd\r").data(), 7));
    EXPECT_EQ(host.DataValid[0], 1);
    // A second frame without a new send is not picked up.
    Feed(Text("(zz\r"));
    EXPECT_EQ(Answer(), Hex(Text("(ab(cd\r").data(), 7));
}

TEST_F(DeviceFramesTest, OverlongAnswerIsCutButStillEnds) {
    Polled(21, 1, 3);
    Bytes frame = {STX, 0x22};
    // With STX, the address byte and ETX this makes 2503 bytes. The ETX must be noticed even
    // though the buffer is full, or the request would never end; the check fails because the tail
    // was not stored.
    frame.resize(2 + 2500, 'A');
    frame.push_back(ETX);
    Feed(frame);
    EXPECT_TRUE(Ended());
    EXPECT_EQ(FrameAssembler.AssembledLength, ANSWER_BUFFER_SIZE);
    EXPECT_TRUE(FrameAssembler.BadChecksum);
}

TEST_F(DeviceFramesTest, RawBinaryRequestEndsAtTheFirstByte) {
    Polled(14, 1);
    host.Raw = true;
    host.RawType = 14;
    host.RawFirst = 0xB1;
    Feed({0x06});
    EXPECT_TRUE(Ended());
    // The received byte lands in the second place, behind a zero, so the length is 2 after one
    // byte.
    EXPECT_EQ(Answer(), "00 06");
    EXPECT_FALSE(FrameAssembler.AnswerHeld);
    EXPECT_EQ(host.DataValid[0], 0); // left to the polling engine
}

TEST_F(DeviceFramesTest, RawPollAnswerIsNotChecked) {
    Polled(14, 1);
    host.Raw = true;
    host.RawType = 14;
    host.RawFirst = 0xCC;
    Bytes frame = BinaryFrame(0xCC, 0x67, 103);
    // The sum is spoiled on purpose: an answer to a raw request must come through as it is,
    // without the bad-check flag.
    frame[101] ^= 0xFF;
    Feed(Join({0x11, 0xC5}, frame)); // C5h is below CCh: no header
    EXPECT_TRUE(Ended());
    EXPECT_FALSE(FrameAssembler.BadChecksum);
    EXPECT_EQ(Answer(), Hex(frame.data(), 103));
}

TEST_F(DeviceFramesTest, NothingIsAssembledWithoutARequest) {
    Polled(14, 1);
    // Awaiting is still set here, so the missing family alone must stop the assembly. Below,
    // MAX_UPS is one past the last record index and stands for no polled device.
    FrameAssembler.SentFamily = NO_FAMILY;
    Feed(BinaryFrame(0xC1, 0x67, 103));
    EXPECT_EQ(FrameAssembler.AssembledLength, 0);

    Polled(14, 1);
    host.Polled = MAX_UPS;
    Feed(BinaryFrame(0xC1, 0x67, 103));
    EXPECT_EQ(FrameAssembler.AssembledLength, 0);
}

TEST_F(DeviceFramesTest, AnswerOfAnotherFamilyIsNotMatched) {
    Polled(21, 1, 3);
    FrameAssembler.SentFamily = 30; // the last request was for a device of another family
    Feed(KavorAnswer(1, "RS00", 0));
    EXPECT_TRUE(Ended());
    EXPECT_EQ(host.DataValid[0], 0);
    EXPECT_FALSE(FrameAssembler.AnswerHeld);
}

TEST(CheckFrameChecksumTest, ShortFramesFailWithoutReadingOutside) {
    const BYTE two[] = {STX, ETX};
    // 1 means failed. Two bytes cannot hold the four check characters of family 21, nor one byte
    // the two-byte sum of family 14. Family 17 has no check value, so its frame passes.
    EXPECT_EQ(CheckFrameChecksum(21, two, 2, 0), 1);
    EXPECT_EQ(CheckFrameChecksum(14, two, 1, 0), 1);
    EXPECT_EQ(CheckFrameChecksum(17, two, 2, 0), 0);
}

TEST_F(DeviceFramesTest, NextSendStartsCleanAfterAnAnswerNobodyTook) {
    struct {
        const char* Why;
        Bytes Frame;
    } cases[] = {
        {"NAK", KavorAnswer(1, "\x15 00", 0)},
        {"bad check value", KavorAnswer(1, "RS00", 1)},
    };
    for (const auto& c : cases) {
        SetUp();
        Polled(21, 1, 3);
        Feed(c.Frame); // the polling engine had given up on it
        ASSERT_TRUE(FrameAssembler.NakSeen || FrameAssembler.BadChecksum) << c.Why;
        // No one has cleared the flags of the first answer, so the second one comes out clean just
        // because of the reset done with the send.
        Polled(21, 1, 4); // the next request
        Bytes good = KavorAnswer(1, "RE00", 0);
        Feed(good);
        EXPECT_TRUE(Ended()) << c.Why;
        EXPECT_EQ(Answer(), Hex(good.data(), static_cast<int>(good.size()))) << c.Why;
        EXPECT_FALSE(FrameAssembler.NakSeen) << c.Why;
        EXPECT_FALSE(FrameAssembler.BadChecksum) << c.Why;
        EXPECT_FALSE(FrameAssembler.AnswerHeld) << c.Why;
    }
}
