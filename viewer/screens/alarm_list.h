// The active alarms of the current device as list entries: which language text, whether it
// is active in this pass, and how it colours its item and the list's badge. An entry is
// identified by its slot (and DBX branch), never by its wording: several slots share one.
#pragma once

#include "common/block/shared_memory_block.h"
#include "viewer/screens/standard_screen_rules.h"

#include <vector>

class QListWidget;
class QString;

struct ALARM_ENTRY {
    int Slot = 0;
    int Branch = 0; // DBX branch 1-8; 0 for every other entry
    bool Active = false;
    ARGB Merge = 0;      // merged into the list's colour while active; 0 none
    ARGB NewColor = 0;   // colour of a new item; 0 the list's colour at that point
    bool Follow = false; // an existing item takes the list's colour at that point
};

struct ALARM_PASS {
    ARGB StartColor = COLOR_NORMAL;
    bool ClearFirst = false;
    std::vector<ALARM_ENTRY> Entries; // entries passed over are not in the list
};

// The standard list: the common entry and those of the device's family.
ALARM_PASS StandardAlarms(const SM_DEV& dev, SCREEN_LAYOUT layout);
// The cabinet list of a CBX system for cabinet 0-3.
ALARM_PASS CabinetAlarms(const SM_DEV& dev, bool cabinetOnline, int cabinet);
// The first cabinet (0-3) whose letter is the system's own; -1 when none carries it.
int CabinetOfOwnLetter(const SM_DEV& dev);

struct ALARM_BADGE {
    int Count = 0;
    ARGB Color = COLOR_NORMAL;
};
// Adds, deletes and recolours box's items for one pass; the badge counts the active entries.
ALARM_BADGE ApplyAlarmPass(QListWidget* box, const ALARM_PASS& pass);
// The text an entry shows: its language text, with " k" for a DBX branch.
QString AlarmText(int slot, int branch);
