/*
 * Checks the functions that delete and compact entries in the fixed tables of an INI_STRUCTURE. A
 * test fills a zeroed structure by hand, makes the call and reads the tables back, so no files or
 * windows are involved. The index base matters when reading the numbers: Group.UPS and
 * Modular.BPUIndex hold the device number plus one, with 0 for none, while Sensor.IndexUPS and
 * Schedule.UPS_index hold the device number itself.
 */
#include "editor/device_records.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

std::unique_ptr<INI_STRUCTURE> Empty() {
    auto ini = std::make_unique<INI_STRUCTURE>();
    // Zeroes padding bytes too, because some tests compare structures with memcmp.
    std::memset(ini.get(), 0, sizeof *ini);
    return ini;
}

void Name(char* field, const char* name) {
    std::strcpy(field, name);
}

} // namespace

TEST(DeviceRecordsTest, ADeleteClearsTheFreedEntryWhole) {
    auto ini = Empty();
    // The table must be full: deleting entry 5 then moves the later ones down and frees the last
    // slot, whose old rate and password must not remain.
    for (int d = 0; d < MAX_UPS; ++d) {
        Name(ini->UPS[d].Name, "UPS");
        ini->UPS[d].MessageRate = 60;
        ini->UPS[d].Password = 1234;
    }
    DeleteDevice(*ini, 5);
    INI_UPS cleared;
    std::memset(&cleared, 0, sizeof cleared);
    EXPECT_EQ(std::memcmp(&ini->UPS[MAX_UPS - 1], &cleared, sizeof cleared), 0);
    EXPECT_EQ(ini->UPS[MAX_UPS - 2].MessageRate, 60);
}

TEST(DeviceRecordsTest, ReferencesPastTheDevicesAreNeverFollowed) {
    auto ini = Empty();
    Name(ini->UPS[0].Name, "UPS A");
    Name(ini->UPS[1].Name, "UPS B");
    Name(ini->Modular[0].Name, "System");
    // Neither value names a used device, so deleting device 0 must leave both alone instead of
    // lowering them to 49 and 32.
    ini->Modular[0].BPUIndex[0] = 50;
    ini->Modular[0].BPUIndex[1] = 33;
    Name(ini->Sensor[0].Name, "Far");
    ini->Sensor[0].IndexUPS = 40;
    EXPECT_EQ(ReferencedDevice(*ini, 50), -1);
    EXPECT_EQ(ReferencedDevice(*ini, 3), -1) << "an empty entry";
    EXPECT_EQ(ReferencedDevice(*ini, 2), 1);
    EXPECT_EQ(SensorDevice(*ini, 40), -1);
    EXPECT_EQ(DeviceDeleteRefusal(*ini, 0), 0);
    DeleteDevice(*ini, 0);
    EXPECT_EQ(ini->Modular[0].BPUIndex[0], 50);
    EXPECT_EQ(ini->Modular[0].BPUIndex[1], 33);
    EXPECT_EQ(ini->Sensor[0].IndexUPS, 40);
    DeleteCBXSystem(*ini, 0); // resets nothing outside the devices
    EXPECT_FALSE(EntryUsed(ini->Modular[0].Name));
}

TEST(DeviceRecordsTest, SchedulerEntriesOfTheDeviceGoAndTheRestFollow) {
    auto ini = Empty();
    for (int d = 0; d < 3; ++d) Name(ini->UPS[d].Name, "UPS");
    // Action_type numbers the entries 1 to 5. Deleting device 1 drops entries 1, 2 and 5; entry 3
    // moves to slot 0 with its device lowered from 2 to 1, and entry 4 follows with device 0
    // unchanged.
    const WORD devices[] = {1, 1, 2, 0, 1};
    for (int s = 0; s < 5; ++s) {
        ini->Schedule[s].Action_type = static_cast<BYTE>(s + 1);
        ini->Schedule[s].UPS_index = devices[s];
    }
    DeleteDevice(*ini, 1);
    EXPECT_EQ(ini->Schedule[0].Action_type, 3);
    EXPECT_EQ(ini->Schedule[0].UPS_index, 1);
    EXPECT_EQ(ini->Schedule[1].Action_type, 4);
    EXPECT_EQ(ini->Schedule[1].UPS_index, 0);
    EXPECT_EQ(ini->Schedule[2].Action_type, 0);
}

TEST(DeviceRecordsTest, GapsCloseWithTheirReferences) {
    auto ini = Empty();
    Name(ini->UPS[0].Name, "UPS A");
    Name(ini->UPS[2].Name, "UPS C");
    Name(ini->UPS[5].Name, "Cabinet");
    Name(ini->Group[1].Name, "Group");
    // Devices 0, 2 and 5 become 0, 1 and 2, so the one-based 3 turns into 2 and the 6 below into
    // 3.
    ini->Group[1].UPS[0] = 1;
    ini->Group[1].UPS[1] = 3;
    ini->Group[1].UPS[2] = 2; // the empty entry 1
    Name(ini->Modular[0].Name, "System");
    ini->Modular[0].BPUIndex[0] = 6;
    Name(ini->Sensor[3].Name, "Sensor");
    ini->Sensor[3].IndexUPS = 2;
    Name(ini->Sensor[4].Name, "Lost");
    // Device 4 is empty, so this sensor keeps its entry but loses its device.
    ini->Sensor[4].IndexUPS = 4;
    ini->Schedule[0].Action_type = 1;
    ini->Schedule[0].UPS_index = 5;
    ini->Schedule[1].Action_type = 1;
    ini->Schedule[1].UPS_index = 3;

    ASSERT_TRUE(CloseRecordGaps(*ini));
    EXPECT_STREQ(ini->UPS[1].Name, "UPS C");
    EXPECT_STREQ(ini->UPS[2].Name, "Cabinet");
    EXPECT_FALSE(EntryUsed(ini->UPS[5].Name));
    EXPECT_STREQ(ini->Group[0].Name, "Group");
    EXPECT_EQ(ini->Group[0].UPS[0], 1);
    EXPECT_EQ(ini->Group[0].UPS[1], 2);
    EXPECT_EQ(ini->Group[0].UPS[2], 0);
    EXPECT_EQ(ini->Modular[0].BPUIndex[0], 3);
    EXPECT_STREQ(ini->Sensor[0].Name, "Sensor");
    EXPECT_EQ(ini->Sensor[0].IndexUPS, 1);
    EXPECT_EQ(ini->Sensor[1].IndexUPS, NO_DEVICE_INDEX);
    EXPECT_EQ(ini->Schedule[0].UPS_index, 2);
    EXPECT_EQ(ini->Schedule[1].UPS_index, NO_DEVICE_INDEX);

    const auto closed = std::make_unique<INI_STRUCTURE>(*ini);
    EXPECT_FALSE(CloseRecordGaps(*ini));
    EXPECT_EQ(std::memcmp(closed.get(), ini.get(), sizeof *ini), 0) << "a gapless load stays";
}
