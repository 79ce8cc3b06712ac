// The state icon of a local list item, from its device's record.
#pragma once

#include "common/block/shared_memory_block.h"
#include "viewer/devices/device_list.h"

#include <functional>

// List icons: 1 normal, 2 bypass, 3 on battery, 4 low battery, 5 alarm, 6 no communication
// (15-20 the same for group members); 8-13 CBX states; 22-26 STS and DBX states.
inline constexpr int ICON_NO_COMMUNICATION = 6;

// Device record i (0-31) of the block, or null.
using DEVICE_LOOKUP = std::function<const SM_DEV*(int)>;

// The icon for item (a local item) whose record is dev; cabinets of a CBX system are looked
// up through device.
int StateListIcon(const TUPSData& item, const SM_DEV& dev, const DEVICE_LOOKUP& device);
