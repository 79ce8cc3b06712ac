/*
 * Fixes the frame checksums to known values and checks their form as four characters.
 * FrameChecksum chooses by family which bytes count, and its last argument chooses the CRC (1) or
 * the byte sum (0). AppendChecksum then writes the result behind the frame, for families that
 * carry check characters.
 */
#include "common/block/frame_checksum.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const BYTE* Bytes(const char* text) {
    return reinterpret_cast<const BYTE*>(text);
}

} // namespace

TEST(FrameChecksumTest, NineDigitsBySumAndCrc) {
    EXPECT_EQ(FrameCrc(Bytes("123456789"), 9), 0x63D0);
    // The digits are 0x31 to 0x39, so the sum is 9 * 0x35 = 477 = 0x01DD.
    EXPECT_EQ(ByteSum(Bytes("123456789"), 9), 0x01DD);
    // The KAVOR rule leaves the first byte (STX) out; command frames follow the same rule.
    for (BYTE family : {BYTE{21}, BYTE{30}, BYTE{31}, COMMAND_FRAME_FAMILY}) {
        // The length of 10 includes the STX, yet the result equals that of the nine digits alone.
        // The literal is split because "\x02123" would be read as one long hex escape.
        EXPECT_EQ(FrameChecksum(family,
                                Bytes("\x02"
                                      "123456789"),
                                10, 1),
                  0x63D0)
            << int(family);
        EXPECT_EQ(FrameChecksum(family,
                                Bytes("\x02"
                                      "123456789"),
                                10, 0),
                  0x01DD)
            << int(family);
    }
    // Families 17 and 24 get no checksum from this function, so the result is 0.
    EXPECT_EQ(FrameChecksum(17, Bytes("123456789"), 9, 1), 0);
    EXPECT_EQ(FrameChecksum(24, Bytes("123456789"), 9, 0), 0);
}

TEST(FrameChecksumTest, BinarySumLeavesOutByte100OfAStatusFrame) {
    std::vector<BYTE> frame(164);
    // This gives byte 100 the value 701 mod 256 = 189. As it is not zero, counting it by mistake
    // would change the sum.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<BYTE>(i * 7 + 1);
    WORD status = FrameChecksum(14, frame.data(), 101, 0);
    WORD longFrame = FrameChecksum(25, frame.data(), 162, 0);
    EXPECT_EQ(status, ByteSum(frame.data(), 100));
    EXPECT_EQ(longFrame, ByteSum(frame.data(), 162));
    // The same change must leave the family 14 sum alone and alter the family 25 sum, which covers
    // all 162 bytes.
    frame[100] ^= 0xFF;
    EXPECT_EQ(FrameChecksum(14, frame.data(), 101, 0), status);
    EXPECT_NE(FrameChecksum(25, frame.data(), 162, 0), longFrame);
}

TEST(FrameChecksumTest, CheckCharactersBothWays) {
    struct {
        WORD Value;
        const char* Text;
    } cases[] = {{0x0000, "0000"}, {0x0132, "0132"}, {0x63D0, "63=0"},
                 {0xABCD, ":;<="}, {0xF000, "?000"}, {0xFFFF, "????"}};
    // Each group of four bits is added to '0', so 0xD becomes '=' and 0xF becomes '?', not hex
    // letters. 0x63D0 is therefore written "63=0".
    for (const auto& c : cases) {
        // The fifth byte stays zero and ends the string for the comparison.
        BYTE out[5] = {};
        WriteCheckCharacters(c.Value, out);
        EXPECT_STREQ(reinterpret_cast<char*>(out), c.Text);
        EXPECT_EQ(ReadCheckCharacters(Bytes(c.Text)), c.Value) << c.Text;
    }
}

TEST(FrameChecksumTest, AppendWritesOnlyForFramesWithCheckCharacters) {
    BYTE kavor[12] = {0x02, 0x20, 0x22, 'G', 'I', '0', '0'};
    AppendChecksum(21, kavor, 7, 0);
    // The sum leaves out the STX: 0x20 + 0x22 + 0x47 + 0x49 + 0x30 + 0x30 = 0x0132.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(kavor + 7), 4), "0132");
    BYTE kelta[8] = {'Q', 'M', 'D', 0x0D};
    AppendChecksum(17, kelta, 4, 0);
    EXPECT_EQ(std::memcmp(kelta + 4, "\0\0\0\0", 4), 0);
}
