// Loading the configuration: the table-driven ini parser, the key-to-field store and the
// loaders of the eight file kinds.
#pragma once

#include "common/config/ini_structure.h"
#include "common/config/ini_tables.h"

#include <string>

// The program this process is; it selects what LoadINI and SaveINI do beyond the files.
enum class IniProgram : BYTE {
    Wardsvc,  // decodes schedules, no snapshot
    Vantor,   // decodes schedules, snapshot
    Wardusr,  // neither
    Confex,   // decodes schedules, snapshot; encodes schedules when saving
    Guidra,   // snapshot; saves schedule data as it stands
    Vmtether, // snapshot
};
void SetIniProgram(IniProgram program);
IniProgram GetIniProgram();

// Section number of the file being read (INI_NO_SECTION before the first known header) and
// the group file being read; program-wide, used only while a file is read.
extern BYTE IniSection;
extern BYTE IniGroup;

// The path of an ini file: all of them lie in the data folder.
std::string IniFilePath(const std::string& name);
// "group_xx.ini" with xx the two digits of n.
std::string GroupFileName(unsigned n);

// Clears INI and reads every ini file. 0 loaded; 1 kestrel.ini cannot be opened.
int LoadINI();
// Whether the last LoadINI found the section (by name, e.g. "System") in a file of the kind.
bool IniSectionRead(int kind, const char* name);
// Reads one file of a kind into INI. 0 read; 1 it cannot be opened.
int ReadINIFile(int kind, const std::string& path);
// Stores a value text into the field of key `key` of section `section` of a kind.
void StoreINIValue(int kind, int section, int key, const char* value);
// Stores a value text into one field of an entry (numbers as their low 8 or 16 bits, texts
// cut to the field).
void StoreIniField(const IniKey& key, char* entry, const char* value);

int LoadKestrelINI();
int LoadJobsINI();
int LoadJobsSTSINI();
int LoadGroupsINI();
int LoadSensorINI();
int LoadModularINI();
int LoadJobsCBXINI();
int LoadJobsDBXINI();
