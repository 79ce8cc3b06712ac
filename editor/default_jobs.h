// The four event lists of the jobs files: their lengths, which events repeat and which may
// shut the system down, the text that names each event, and the factory record of an event.
#pragma once

#include "common/config/ini_structure.h"

enum JOBKIND : int {
    JOBKIND_UPS,
    JOBKIND_STS,
    JOBKIND_DBX,
    JOBKIND_CBX,
};

// The eight events every list of single devices ends with.
inline constexpr int COMMON_EVENTS = 8;

struct JobList {
    int DeviceEvents; // n: the events of the device kind, Job_00 .. Job_(n-1)
    int Length;       // the device events and, but for the CBX list, the common events
};

JobList JobListOf(JOBKIND kind);
// The first record of the kind's array in ini.
INI_JOB* JobsOf(INI_STRUCTURE& ini, JOBKIND kind);
// An event whose messages and program runs repeat while it lasts (it has an interval).
bool IsRepeatingEvent(JOBKIND kind, int event);
// An event that may end in a system shutdown: repeating UPS events other than 2 and 4.
bool IsShutdownEvent(JOBKIND kind, int event);
// The text slot that names event i of the list.
int EventNameSlot(JOBKIND kind, int event);

// Fills the record of event i of the kind's list with its factory setting: logged, a message
// with the event's name to the local users, everything else off. FileParameter and the bytes
// of File after the first stay as they are.
void SetDefaultJob(INI_JOB& job, int event, JOBKIND kind);
