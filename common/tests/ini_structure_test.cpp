#include "common/config/ini_structure.h"

#include <gtest/gtest.h>

// The record's layout is fixed by static_asserts; this checks the fields other programs
// address by offset keep their places.
TEST(IniStructure, KeyFieldOffsets) {
    EXPECT_EQ(offsetof(INI_UPS, Device), 196u);
    EXPECT_EQ(offsetof(INI_UPS, SNMPSetComm), 254u);
    EXPECT_EQ(offsetof(INI_SCHEDULE, LastRun), 32u);
    EXPECT_EQ(offsetof(INI_EMAILCONFIG, Password), 645u);
    EXPECT_EQ(offsetof(INI_EMAILCONFIG, Crypto), 807u);
    EXPECT_EQ(offsetof(INI_SENSOR, TempThrUp), 70u);
    EXPECT_EQ(offsetof(INI_GROUP, Event), 92u);
}
