// The system screen's group page: the members' state pictures, the group's autonomy (how long
// it lasts when it may lose RedundancyLevel members) and its average loads.
#pragma once

#include "common/config/ini_structure.h"
#include "viewer/devices/list_icons.h"
#include "viewer/screens/standard_screen_rules.h"

#include <optional>
#include <vector>

// Pictures of ImageListModuleState.
enum MODULE_STATE : int {
    MODULE_OK = 0,
    MODULE_WARNING = 1,
    MODULE_FAULT = 2,
    MODULE_COMMLOST = 3,
    MODULE_STANDBY = 4,
    MODULE_BYPASS = 5,
    MODULE_ACFAIL = 6,
};
int MemberState(WORD statusWord, SCREEN_LAYOUT layout);

// The record of a member slot's device (numbers 1-32), or null for an empty or bad slot.
const SM_DEV* MemberRecord(WORD number, const DEVICE_LOOKUP& device);

// Minutes and charge of the (RedundancyLevel + 1)-th weakest usable member; both 0xFFFF when
// the group has too few (or the level reaches past the eight members).
void GroupAutonomy(const INI_GROUP& group, const DEVICE_LOOKUP& device, WORD& minutes,
                   WORD& charge);

// Average loads (one with mono, else three) of the members up to the first empty slot, divided
// by their count, less RedundancyLevel with the redundancy switch on; none when that divisor
// is below 1.
std::optional<std::vector<int>> GroupLoads(const INI_GROUP& group, const DEVICE_LOOKUP& device,
                                           bool redundancy, bool mono);
