// The one table of ini sections and keys: names, the record field each key fills and how
// each section is written. The reader, the writers and every program use it.
#pragma once

#include "common/config/ini_structure.h"

constexpr int INI_SECTION_SLOTS = 120;
constexpr int INI_KEY_GROUPS = 16;
constexpr int INI_KEY_SLOTS = 38;
constexpr int INI_NAME_SIZE = 50;
constexpr BYTE INI_NO_SECTION = 255;

// How a key's value is held in its field.
enum class IniFieldType : BYTE {
    Text,     // char[Size], NUL-terminated, at most Size-1 characters
    Byte,     // 8-bit: the low 8 bits of the number
    Word,     // 16-bit: the low 16 bits
    WordByte, // 16-bit field holding the low 8 bits
};

struct IniKey {
    const char* Name;
    IniFieldType Type;
    WORD Offset; // in the entry the section resolves to
    WORD Size;   // bytes of the field
    // Value the writer uses when the field is empty or 0; with DefaultIntoRecord it is also
    // stored into the record.
    const char* WriterDefault = nullptr;
    bool DefaultIntoRecord = false;
};

struct IniKeyGroup {
    const IniKey* Keys;
    BYTE Count;
};

// How the writers lay out the sections of one range.
enum class IniWritePolicy : BYTE {
    Single,  // one section, written as it stands
    InUse,   // entries in use only, renumbered from 00 in record order
    All,     // every entry under its own number
    Members, // one section; non-zero values only, under key names renumbered from the first
};

// A run of sections: one unnumbered name, or Name + "00".."NN".
struct IniSectionRange {
    const char* Name;
    bool Numbered;
    BYTE Names;   // section names of the range in the table
    BYTE Entries; // record entries behind them (names past these store nothing)
    BYTE KeyGroup;
    IniWritePolicy Policy;
    // The entry for index n of the range; file is the group file being read or written.
    char* (*Entry)(INI_STRUCTURE& ini, unsigned file, unsigned n);
    bool (*InUse)(const char* entry); // for IniWritePolicy::InUse
};

struct IniFileKind {
    const char* FileName; // for the group files: "group_xx.ini"
    const IniSectionRange* Ranges;
    BYTE RangeCount;
    const IniKeyGroup* Groups;
    BYTE GroupCount;
};

// Kinds in INIFILE order.
extern const IniFileKind IniFileKinds[INIFILE_COUNT];

// Section names of each kind by section number, and key names of each key group by key
// number; unused slots hold an empty text.
extern const char (&IniSectionNames)[INIFILE_COUNT][INI_SECTION_SLOTS][INI_NAME_SIZE];
extern const char (&IniKeyNames)[INIFILE_COUNT][INI_KEY_GROUPS][INI_KEY_SLOTS][INI_NAME_SIZE];

// Key number of `Shutdown` among the job keys (the job files' load rule).
constexpr BYTE JOB_KEY_SHUTDOWN = 12;

// The range holding section number `section` of a kind and the section's index in it;
// nullptr when the number is no section of the kind.
const IniSectionRange* FindSectionRange(int kind, int section, unsigned* index);
// The key descriptors of the key group of a range.
const IniKeyGroup& KeyGroupOf(int kind, const IniSectionRange& range);
