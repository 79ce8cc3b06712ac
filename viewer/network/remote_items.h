// The remote part of the device list: items from the browse table (one per device, one per
// remote CBX system whatever number of its cabinets answered) and the direct-address item.
#pragma once

#include "viewer/devices/device_list.h"
#include "viewer/network/browse_table.h"

// UPSId of the first browse entry's item (entry r gets 32 + r) and of the direct item.
inline constexpr int REMOTE_FIRST_ID = 32;
inline constexpr int ICON_REMOTE_UPS = 0;

// Appends the items of the browse entries to list.
void AddBrowseItems(const std::vector<BROWSE_ENTRY>& entries, std::vector<TUPSData>& list);
// The direct-address item: detail = host, device text and the remote list's name.
TUPSData DirectItem(const QString& host, const QString& device);
// Removes every remote item but one named "0".
void RemoveRemoteItems(std::vector<TUPSData>& list);
