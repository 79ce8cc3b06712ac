/*
 * Checks the conversion of schedule entries between their fields and the hex text in Data. The
 * text has 18 digits: eight for Time, four for UPS_index and two each for Action_type, Repeat and
 * Day. Both directions work in place on the global INI.Schedule, which the fixture clears before
 * each test.
 */
#include "common/config/schedule_codec.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

struct ScheduleCodecTest : testing::Test {
    void SetUp() override { std::memset(&INI, 0, sizeof INI); }
};

} // namespace

TEST_F(ScheduleCodecTest, EncodesAndDecodesTheFields) {
    // Time 1600000000 is 0x5F5E1000, followed by 0003, 02, 03 and 05. LastRun, here 77, has no
    // place in the text.
    INI.Schedule[4] = {"junk", 1600000000, 3, 2, 3, 5, 77};
    EncodeSchedules();
    EXPECT_STREQ(INI.Schedule[4].Data, "5F5E10000003020305");
    EXPECT_EQ(INI.Schedule[4].LastRun, 77u) << "an entry in use keeps its fields";

    INI_SCHEDULE upper = {"5F5E10000003020305", 0, 0, 0, 0, 0, 0};
    INI_SCHEDULE lower = {"5f5e10000003020305", 0, 0, 0, 0, 0, 0};
    INI.Schedule[0] = upper;
    INI.Schedule[15] = lower;
    DecodeSchedules();
    for (const INI_SCHEDULE* entry : {&INI.Schedule[0], &INI.Schedule[15]}) {
        EXPECT_EQ(entry->Time, 1600000000u);
        EXPECT_EQ(entry->UPS_index, 3);
        EXPECT_EQ(entry->Action_type, 2);
        EXPECT_EQ(entry->Repeat, 3);
        EXPECT_EQ(entry->Day, 5);
    }
    EXPECT_STREQ(INI.Schedule[15].Data, "5f5e10000003020305") << "Data stays as it was";
}

TEST_F(ScheduleCodecTest, WidestValuesKeepEveryDigit) {
    INI.Schedule[0] = {"", 0xFFFFFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF, 0};
    // The index 0x0100 shows that the high byte comes first: 00000001, 0100, 01, 01, 00.
    INI.Schedule[1] = {"", 1, 0x0100, 1, 1, 0, 0};
    EncodeSchedules();
    EXPECT_STREQ(INI.Schedule[0].Data, "FFFFFFFFFFFFFFFFFF");
    EXPECT_STREQ(INI.Schedule[1].Data, "000000010100010100");
}

TEST_F(ScheduleCodecTest, UnusedEntriesAreClearedWhole) {
    // An Action_type of 0 marks the entry as unused, whatever its other fields hold.
    INI.Schedule[2] = {"5F5E10000003020305", 1600000000, 3, 0, 3, 5, 99};
    EncodeSchedules();
    INI_SCHEDULE empty;
    // memcmp also compares padding bytes, so the reference is zeroed with memset.
    std::memset(&empty, 0, sizeof empty);
    EXPECT_EQ(std::memcmp(&INI.Schedule[2], &empty, sizeof empty), 0);
}

TEST_F(ScheduleCodecTest, EmptyDataIsNotDecoded) {
    INI.Schedule[3] = {"", 42, 1, 1, 1, 1, 0};
    DecodeSchedules();
    EXPECT_EQ(INI.Schedule[3].Time, 42u);
    // Short data is read without a check, but never beyond the field.
    std::strcpy(INI.Schedule[3].Data, "5F");
    DecodeSchedules();
    // Two digits settle just the top byte of Time, so only that byte is compared.
    EXPECT_EQ(INI.Schedule[3].Time >> 24, 0x5Fu);
}

TEST(HexToByte, MapsEveryCharacter) {
    struct Case {
        const char* digits;
        BYTE value;
    };
    // The result is 16 times the first digit plus the second, modulo 256: "9:" gives 9 x 16 + 10 =
    // 154, which is 0x9A.
    const Case cases[] = {
        {"00", 0x00}, {"FF", 0xFF}, {"ff", 0xFF},
        {"7a", 0x7A}, {"A0", 0xA0}, {"9:", 0x9A}, // any other character counts as itself minus '0'
        {"G0", 0x70},                             // 'G' - '0' = 23; 16 x 23 = 368, modulo 256 112
        {"0/", 0xFF},                             // '/' - '0' = -1
    };
    for (const Case& c : cases) EXPECT_EQ(HexToByte(c.digits), c.value) << c.digits;
}
