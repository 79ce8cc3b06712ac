/*
 * Removes entries from the fixed record arrays and closes holes in them while keeping every device
 * number right. Other records name a device by its place, so a device that moves has to be
 * followed: groups and CBX systems store place + 1 with 0 for none, sensors and scheduler entries
 * the place itself with 255 for none. The refusal functions only look and return a text slot. The
 * deletes do not ask them, so DeviceDeleteRefusal has to be called before DeleteDevice.
 */
#include "editor/device_records.h"

#include "common/config/device_type.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Moves entries d+1 .. count-1 up one place; the freed last entry is cleared whole, so a new
// entry there inherits nothing from the one that moved.
template <typename T> void RemoveEntry(T* entries, int count, int d) {
    // DeleteGroup and DeleteSensor pass their number on unchecked and rely on this test.
    if (d < 0 || d >= count) return;
    // With count 4 and d 1, places 2 and 3 go to 1 and 2, and place 3 is then cleared. For the
    // last entry nothing is copied.
    std::copy(entries + d + 1, entries + count, entries + d);
    std::memset(static_cast<void*>(&entries[count - 1]), 0, sizeof(T));
}

bool ScheduleUsed(const INI_SCHEDULE& s) {
    return s.Action_type != 0;
}

// Every "device + 1" reference of the named groups and CBX systems.
template <typename F> void ForEachPlusOneReference(INI_STRUCTURE& ini, F f) {
    // f gets the stored number itself and may change it. Zeros are passed too, so f has to leave
    // "none" alone.
    for (INI_GROUP& g : ini.Group)
        if (EntryUsed(g.Name))
            for (WORD& m : g.UPS) f(m);
    for (INI_MODULAR& m : ini.Modular)
        if (EntryUsed(m.Name))
            for (WORD& b : m.BPUIndex) f(b);
}

} // namespace

bool EntryUsed(const char* name) {
    return name[0] != 0;
}

int DeviceTab(const INI_UPS& device) {
    switch (GetDeviceType(device.Type)) {
    case DEVTYPE_MORVA:
    case DEVTYPE_KELTA:
    case DEVTYPE_KAVOR:
    case DEVTYPE_MORVA_LONG:
        return TAB_UPS;
    case DEVTYPE_CBX:
        return TAB_CBX;
    case DEVTYPE_STS:
    case DEVTYPE_DBX:
        return TAB_STS;
    default:
        return NO_TAB;
    }
}

int CountDevices(const INI_STRUCTURE& ini, int tab) {
    return static_cast<int>(std::count_if(std::begin(ini.UPS), std::end(ini.UPS), [tab](auto& u) {
        return EntryUsed(u.Name) && DeviceTab(u) == tab;
    }));
}

int ReferencedDevice(const INI_STRUCTURE& ini, unsigned plusOne) {
    // MAX_UPS itself is valid here: it names the last place, MAX_UPS - 1.
    if (plusOne == 0 || plusOne > MAX_UPS) return -1;
    const int d = static_cast<int>(plusOne) - 1;
    return EntryUsed(ini.UPS[d].Name) ? d : -1;
}

int SensorDevice(const INI_STRUCTURE& ini, unsigned index) {
    if (index >= MAX_UPS) return -1;
    return EntryUsed(ini.UPS[index].Name) ? static_cast<int>(index) : -1;
}

namespace {

template <typename T, std::size_t N> bool AllUsed(const T (&entries)[N]) {
    return std::all_of(std::begin(entries), std::end(entries),
                       [](const T& e) { return EntryUsed(e.Name); });
}

} // namespace

int AddRefusal(const INI_STRUCTURE& ini, int tab) {
    // UPS, CBX and STS devices share one array, so when it is full all three tabs refuse.
    switch (tab) {
    case TAB_UPS:
    case TAB_CBX:
    case TAB_STS:
        return AllUsed(ini.UPS) ? 244 : 0;
    case TAB_CBXSYSTEM:
        return AllUsed(ini.Modular) ? 440 : 0;
    case TAB_PARALLELGROUP:
        return AllUsed(ini.Group) ? 295 : 0;
    case TAB_SENSOR:
        // Asked before the free places: without a device that has a sensor the answer is 375, even
        // if all sensors are used.
        if (std::none_of(std::begin(ini.UPS), std::end(ini.UPS),
                         [](const INI_UPS& u) { return EntryUsed(u.Name) && u.HaveSensor; }))
            return 375;
        return AllUsed(ini.Sensor) ? 481 : 0;
    default:
        return 0;
    }
}

int DeviceDeleteRefusal(const INI_STRUCTURE& ini, int d) {
    // The first holder found decides the text: groups, then CBX systems, then sensors. Scheduler
    // entries do not hold a device, since DeleteDevice removes them with it.
    for (const INI_GROUP& g : ini.Group)
        if (EntryUsed(g.Name))
            for (WORD m : g.UPS)
                if (m != 0 && m - 1 == d) return 246;
    for (const INI_MODULAR& m : ini.Modular)
        if (EntryUsed(m.Name))
            for (WORD b : m.BPUIndex)
                if (b != 0 && b - 1 == d) return 514;
    for (const INI_SENSOR& s : ini.Sensor)
        if (EntryUsed(s.Name) && s.IndexUPS == d) return 555;
    return 0;
}

void DeleteDevice(INI_STRUCTURE& ini, int d) {
    if (d < 0 || d >= MAX_UPS) return;
    RemoveEntry(ini.UPS, MAX_UPS, d);
    // i stays after a removal because the next entry has moved into its place: with entries 3 and
    // 4 both for device d, removing 3 brings 4 to place 3. This must run before the renumbering
    // below, which turns d + 1 into d and would let the next device's entries be taken for d's.
    for (int i = 0; i < MAX_SCHEDULE;) {
        if (ScheduleUsed(ini.Schedule[i]) && ini.Schedule[i].UPS_index == d)
            RemoveEntry(ini.Schedule, MAX_SCHEDULE, i);
        else
            ++i;
    }
    for (INI_SCHEDULE& s : ini.Schedule)
        if (ScheduleUsed(s) && s.UPS_index > d && s.UPS_index != NO_DEVICE_INDEX) --s.UPS_index;
    // Cabinets and members count from one: device d is d + 1.
    ForEachPlusOneReference(ini, [d](WORD& ref) {
        // With d = 2, a stored 4 (device 3) becomes 3, while 1 to 3 stay.
        if (ref > d + 1 && ref <= MAX_UPS) --ref;
    });
    for (INI_SENSOR& s : ini.Sensor)
        if (EntryUsed(s.Name) && s.IndexUPS > d && s.IndexUPS < MAX_UPS) --s.IndexUPS;
}

// These are the values StoreShutdown writes when every rule is off, the delay of 5 included; the
// two have to agree.
void ResetCabinetShutdown(INI_STRUCTURE& ini, int d) {
    if (d < 0 || d >= MAX_UPS) return;
    INI_UPS& u = ini.UPS[d];
    u.SystemShutdown = 0;
    u.SystemShutDelayAllow = 0;
    u.SystemShutLeadAllow = 0;
    u.SystemShutdownDelay = 5;
    u.SystemShutdownLead = 5;
    u.UPSShutdown = 0;
    u.UPSShutdownDelay = 5;
    u.UPSReboot = 1;
}

void DeleteCBXSystem(INI_STRUCTURE& ini, int d) {
    if (d < 0 || d >= MAX_MODULAR) return;
    // The cabinets are reset first: after RemoveEntry, place d holds the next system.
    for (WORD b : ini.Modular[d].BPUIndex)
        if (const int device = ReferencedDevice(ini, b); device >= 0)
            ResetCabinetShutdown(ini, device);
    RemoveEntry(ini.Modular, MAX_MODULAR, d);
}

void DeleteGroup(INI_STRUCTURE& ini, int d) {
    RemoveEntry(ini.Group, MAX_GROUP, d);
}

void DeleteSensor(INI_STRUCTURE& ini, int d) {
    RemoveEntry(ini.Sensor, MAX_SENSOR, d);
}

namespace {

// Packs the used entries to the front; the old place of each entry maps to its new one (-1 for
// an unused place).
template <typename T, std::size_t N> std::array<int, N> Pack(T (&entries)[N]) {
    // Used entries keep their order. With places 0, 2 and 3 of four used, the map is 0, -1, 1, 2.
    std::array<int, N> moved;
    moved.fill(-1);
    int next = 0;
    for (std::size_t i = 0; i < N; ++i) {
        if (!EntryUsed(entries[i].Name)) continue;
        moved[i] = next;
        // next is never past i, so the place written to is free or its entry has already moved.
        if (static_cast<int>(i) != next) entries[next] = entries[i];
        ++next;
    }
    // The places behind the last used entry still hold copies of entries that moved, and would
    // count as used.
    for (std::size_t i = next; i < N; ++i)
        std::memset(static_cast<void*>(&entries[i]), 0, sizeof(T));
    return moved;
}

template <typename T, std::size_t N> bool HasGap(const T (&entries)[N]) {
    // Free places at the end are no gap; only a used entry behind a free one is.
    bool freeSeen = false;
    for (const T& e : entries) {
        if (!EntryUsed(e.Name))
            freeSeen = true;
        else if (freeSeen)
            return true;
    }
    return false;
}

} // namespace

bool CloseRecordGaps(INI_STRUCTURE& ini) {
    if (!HasGap(ini.UPS) && !HasGap(ini.Modular) && !HasGap(ini.Group) && !HasGap(ini.Sensor))
        return false;
    Pack(ini.Modular);
    Pack(ini.Group);
    Pack(ini.Sensor);
    const std::array<int, MAX_UPS> moved = Pack(ini.UPS);
    ForEachPlusOneReference(ini, [&moved](WORD& ref) {
        // An unused place maps to -1, so the sum is 0, the "none" of these records. With the map
        // 0, -1, 1 a stored 3 becomes 2 and a stored 2 becomes 0.
        if (ref != 0 && ref <= MAX_UPS) ref = static_cast<WORD>(moved[ref - 1] + 1);
    });
    for (INI_SENSOR& s : ini.Sensor)
        if (EntryUsed(s.Name) && s.IndexUPS < MAX_UPS)
            s.IndexUPS = moved[s.IndexUPS] < 0 ? NO_DEVICE_INDEX : moved[s.IndexUPS];
    // Scheduler entries are renumbered but stay in their own places.
    for (INI_SCHEDULE& s : ini.Schedule)
        if (ScheduleUsed(s) && s.UPS_index < MAX_UPS)
            s.UPS_index = moved[s.UPS_index] < 0 ? NO_DEVICE_INDEX : moved[s.UPS_index];
    return true;
}
