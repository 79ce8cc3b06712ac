// Parallel groups (group_NN.ini): up to eight UPS devices that feed one load together. Once a
// second, after the devices, two shutdown rules look at the members' battery state, and up to
// 64 group events count the members in a device event or weigh the group's load against what
// it can carry with units lost. A group's Shutdown action switches its members off.
#pragma once

#include "common/block/shared_memory_block.h"

#include <cstdint>

constexpr WORD NO_GROUP_RUNTIME = 0xFFFF;

// Criterion types of a group event besides 1-22 (the members in device event type - 1).
enum GROUP_CRITERION : WORD {
    CRITERION_NONE = 0,
    CRITERION_LAST_DEVICE_EVENT = 22,
    CRITERION_OVERLOADED = 23,
    CRITERION_NOT_OVERLOADED = 24,
};

// The groups' rules and events at agent time now; EventDevice, CurrentGroup and
// CurrentGroupEvent name what is being handled.
void EvaluateGroups(std::uint32_t now);

// The (RedundancyLevel + 1)-th smallest runtime (minutes) of the group's members on battery;
// NO_GROUP_RUNTIME when fewer are on battery.
WORD GroupRuntime(int group);

// 1 when a phase's load of the group is above 90 % of the power left once Priority n
// (0-based criterion n of the group's event) of its largest units are lost, else 0; 0 too
// when a member cannot tell its power.
int RedundancyOverload(int group, int event, int criterion);

// Forgets since when the groups' members have all been on battery (after a hibernation).
void ResetGroupBatteryTimes();

// Gives the control cycle the groups.
void InstallParallelGroups();
