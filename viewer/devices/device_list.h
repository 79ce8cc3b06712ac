// The viewer's device list: one TUPSData item per local device or CBX system (and, later,
// per remote device), the source of both list views and of the values the screens show.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

enum TTypeNode : int {
    UPSLOCAL = 0,      // a local UPS or DBX outside any parallel group
    UPSGROUPLOCAL = 1, // a local UPS in a parallel group
    STSLOCAL = 2,
    KRXLOCAL = 3, // a local CBX system
    UPSREMOTE = 4,
    STSREMOTE = 5, // a remote STS or DBX
    KRXREMOTE = 6, // a remote CBX system
};

inline bool IsLocalKind(TTypeNode type) {
    return type <= KRXLOCAL;
}

// For a remote CBX system: the UPSId of the remote item of cabinet A-D, 0xFFFF where none.
struct TIndexRemoteCBXId {
    int RemoteCBXIdA = 0xFFFF;
    int RemoteCBXIdB = 0xFFFF;
    int RemoteCBXIdC = 0xFFFF;
    int RemoteCBXIdD = 0xFFFF;
};

// Initial colour of the five power-path shapes: COLOR_NORMAL.
inline constexpr std::uint32_t ITEM_INITIAL_COLOR = 0xFF00AEF0;

// One list item. Pictures are kept as their numbers (list icon, device picture); the views
// draw them from the picture files.
struct TUPSData {
    int UPSId = 0;
    int CBXId = 0xFFFF;
    int GroupId = 0xFFFF;
    TIndexRemoteCBXId RemoteCBXId;
    TTypeNode Type = UPSLOCAL;
    QString UPSName;
    QString UPSDetail;
    QString IpAddress;
    int UPSImage = 0;       // list icon
    int UPSImageSystem = 0; // device picture
    QString Vin1 = "230", Vin2 = "230", Vin3 = "230";
    QString Iin1 = "10", Iin2 = "10", Iin3 = "10";
    QString Fin = "50";
    QString Vout1 = "230", Vout2 = "230", Vout3 = "230";
    QString Iout1 = "10", Iout2 = "10", Iout3 = "10";
    QString Ioutpk1 = "20", Ioutpk2 = "20", Ioutpk3 = "20";
    QString Load1 = "2", Load2 = "3", Load3 = "3";
    int LoadAngle1 = 2, LoadAngle2 = 3, LoadAngle3 = 3;
    QString Fout = "50";
    QString Vbypass1 = "230", Vbypass2 = "230", Vbypass3 = "230";
    QString Fbypass = "50";
    QString Vbat = "500", Ibat = "100", Battime = "240", Batcap = "100";
    int BatcapAngle = 100;
    QString NompowerKVA = "2000", NompowerKW = "1000", NomVbat = "300", NomVout = "200";
    std::uint32_t ColorInputState = ITEM_INITIAL_COLOR;
    std::uint32_t ColorSystemState = ITEM_INITIAL_COLOR;
    std::uint32_t ColorBatteryState = ITEM_INITIAL_COLOR;
    std::uint32_t ColorOutputState = ITEM_INITIAL_COLOR;
    std::uint32_t ColorBypassState = ITEM_INITIAL_COLOR;
};

// List icons of the start of each item kind.
inline constexpr int ICON_CBX_SYSTEM = 7;
inline constexpr int ICON_GROUP_MEMBER = 14;
inline constexpr int ICON_STS = 21;
// Device pictures.
inline constexpr int PICTURE_UPS = 0;
inline constexpr int PICTURE_CBX = 4;

// The local items from the configuration (INI): CBX systems first by entry, then devices by
// index; CBX cabinets are shown through their system only.
std::vector<TUPSData> BuildLocalList();
