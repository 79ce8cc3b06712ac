// The device list's view of the records: which tab lists a device, what holds a device in its
// place, and deletes that keep every device number in the other records right.
#pragma once

#include "common/config/ini_structure.h"

// The device list's tabs, in the order of ConfigTabSelected.
enum CONFIG_TAB : int {
    TAB_UPS,
    TAB_CBX,
    TAB_STS,
    TAB_CBXSYSTEM,
    TAB_PARALLELGROUP,
    TAB_SENSOR,
    TAB_COUNT,
};

inline constexpr int NO_TAB = -1;
// A sensor's or scheduler entry's device number that names no device.
inline constexpr BYTE NO_DEVICE_INDEX = 255;

bool EntryUsed(const char* name);
// The tab that lists the device (TAB_UPS, TAB_CBX or TAB_STS); NO_TAB for an unknown model.
int DeviceTab(const INI_UPS& device);
// The number of used devices listed under a tab.
int CountDevices(const INI_STRUCTURE& ini, int tab);
// The device number behind a stored reference of "device + 1" (cabinets, members); -1 for
// none or for one that names no used device.
int ReferencedDevice(const INI_STRUCTURE& ini, unsigned plusOne);
// The device number of a sensor's IndexUPS; -1 when it names no used device.
int SensorDevice(const INI_STRUCTURE& ini, unsigned index);

// The text slot that refuses a new entry under a tab (244 all devices used, 440 all CBX
// systems, 295 all groups, 375 no device takes a sensor, 481 all sensors used), 0 when one
// may be added.
int AddRefusal(const INI_STRUCTURE& ini, int tab);

// The text slot that refuses to delete device d (246 a group member, 514 a CBX cabinet, 555
// a sensor's device), 0 when it may go.
int DeviceDeleteRefusal(const INI_STRUCTURE& ini, int d);
// Removes device d: the later devices move up and every reference to them follows; the
// scheduler entries of d go with it.
void DeleteDevice(INI_STRUCTURE& ini, int d);
// A cabinet's shutdown rules as a device without a CBX system has them.
void ResetCabinetShutdown(INI_STRUCTURE& ini, int d);
// Removes CBX system d after resetting its cabinets.
void DeleteCBXSystem(INI_STRUCTURE& ini, int d);
void DeleteGroup(INI_STRUCTURE& ini, int d);
void DeleteSensor(INI_STRUCTURE& ini, int d);

// Closes gaps in the device, CBX system, group and sensor arrays (a hand-edited file), with
// every device reference renumbered; a reference to an entry without a device becomes none.
// False when there was no gap, and then nothing changed.
bool CloseRecordGaps(INI_STRUCTURE& ini);
