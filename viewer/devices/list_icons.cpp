/*
 * Chooses a list icon from the raw state in a device record. StateListIcon picks the routine by
 * the record's DeviceType, and each routine tests its conditions from the most to the least
 * pressing, returning or keeping the first that holds. The order of the tests is therefore the
 * priority of the icons. Except for the status word and a few named fields, state is read by byte
 * offset, so the tables here depend on the exact layout of SM_DEV.
 */
#include "viewer/devices/list_icons.h"

#include "common/config/device_type.h"
#include "common/config/ini_structure.h"
#include "viewer/screens/cabinets.h"

#include <initializer_list>
#include <utility>

namespace {

using BIT = std::pair<int, int>; // record offset, bit

// The offset counts from the start of the record and must lie inside it: {422, 1} shifts byte 422
// right by one and keeps the lowest bit.
bool Bit(const SM_DEV& dev, BIT at) {
    return (reinterpret_cast<const BYTE*>(&dev)[at.first] >> at.second) & 1;
}
bool Any(const SM_DEV& dev, std::initializer_list<BIT> bits) {
    for (BIT at : bits)
        if (Bit(dev, at)) return true;
    return false;
}
bool All(const SM_DEV& dev, std::initializer_list<BIT> bits) {
    for (BIT at : bits)
        if (!Bit(dev, at)) return false;
    return true;
}
BYTE Byte(const SM_DEV& dev, int offset) {
    return reinterpret_cast<const BYTE*>(&dev)[offset];
}

int UpsIcon(const TUPSData& item, const SM_DEV& dev) {
    WORD w = dev.UPSShutStatus.StatusWord;
    // ST_BYPASS_FEED counts as bypass except on KAVOR devices of type '1' or '2', which need
    // ST_ON_BYPASS itself.
    bool bypassAlike =
        !(dev.DeviceType == DEVTYPE_KAVOR && (dev.UPSType == '1' || dev.UPSType == '2'));
    // Stays 1 when no test below holds. The first match wins, so a device both on battery and low
    // on battery shows 3, not 4.
    int icon = 1;
    if (w & ST_COMM_LOST)
        icon = 6;
    else if (w & 0x03D1)
        icon = 5;
    else if (w & ST_ON_BATTERY)
        icon = 3;
    else if (w & ST_LOW_BATTERY)
        icon = 4;
    else if ((w & ST_ON_BYPASS) || (bypassAlike && (w & ST_BYPASS_FEED) && !(w & ST_OUTPUT_OFF)))
        icon = 2;
    // Group members: 6 5 3 4 2 1 become 20 19 17 18 16 15.
    return item.GroupId != 0xFFFF ? icon + 14 : icon;
}

// A CBX system counts as communicating as soon as one of its four cabinets answers; an item
// without a valid CBXId gets 13.
int CbxIcon(const TUPSData& item, const SM_DEV& dev, const DEVICE_LOOKUP& device) {
    bool anyAnswers = false;
    if (item.CBXId >= 0 && item.CBXId < MAX_MODULAR)
        for (int c = 0; c < 4; ++c) {
            int index = CabinetDevice(INI.Modular[item.CBXId], c);
            if (index >= 0 && CabinetAnswers(device(index))) anyAnswers = true;
        }
    if (!anyAnswers) return 13;
    // One set bit from this list is enough for 12, and so is a clear 220.6, the one bit here that
    // must be set.
    if (Any(dev, {{218, 2},
                  {219, 2},
                  {219, 3},
                  {219, 5},
                  {221, 0},
                  {221, 1},
                  {222, 2},
                  {222, 4},
                  {222, 5},
                  {222, 6},
                  {223, 4}}) ||
        !Bit(dev, {220, 6}))
        return 12;
    if (dev.CbxSystemState == 6) return 10;
    // Icons 8 and 9 need every bit of the first list set and every bit of the second clear; a
    // single deviation falls through to 11.
    if (All(dev, {{218, 3}, {221, 2}, {221, 4}, {221, 6}}) && !Any(dev, {{218, 0},
                                                                         {218, 1},
                                                                         {218, 4},
                                                                         {218, 6},
                                                                         {218, 7},
                                                                         {219, 0},
                                                                         {219, 1},
                                                                         {219, 4},
                                                                         {219, 7},
                                                                         {220, 4},
                                                                         {220, 5},
                                                                         {221, 7},
                                                                         {222, 0},
                                                                         {222, 1},
                                                                         {222, 3},
                                                                         {222, 7}}))
        return dev.CbxSystemState == 4 || dev.CbxSystemState == 11 ? 9 : 8;
    return 11;
}

int StsIcon(const SM_DEV& dev) {
    if (dev.UPSShutStatus.StatusWord & ST_COMM_LOST) return 26;
    if (Any(dev, {{416, 2}, {417, 2}, {417, 3}, {418, 0}, {418, 1}, {418, 2}, {420, 1}, {420, 2},
                  {420, 3}, {421, 0}, {421, 2}, {421, 3}, {422, 0}, {422, 2}, {422, 3}, {423, 0},
                  {423, 2}, {423, 3}, {424, 0}, {424, 2}, {424, 3}, {426, 3}}))
        return 25;
    bool b = Bit(dev, {422, 1}), c = Bit(dev, {424, 1});
    // Only type '6' reads 425.0 and 425.1; for other types p and q stay true and don't affect the
    // test below.
    bool p = true, q = true;
    if (dev.UPSType == '6') {
        p = !Bit(dev, {425, 1});
        q = !Bit(dev, {425, 0});
    }
    bool d = Bit(dev, {416, 3});
    // With p and q true, 416.3 alone gives 25; when it is clear, 422.1 and 424.1 must both be set.
    if ((d && p && q) || (!d && p && q && b && c)) return 25;
    // 418.3 swaps the two icons: 416.1 gives 22 when it is clear and 23 when set, and 416.0 the
    // reverse. 416.1 is asked first and wins if both are set.
    bool sourceTwo = Bit(dev, {418, 3});
    if (Bit(dev, {416, 1})) return sourceTwo ? 23 : 22;
    if (Bit(dev, {416, 0})) return sourceTwo ? 22 : 23;
    // On neither source: the plain STS icon rather than a stale state.
    return ICON_STS;
}

int DbxIcon(const SM_DEV& dev) {
    if (dev.UPSShutStatus.StatusWord & ST_COMM_LOST) return 26;
    // The eight bytes from 420 hold digit characters, and the worst one decides: with '3' and
    // later '5', scan goes to 24, then 25, and the loop stops.
    int scan = 22;
    for (int offset = 420; offset < 428; ++offset) {
        BYTE b = Byte(dev, offset);
        if (b == '5' || b == '6') {
            scan = 25;
            break;
        }
        if (b >= '2' && b <= '4') scan = 24;
    }
    // Everything leading to 25 is tested before the bits for 24, so those can't lower a 25 found
    // by the scan.
    if (Any(dev, {{417, 3}, {417, 2}, {416, 0}}) || scan == 25) return 25;
    if (Any(dev, {{416, 1}, {416, 2}, {416, 3}, {417, 1}})) return 24;
    return scan;
}

} // namespace

// The choice follows the record's DeviceType, not item.Type. Only the UPS and CBX routines look at
// the item, so group membership doesn't alter the other icons.
int StateListIcon(const TUPSData& item, const SM_DEV& dev, const DEVICE_LOOKUP& device) {
    switch (dev.DeviceType) {
    case DEVTYPE_MORVA:
    case DEVTYPE_KELTA:
    case DEVTYPE_KAVOR:
    case DEVTYPE_MORVA_LONG:
        return UpsIcon(item, dev);
    case DEVTYPE_CBX:
        return CbxIcon(item, dev, device);
    case DEVTYPE_STS:
        return StsIcon(dev);
    case DEVTYPE_DBX:
        return DbxIcon(dev);
    default:
        // A device of no known type shows as not communicating.
        return ICON_NO_COMMUNICATION;
    }
}
