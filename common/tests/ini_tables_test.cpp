/*
 * Compares the section and key name tables with fixed counts and chosen slots, then checks where
 * the keys of each file kind store their values in the record. The name tables are indexed by file
 * kind and end at the first empty name, which is what the two counting helpers rely on.
 */
#include "common/config/ini_tables.h"

#include <gtest/gtest.h>
#include <string>

namespace {

int SectionCount(int kind) {
    // A full list has no empty name, so the slot limit is tested before the name is read.
    int count = 0;
    while (count < INI_SECTION_SLOTS && IniSectionNames[kind][count][0]) ++count;
    return count;
}

int KeyCount(int kind, int group) {
    int count = 0;
    while (count < INI_KEY_SLOTS && IniKeyNames[kind][group][count][0]) ++count;
    return count;
}

} // namespace

TEST(IniTables, SectionNames) {
    const int counts[INIFILE_COUNT] = {89, 30, 66, 32, 32, 10, 12, 36};
    for (int kind = 0; kind < INIFILE_COUNT; ++kind)
        EXPECT_EQ(SectionCount(kind), counts[kind]) << kind;
    struct Name {
        int kind, slot;
        const char* name;
    };
    // Slots at the start or end of a numbered run are listed, so one name too many or too few
    // shifts at least one of them.
    const Name names[] = {
        {0, 0, "System"},       {0, 5, "ModemConfig"}, {0, 6, "Email_00"}, {0, 25, "SMS_09"},
        {0, 45, "Schedule_19"}, {0, 46, "Mess_00"},    {0, 87, "UPS_31"},  {0, 88, "MessConfig"},
        {1, 29, "Job_29"},      {2, 0, "Common"},      {2, 1, "UPS"},      {2, 65, "Event_63"},
        {3, 31, "Sensor_31"},   {4, 31, "Job_31"},     {5, 9, "Mod_09"},   {6, 11, "Job_11"},
        {7, 35, "Job_35"},
    };
    for (const Name& n : names) EXPECT_STREQ(IniSectionNames[n.kind][n.slot], n.name);
}

TEST(IniTables, KeyNames) {
    const int kestrel[12] = {27, 6, 10, 12, 4, 9, 2, 2, 1, 1, 26, 1};
    for (int group = 0; group < 12; ++group) EXPECT_EQ(KeyCount(0, group), kestrel[group]);
    for (int kind : {1, 4, 6, 7}) EXPECT_EQ(KeyCount(kind, 0), 26);
    EXPECT_EQ(KeyCount(2, 0), 9);
    EXPECT_EQ(KeyCount(2, 1), 8);
    // Twelve type and priority keys, then the 26 job keys from Log at 12 to FileParameter at 37.
    EXPECT_EQ(KeyCount(2, 2), 38);
    EXPECT_EQ(KeyCount(3, 0), 13);
    EXPECT_EQ(KeyCount(5, 0), 5);
    EXPECT_STREQ(IniKeyNames[0][0][24], "DelayApplication");
    EXPECT_STREQ(IniKeyNames[0][0][26], "Tooltip");
    EXPECT_STREQ(IniKeyNames[0][10][18], "UPSShutdownDelay");
    EXPECT_STREQ(IniKeyNames[0][11][0], "Type");
    EXPECT_STREQ(IniKeyNames[2][1][7], "UPS_07");
    EXPECT_STREQ(IniKeyNames[2][2][11], "Priority6");
    EXPECT_STREQ(IniKeyNames[2][2][12], "Log");
    EXPECT_STREQ(IniKeyNames[2][2][37], "FileParameter");
    EXPECT_STREQ(IniKeyNames[5][0][4], "BPUIndex4");
}

// Each key's field lies inside its entry and no two keys of a group share a byte.
TEST(IniTables, FieldsFitTheirEntries) {
    INI_STRUCTURE& ini = INI;
    for (int kind = 0; kind < INIFILE_COUNT; ++kind) {
        const IniFileKind& k = IniFileKinds[kind];
        for (int r = 0; r < k.RangeCount; ++r) {
            const IniSectionRange& range = k.Ranges[r];
            const IniKeyGroup& keys = KeyGroupOf(kind, range);
            const char* entry = range.Entry(ini, 0, range.Entries - 1);
            // One counter for each byte of the record, fresh for each section range.
            std::string used(sizeof(INI_STRUCTURE), '\0');
            for (int i = 0; i < keys.Count; ++i) {
                SCOPED_TRACE(std::string(range.Name) + " " + keys.Keys[i].Name);
                std::size_t at = static_cast<std::size_t>(entry - reinterpret_cast<char*>(&ini)) +
                                 keys.Keys[i].Offset;
                ASSERT_LE(at + keys.Keys[i].Size, sizeof(INI_STRUCTURE));
                // The increment returns the old count, so a second key on the same byte reads 1
                // and fails. The assertion before keeps b inside the string.
                for (std::size_t b = at; b < at + keys.Keys[i].Size; ++b) EXPECT_EQ(used[b]++, 0);
            }
        }
    }
}
