/*
 * Checks which icon number the state list gives a device, judged from its raw record. Each test
 * starts from a zeroed record, sets status flags or single bits by byte offset, and calls
 * StateListIcon with the list item and a lookup for other devices. UPS, STS and DBX items use
 * their own record, while a CBX system goes through the lookup to its cabinets. Many cases set
 * several conditions at once, to fix which one wins.
 */
#include "common/config/ini_structure.h"
#include "viewer/devices/list_icons.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Everything but type and status word is zero, so each bit a test needs must be set by hand.
SM_DEV Record(BYTE type, WORD statusWord = 0) {
    SM_DEV dev{};
    dev.DeviceType = type;
    dev.UPSShutStatus.StatusWord = statusWord;
    return dev;
}

// The offset counts bytes from the start of the record and bit 0 is the lowest. Bits are only
// added, so earlier ones stay set.
void SetBit(SM_DEV& dev, int offset, int bit) {
    reinterpret_cast<BYTE*>(&dev)[offset] |= static_cast<BYTE>(1 << bit);
}

// Finds nothing, for items whose icon must come from their own record alone.
const DEVICE_LOOKUP NO_DEVICES = [](int) -> const SM_DEV* { return nullptr; };

// Lost communication beats an overload, a fault beats battery operation, and a low battery beats
// the bypass. A group member gets the same icon 14 places further on: 1 becomes 15, 6 becomes 20.
TEST(StateListIcon, UpsIconsByStatusWordAlsoForGroupMembers) {
    struct CASE {
        WORD sw;
        int single, member;
    } cases[] = {
        {0, 1, 15},
        {ST_COMM_LOST | ST_OVERLOAD, 6, 20},
        {ST_FAULT | ST_ON_BATTERY, 5, 19},
        {ST_BYPASS_BAD, 5, 19},
        {ST_ON_BATTERY | ST_LOW_BATTERY, 3, 17},
        {ST_LOW_BATTERY | ST_ON_BYPASS, 4, 18},
        {ST_ON_BYPASS, 2, 16},
        {ST_BYPASS_FEED, 2, 16},
        {ST_BYPASS_FEED | ST_OUTPUT_OFF, 1, 15},
        {ST_CHARGER_FAIL, 1, 15},
    };
    TUPSData single, member;
    member.GroupId = 3;
    for (BYTE type : {14, 17, 21, 25})
        for (const CASE& c : cases) {
            SM_DEV dev = Record(type, c.sw);
            EXPECT_EQ(StateListIcon(single, dev, NO_DEVICES), c.single) << int(type) << " " << c.sw;
            EXPECT_EQ(StateListIcon(member, dev, NO_DEVICES), c.member) << int(type) << " " << c.sw;
        }
}

// The same bypass feed gives icon 2 when no kind is set; for kinds '1' and '2' it is the normal
// state. ST_ON_BYPASS still gives 2.
TEST(StateListIcon, OffLineRecordUpsOnItsBypassFeedIsNormal) {
    TUPSData item;
    for (char kind : {'1', '2'}) {
        SM_DEV dev = Record(21, ST_BYPASS_FEED);
        dev.UPSType = kind;
        EXPECT_EQ(StateListIcon(item, dev, NO_DEVICES), 1);
        dev.UPSShutStatus.StatusWord = ST_ON_BYPASS;
        EXPECT_EQ(StateListIcon(item, dev, NO_DEVICES), 2);
    }
}

TEST(StateListIcon, UnknownTypeShowsNoCommunication) {
    TUPSData item;
    for (BYTE type : {0, 8, 255}) EXPECT_EQ(StateListIcon(item, Record(type), NO_DEVICES), 6);
}

TEST(StateListIcon, StsIcons) {
    TUPSData item;
    SM_DEV lost = Record(30, ST_COMM_LOST);
    EXPECT_EQ(StateListIcon(item, lost, NO_DEVICES), 26);
    SM_DEV alarm = Record(30);
    SetBit(alarm, 421, 2);
    // Bit 2 of byte 421 is enough for the alarm icon, though neither source is on.
    EXPECT_EQ(StateListIcon(item, alarm, NO_DEVICES), 25);
    // Both sources bad (b and c) without the lock bit d.
    SM_DEV sources = Record(30);
    SetBit(sources, 422, 1);
    SetBit(sources, 424, 1);
    EXPECT_EQ(StateListIcon(item, sources, NO_DEVICES), 25);
    // Kind '6': the lock bit counts only with both enable bits clear.
    SM_DEV locked = Record(30);
    locked.UPSType = '6';
    SetBit(locked, 416, 3);
    SetBit(locked, 425, 0);
    SetBit(locked, 416, 1);
    // 416.1 is set, so the lock is ignored and the icon is the one that bit gives without it.
    EXPECT_EQ(StateListIcon(item, locked, NO_DEVICES), 22);
    struct CASE {
        bool on1, on2, preferredTwo;
        int icon;
    } cases[] = {
        {false, true, false, 22}, {false, true, true, 23},   {true, false, false, 23},
        {true, false, true, 22},  {false, false, false, 21}, // on neither source
    };
    // 416.1 gives 22 with 418.3 clear and 23 with it set; for 416.0 the two are swapped. With
    // neither source bit the icon is 21, whatever the rest would say.
    for (const CASE& c : cases) {
        SM_DEV dev = Record(30);
        if (c.on1) SetBit(dev, 416, 0);
        if (c.on2) SetBit(dev, 416, 1);
        if (c.preferredTwo) SetBit(dev, 418, 3);
        EXPECT_EQ(StateListIcon(item, dev, NO_DEVICES), c.icon) << c.on1 << c.on2 << c.preferredTwo;
    }
}

TEST(StateListIcon, DbxIconsFromTheBreakerBytes) {
    TUPSData item;
    struct CASE {
        const char* breakers; // bytes 420-427
        // An offset of -1 means that no alarm bit is set.
        int alarmOffset, alarmBit;
        int icon;
    } cases[] = {
        {"00000000", -1, 0, 22},  {"00300000", -1, 0, 24},  {"03050000", -1, 0, 25},
        {"00000000", 417, 2, 25}, {"00000000", 416, 2, 24}, {"00400000", 417, 1, 24},
    };
    for (const CASE& c : cases) {
        SM_DEV dev = Record(31);
        // The breaker states are characters, not numbers, and exactly eight are copied: the
        // string's terminator would overwrite byte 428.
        std::memcpy(reinterpret_cast<char*>(&dev) + 420, c.breakers, 8);
        if (c.alarmOffset >= 0) SetBit(dev, c.alarmOffset, c.alarmBit);
        EXPECT_EQ(StateListIcon(item, dev, NO_DEVICES), c.icon) << c.breakers;
    }
    EXPECT_EQ(StateListIcon(item, Record(31, ST_COMM_LOST), NO_DEVICES), 26);
}

// The steps build on one record, so each icon also shows that the new condition beats those set
// before.
TEST(StateListIcon, CbxSystemFromItsCabinets) {
    INI = INI_STRUCTURE{};
    std::strcpy(INI.Modular[2].Name, "CBX");
    INI.Modular[2].BPUIndex[0] = 5;  // device 4
    INI.Modular[2].BPUIndex[1] = 40; // outside 1-32: no cabinet
    TUPSData item;
    item.CBXId = 2;
    item.Type = KRXLOCAL;
    SM_DEV cabinet = Record(24);
    cabinet.Status = COMM_TIMEOUT;
    cabinet.CommStatus = COMM_TIMEOUT;
    // Hands out the same cabinet by address, so later changes are seen without a new lookup. Only
    // index 4 is known, which is BPUIndex 5 less 1.
    DEVICE_LOOKUP lookup = [&](int i) -> const SM_DEV* { return i == 4 ? &cabinet : nullptr; };
    EXPECT_EQ(StateListIcon(item, cabinet, lookup), 13);

    cabinet.CommStatus = COMM_OK;
    EXPECT_EQ(StateListIcon(item, cabinet, lookup), 12); // 220.6 clear
    SetBit(cabinet, 220, 6);
    EXPECT_EQ(StateListIcon(item, cabinet, lookup), 11);
    cabinet.CbxSystemState = 6;
    EXPECT_EQ(StateListIcon(item, cabinet, lookup), 10);
    cabinet.CbxSystemState = 4;
    // Sets four bits in three bytes together; with state 4 they give icon 9.
    for (auto [offset, bit] : {std::pair{218, 3}, {221, 2}, {221, 4}, {221, 6}})
        SetBit(cabinet, offset, bit);
    EXPECT_EQ(StateListIcon(item, cabinet, lookup), 9);
    cabinet.CbxSystemState = 3;
    EXPECT_EQ(StateListIcon(item, cabinet, lookup), 8);
    // State 3 alone gave 8; this bit overrides it and leads back to 12.
    SetBit(cabinet, 222, 4);
    EXPECT_EQ(StateListIcon(item, cabinet, lookup), 12);
}

} // namespace
