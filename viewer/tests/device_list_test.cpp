/*
 * Builds the viewer's device list from a hand-filled global configuration and checks order, kind,
 * picture and detail text of each item. Modular systems come first, then the remaining devices in
 * slot order; a device that serves as a system's cabinet gets no item of its own. The tests write
 * INI directly and then call BuildLocalList, so the fixture empties INI and allocates the texts
 * before each test.
 */
#include "common/config/ini_structure.h"
#include "common/language_texts.h"
#include "viewer/devices/device_list.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Texts as their numbers, so each detail shows which slots it took.
class DeviceListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(AllocTexts(), 0);
        INI = INI_STRUCTURE{};
    }
    void TearDown() override { FreeText(); }
    // Fills slot n, counted from 0, and returns it so that a test can add further fields. The
    // strings must fit their fields, as strcpy does not check.
    static INI_UPS& Ups(int n, const char* name, const char* type, WORD connection) {
        INI_UPS& ups = INI.UPS[n];
        std::strcpy(ups.Name, name);
        std::strcpy(ups.Type, type);
        ups.Connection = connection;
        return ups;
    }
};

TEST_F(DeviceListTest, SystemsFirstThenDevicesWithTheirKindsAndDetails) {
    std::strcpy(INI.Modular[1].Name, "Hall");
    // Cabinet numbers count from 1: 3 means slot 2, "Cabinet", which is why the item's UPSId is 2.
    INI.Modular[1].BPUIndex[0] = 3;
    std::strcpy(INI.Modular[0].Name, "No cabinet");
    INI.Modular[0].BPUIndex[1] = 4; // without its first cabinet: no item
    std::strcpy(INI.Modular[4].Name, "Bad number");
    // Past the 32 device numbers, so this system gets no item either.
    INI.Modular[4].BPUIndex[0] = 33;
    INI_UPS& serial = Ups(0, "Serial one", "MORVA10", 0);
    std::strcpy(serial.Port, "/dev/ttyS0");
    serial.Address = 7;
    serial.HaveSensor = 1; // a serial device never shows the sensor
    INI_UPS& snmp = Ups(1, "Snmp", "KELTA2", 2);
    std::strcpy(snmp.IPAddress, "10.0.0.9");
    snmp.Device = 4;
    snmp.HaveSensor = 1;
    Ups(2, "Cabinet", "KAVOR5A", 3);
    Ups(3, "Switch", "KAVOR3X", 5);
    Ups(5, "Other", "MORVA10", 1);

    std::vector<TUPSData> list = BuildLocalList();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].Type, KRXLOCAL);
    EXPECT_EQ(list[0].UPSId, 2);
    EXPECT_EQ(list[0].CBXId, 1);
    EXPECT_EQ(list[0].UPSImage, 7);
    EXPECT_EQ(list[0].UPSImageSystem, 4);
    EXPECT_EQ(list[0].UPSDetail, "Text 202 - Text 130");
    EXPECT_EQ(list[1].UPSName, "Serial one");
    EXPECT_EQ(list[1].Type, UPSLOCAL);
    // The serial address is padded to two digits, 7 to "07".
    EXPECT_EQ(list[1].UPSDetail, "Text 199 - /dev/ttyS0 - 07 - Text 130");
    EXPECT_EQ(list[2].UPSDetail, "Text 376 - 10.0.0.9 - 4 - Text 130 - Text 623");
    EXPECT_EQ(list[3].Type, STSLOCAL);
    EXPECT_EQ(list[3].UPSImage, 21);
    // An empty IP address still keeps its separators, hence the two blanks in a row.
    EXPECT_EQ(list[3].UPSDetail, "Text 377 -  - 0 - Text 130");
    EXPECT_EQ(list[4].UPSDetail, "Text 201 - Text 130");
}

// Group members count from 1, so 3 is slot 2. Group 1 lists the device first but has no name and
// is passed over; of groups 4 and 6 the lower one wins.
TEST_F(DeviceListTest, MemberOfTheFirstGroupThatListsIt) {
    Ups(2, "Member", "MORVA10", 0);
    std::strcpy(INI.Group[4].Name, "Second");
    INI.Group[4].UPS[0] = 3;
    std::strcpy(INI.Group[6].Name, "Third");
    INI.Group[6].UPS[5] = 3;
    INI.Group[1].UPS[0] = 3; // a group without a name is not in use
    std::vector<TUPSData> list = BuildLocalList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Type, UPSGROUPLOCAL);
    EXPECT_EQ(list[0].GroupId, 4);
    EXPECT_EQ(list[0].UPSImage, 14);
}

TEST_F(DeviceListTest, NewItemsStartWithTheInitialValues) {
    Ups(0, "One", "MORVA10", 0);
    TUPSData item = BuildLocalList().at(0);
    EXPECT_EQ(item.Vin1, "230");
    EXPECT_EQ(item.Load1, "2");
    EXPECT_EQ(item.Load2, "3");
    EXPECT_EQ(item.BatcapAngle, 100);
    EXPECT_EQ(item.ColorBypassState, 0xFF00AEF0u);
    // 0xFFFF stands for no system and no group; 0 would be a real index.
    EXPECT_EQ(item.CBXId, 0xFFFF);
    EXPECT_EQ(item.GroupId, 0xFFFF);
}

} // namespace
