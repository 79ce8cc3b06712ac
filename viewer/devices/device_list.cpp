/*
 * Turns the configuration in INI into the viewer's local items. BuildLocalList makes one pass over
 * the CBX systems and one over the devices, copying the texts into each TUPSData, so a changed INI
 * shows only after another call. DeviceDetail composes the second text line from the connection
 * kind, and GroupOf decides whether a device counts as a group member.
 */
#include "viewer/devices/device_list.h"

#include "common/config/connection_kinds.h"
#include "common/config/ini_structure.h"
#include "common/language_texts.h"
#include "viewer/devices/record_text.h"
#include "viewer/screens/cabinets.h"

#include <cstring>

namespace {

// Texts of the item details.
constexpr int TEXT_LOCAL = 130;
constexpr int TEXT_SERIAL = 199;
constexpr int TEXT_OTHER_LINK = 201;
constexpr int TEXT_TCPIP = 202;
constexpr int TEXT_SNMP = 376;
constexpr int TEXT_TCPIP4 = 377;
constexpr int TEXT_SENSOR = 623;

QString T(int n) {
    return QString::fromUtf8(Text(n));
}

QString DeviceDetail(const INI_UPS& ups) {
    const QString sep = " - ";
    QString ip = FieldString(ups.IPAddress, sizeof ups.IPAddress);
    switch (ups.Connection) {
    case CONN_SERIAL:
        // The address is padded to two digits, so 5 reads "05".
        return T(TEXT_SERIAL) + sep + FieldString(ups.Port, sizeof ups.Port) + sep +
               QString("%1").arg(ups.Address, 2, 10, QChar('0')) + sep + T(TEXT_LOCAL);
    case CONN_SNMP:
    case CONN_TCPIP: {
        QString detail = T(ups.Connection == CONN_SNMP ? TEXT_SNMP : TEXT_TCPIP) + sep + ip + sep +
                         QString::number(ups.Device) + sep + T(TEXT_LOCAL);
        // Only the SNMP and TCPIP kinds mention a sensor; the other kinds ignore HaveSensor.
        if (ups.HaveSensor) detail += sep + T(TEXT_SENSOR);
        return detail;
    }
    case CONN_TCPIP4:
        return T(TEXT_TCPIP4) + sep + ip + sep + QString::number(ups.Device) + sep + T(TEXT_LOCAL);
    default:
        return T(TEXT_OTHER_LINK) + sep + T(TEXT_LOCAL);
    }
}

// The first named group that lists the device; NO_GROUP when none.
constexpr int NO_GROUP = 0xFFFF;
// Groups store device numbers counted from 1, so device index 4 is found as member 5. Unnamed
// groups are skipped even if they list the device.
int GroupOf(int device) {
    for (int g = 0; g < MAX_GROUP; ++g) {
        const INI_GROUP& group = INI.Group[g];
        if (!group.Name[0]) continue;
        for (WORD member : group.UPS)
            if (member == device + 1) return g;
    }
    return NO_GROUP;
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

std::vector<TUPSData> BuildLocalList() {
    std::vector<TUPSData> list;
    for (int m = 0; m < MAX_MODULAR; ++m) {
        const INI_MODULAR& system = INI.Modular[m];
        int first = CabinetDevice(system, 0);
        // A system needs both a name and a device for its first cabinet, because that device's
        // index becomes the item's UPSId.
        if (!system.Name[0] || first < 0) continue;
        TUPSData item;
        item.UPSId = first;
        item.CBXId = m;
        item.Type = KRXLOCAL;
        item.UPSName = FieldString(system.Name, sizeof system.Name);
        item.UPSDetail = T(TEXT_TCPIP) + " - " + T(TEXT_LOCAL);
        item.IpAddress = "-";
        item.UPSImage = ICON_CBX_SYSTEM;
        item.UPSImageSystem = PICTURE_CBX;
        list.push_back(item);
    }
    for (int n = 0; n < MAX_UPS; ++n) {
        const INI_UPS& ups = INI.UPS[n];
        // Unnamed entries are unused slots; UPSId keeps the INI index n, so gaps don't shift it.
        if (!ups.Name[0] || StartsWith(ups.Type, "KAVOR5")) continue;
        TUPSData item;
        item.UPSId = n;
        item.UPSName = FieldString(ups.Name, sizeof ups.Name);
        item.UPSDetail = DeviceDetail(ups);
        item.IpAddress = FieldString(ups.IPAddress, sizeof ups.IPAddress);
        item.UPSImageSystem = PICTURE_UPS;
        item.GroupId = GroupOf(n);
        // Group membership is tested before the type, so a grouped KAVOR3 device becomes
        // UPSGROUPLOCAL, not STSLOCAL.
        if (item.GroupId != NO_GROUP) {
            item.Type = UPSGROUPLOCAL;
            item.UPSImage = ICON_GROUP_MEMBER;
        } else if (StartsWith(ups.Type, "KAVOR3")) {
            item.Type = STSLOCAL;
            item.UPSImage = ICON_STS;
        } else {
            // Type keeps its default, UPSLOCAL.
            item.UPSImage = 0;
        }
        list.push_back(item);
    }
    return list;
}
