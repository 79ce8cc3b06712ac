/*
 * Turns browse entries into items of the device list and takes them out again. An item's id is 32
 * plus its entry's index, which the window subtracts to find the entry, so list and table must
 * stem from the same browse. Devices other than cabinets get an item each, while cabinets of one
 * name share an item that holds their ids by letter.
 */
#include "viewer/network/remote_items.h"

#include "common/config/device_type.h"
#include "gui/gui_texts.h"

#include <algorithm>

namespace {

constexpr int TEXT_TCPIP = 202;
constexpr int TEXT_REMOTE = 131;
constexpr int TEXT_SENSOR = 623;

QString Field(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString Detail(const UDP_BROWSEDATA& d) {
    return UiText(TEXT_TCPIP) + " - " + QString::number(int(d.Device)) + " - " +
           UiText(TEXT_REMOTE);
}

// The cabinet and sensor offsets count from the start of the whole answer, hence the view of it as
// bytes.
const BYTE* Bytes(const UDP_BROWSEDATA& d) {
    return reinterpret_cast<const BYTE*>(&d);
}

int* CabinetSlot(TIndexRemoteCBXId& ids, BYTE letter) {
    switch (letter) {
    case 'A':
        return &ids.RemoteCBXIdA;
    case 'B':
        return &ids.RemoteCBXIdB;
    case 'C':
        return &ids.RemoteCBXIdC;
    case 'D':
        return &ids.RemoteCBXIdD;
    default:
        return nullptr;
    }
}

TUPSData DeviceItem(const BROWSE_ENTRY& e, int id) {
    const UDP_BROWSEDATA& d = e.Data;
    bool sts = d.DeviceType == DEVTYPE_STS || d.DeviceType == DEVTYPE_DBX;
    TUPSData item;
    item.UPSId = id;
    item.Type = sts ? STSREMOTE : UPSREMOTE;
    item.UPSName = Field(UDP_GetText(d.Name));
    item.UPSDetail = Detail(d);
    if (Bytes(d)[BROWSE_SENSOR_AT] == BROWSE_SENSOR_MARK)
        item.UPSDetail += " - " + UiText(TEXT_SENSOR);
    item.IpAddress = QString::fromStdString(e.Sender);
    item.UPSImage = sts ? ICON_STS : ICON_REMOTE_UPS;
    item.UPSImageSystem = PICTURE_UPS;
    return item;
}

void AddCabinet(const BROWSE_ENTRY& e, int id, std::vector<TUPSData>& list) {
    const UDP_BROWSEDATA& d = e.Data;
    QString name = Field(UDP_GetText(d.Name));
    // The name alone ties cabinets together, whatever address they answered from; the type check
    // keeps other devices of that name out.
    auto system = std::find_if(list.begin(), list.end(), [&](const TUPSData& item) {
        return item.Type == KRXREMOTE && item.UPSName == name;
    });
    if (system == list.end()) {
        TUPSData item;
        item.UPSId = id;
        item.Type = KRXREMOTE;
        item.UPSName = name;
        item.UPSDetail = Detail(d);
        item.IpAddress = "-";
        item.UPSImage = ICON_CBX_SYSTEM;
        item.UPSImageSystem = PICTURE_CBX;
        list.push_back(item);
        // push_back may move the list's storage and invalidate iterators, so the position is taken
        // afresh.
        system = list.end() - 1;
    }
    // Entries 0 and 1 of one name with letters A and B give one item with id 32, slot A = 32 and
    // slot B = 33. Another letter fills no slot.
    if (int* slot = CabinetSlot(system->RemoteCBXId, Bytes(d)[BROWSE_CABINET_AT])) *slot = id;
}

} // namespace

void AddBrowseItems(const std::vector<BROWSE_ENTRY>& entries, std::vector<TUPSData>& list) {
    for (std::size_t r = 0; r < entries.size(); ++r) {
        const BROWSE_ENTRY& e = entries[r];
        if (!e.Data.Name[0]) continue;
        // Skipped entries count too: entry 2 gets 34 even when entry 1 had no name.
        int id = REMOTE_FIRST_ID + static_cast<int>(r);
        if (e.Data.DeviceType == DEVTYPE_CBX)
            AddCabinet(e, id, list);
        else
            list.push_back(DeviceItem(e, id));
    }
}

TUPSData DirectItem(const QString& host, const QString& device) {
    TUPSData item;
    item.UPSId = REMOTE_FIRST_ID;
    item.Type = UPSREMOTE;
    item.UPSName = "UPS direct IP";
    item.UPSDetail = host + " - " + device + " - " + UiText(TEXT_REMOTE);
    item.IpAddress = host;
    item.UPSImage = ICON_REMOTE_UPS;
    item.UPSImageSystem = PICTURE_UPS;
    return item;
}

void RemoveRemoteItems(std::vector<TUPSData>& list) {
    std::erase_if(
        list, [](const TUPSData& item) { return !IsLocalKind(item.Type) && item.UPSName != "0"; });
}
