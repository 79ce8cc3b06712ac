/*
 * Fills the global INI record from the configuration files. Each file is read whole, cut into
 * lines, and each key line is resolved through the section and key tables to a field offset, where
 * StoreIniField writes the converted value. IniSection and IniGroup carry the current position
 * between these steps, so only one file can be read at a time. LoadINI clears the record, loads
 * the files in turn, then decodes schedules and takes the snapshot as the running program
 * requires.
 */
#include "common/config/ini_reader.h"

#include "common/config/schedule_codec.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "common/number_text.h"
#include "platform/file_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

BYTE IniSection = INI_NO_SECTION;
BYTE IniGroup = 0;

namespace {

IniProgram Program = IniProgram::Wardsvc;

// Lines are read in pieces of at most this many characters, as a fixed buffer would.
constexpr std::size_t LINE_PIECE = 298;
// Larger than LINE_PIECE, so the zero fill in NextLine always leaves a terminator after the
// longest piece.
constexpr std::size_t LINE_BUFFER = 300;

bool ProgramDecodesSchedules() {
    return Program == IniProgram::Wardsvc || Program == IniProgram::Vantor ||
           Program == IniProgram::Confex;
}

bool ProgramKeepsSnapshot() {
    return Program != IniProgram::Wardsvc && Program != IniProgram::Wardusr;
}

bool IsJobKind(int kind) {
    return kind == INIFILE_JOBS || kind == INIFILE_JOBSSTS || kind == INIFILE_JOBSCBX ||
           kind == INIFILE_JOBSDBX;
}

// Only the jobs that can end in a system shutdown keep their Shutdown value.
bool JobKeepsShutdown(int kind, unsigned job) {
    if (kind != INIFILE_JOBS && kind != INIFILE_JOBSDBX) return false;
    // Keeps job 0 and the even jobs from 6 on: 6, 8 and 10 pass, while 1 to 5, 7 and 9 do not.
    return job == 0 || (job >= 6 && job % 2 == 0);
}

// No configuration file comes near this; anything larger is not one.
constexpr std::size_t INI_FILE_MAX = 1024 * 1024;

// The whole file with CR LF turned into LF, as a text-mode read gives it. A FIFO, a device node
// or an oversized file in a configuration file's place is refused, never read for ever.
bool ReadTextFile(const std::string& path, std::string& text) {
    std::string raw;
    int error = ReadRegularFile(path, raw, INI_FILE_MAX);
    if (error == EINVAL || error == EFBIG)
        DebugPrintf("\n %s refused: %s\n", path.c_str(),
                    error == EINVAL ? "not a regular file" : "larger than 1 MB");
    if (error) return false;
    text.clear();
    // Drops a CR only when an LF follows directly; a lone CR stays in the text.
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text += raw[i];
    return true;
}

// The next piece of at most LINE_PIECE characters, up to and including an LF.
std::size_t NextLine(const std::string& text, std::size_t pos, char (&line)[LINE_BUFFER]) {
    std::memset(line, 0, sizeof line);
    std::size_t n = 0;
    while (pos < text.size() && n < LINE_PIECE) {
        char c = text[pos++];
        line[n++] = c;
        if (c == '\n') break;
    }
    return pos;
}

// Marked by ReadHeader and cleared only by LoadINI. The group files share one row, so a section
// found in one of them counts for the kind.
bool SectionsRead[INIFILE_COUNT][INI_SECTION_SLOTS] = {};

BYTE FindSection(int kind, const char* name) {
    for (int slot = 0; slot < INI_SECTION_SLOTS; ++slot) {
        const char* candidate = IniSectionNames[kind][slot];
        // Empty slots are passed over, so an empty name such as "[]" matches no section.
        if (candidate[0] && std::strcmp(candidate, name) == 0) return static_cast<BYTE>(slot);
    }
    return INI_NO_SECTION;
}

// The comparison is exact, so a blank between the key and '=' makes the key unknown and its line
// is skipped.
int FindKey(int kind, int group, const char* key) {
    for (int slot = 0; slot < INI_KEY_SLOTS; ++slot) {
        const char* candidate = IniKeyNames[kind][group][slot];
        if (candidate[0] && std::strcmp(candidate, key) == 0) return slot;
    }
    return -1;
}

// A header of no section of this kind makes its keys skipped rather than stored into the
// section before it.
void ReadHeader(int kind, char* line) {
    char* close = std::strchr(line, ']');
    if (!close) return;
    *close = '\0';
    IniSection = FindSection(kind, line + 1);
    if (IniSection != INI_NO_SECTION) SectionsRead[kind][IniSection] = true;
}

void ReadKeyLine(int kind, char* line) {
    if (IniSection == INI_NO_SECTION) return;
    char* equals = std::strchr(line, '=');
    if (!equals) return;
    *equals = '\0';
    unsigned index;
    // Numbered sections can share one key group, so the range gives the group to search; the entry
    // index is worked out again in StoreINIValue.
    const IniSectionRange* range = FindSectionRange(kind, IniSection, &index);
    if (!range) return;
    int key = FindKey(kind, range->KeyGroup, line);
    if (key < 0) return;
    char* value = equals + 1;
    // With Name="Rack 1" the opening quote is skipped and the closing one ends the value, giving
    // Rack 1. Without a further quote the value runs to the line end, and at the end of the file
    // to the buffer's zero.
    if (*value == '"') ++value;
    char* end = std::strchr(value, '"');
    if (!end) end = std::strchr(value, '\n');
    if (end) *end = '\0';
    StoreINIValue(kind, IniSection, key, value);
}

void ReadLine(int kind, char* line) {
    // Blank lines, lines that start with a space and ';' comments are ignored.
    switch (line[0]) {
    case '\0':
    case '\n':
    case ' ':
    case ';':
        return;
    case '[':
        ReadHeader(kind, line);
        return;
    default:
        ReadKeyLine(kind, line);
    }
}

int LoadFile(int kind) {
    return ReadINIFile(kind, IniFilePath(IniFileKinds[kind].FileName));
}

} // namespace

void SetIniProgram(IniProgram program) {
    Program = program;
}
IniProgram GetIniProgram() {
    return Program;
}

std::string IniFilePath(const std::string& name) {
    return DataFolder() + name;
}

void StoreIniField(const IniKey& key, char* entry, const char* value) {
    char* field = entry + key.Offset;
    if (key.Type == IniFieldType::Text) {
        std::memset(field, 0, key.Size);
        // Copies at most Size - 1 characters into the zeroed field, so the text is always
        // terminated; the zero fill also removes the rest of a longer earlier text.
        std::memcpy(field, value, strnlen(value, key.Size - 1u));
        return;
    }
    std::int32_t number = TextToLong32(value);
    // Only the low 8 bits are kept: 300 is stored as 44.
    if (key.Type == IniFieldType::Byte) {
        *field = static_cast<char>(static_cast<BYTE>(number));
        return;
    }
    // A Word keeps the low 16 bits, so 70000 becomes 4464. The remaining type is a 16-bit field
    // that takes only the low 8 bits of the number.
    WORD word =
        key.Type == IniFieldType::Word ? static_cast<WORD>(number) : static_cast<BYTE>(number);
    // Copied as bytes because the field is reached through a char pointer at a table offset.
    std::memcpy(field, &word, sizeof word);
}

void StoreINIValue(int kind, int section, int key, const char* value) {
    unsigned index;
    const IniSectionRange* range = FindSectionRange(kind, section, &index);
    // Checks the entry and key numbers against the tables before an address is formed, so callers
    // may pass unknown ones and nothing is stored.
    if (!range || index >= range->Entries) return;
    const IniKeyGroup& group = KeyGroupOf(kind, *range);
    if (key < 0 || key >= group.Count) return;
    // IniGroup must already hold the number of the group file being read, as the entry address is
    // formed with it.
    char* entry = range->Entry(INI, IniGroup, index);
    if (!entry) return;
    // Replaces the file's value, so a Shutdown written by hand for another job has no effect.
    if (IsJobKind(kind) && key == JOB_KEY_SHUTDOWN && !JobKeepsShutdown(kind, index)) value = "0";
    StoreIniField(group.Keys[key], entry, value);
}

int ReadINIFile(int kind, const std::string& path) {
    if (kind < 0 || kind >= INIFILE_COUNT) return 1;
    std::string text;
    if (!ReadTextFile(path, text)) return 1;
    // Keys before the first header are skipped instead of landing in the last section of the file
    // read before.
    IniSection = INI_NO_SECTION;
    char line[LINE_BUFFER];
    for (std::size_t pos = 0; pos < text.size();) {
        pos = NextLine(text, pos, line);
        ReadLine(kind, line);
    }
    return 0;
}

int LoadKestrelINI() {
    return LoadFile(INIFILE_KESTREL);
}
int LoadJobsINI() {
    return LoadFile(INIFILE_JOBS);
}
int LoadJobsSTSINI() {
    return LoadFile(INIFILE_JOBSSTS);
}
int LoadSensorINI() {
    return LoadFile(INIFILE_SENSOR);
}
int LoadModularINI() {
    return LoadFile(INIFILE_MODULAR);
}
int LoadJobsCBXINI() {
    return LoadFile(INIFILE_JOBSCBX);
}
int LoadJobsDBXINI() {
    return LoadFile(INIFILE_JOBSDBX);
}

std::string GroupFileName(unsigned n) {
    std::string name = IniFileKinds[INIFILE_GROUP].FileName; // "group_xx.ini"
    // Overwrites the two x characters at positions 6 and 7: n = 7 gives "group_07.ini".
    name[6] = static_cast<char>('0' + n / 10 % 10);
    name[7] = static_cast<char>('0' + n % 10);
    return name;
}

int LoadGroupsINI() {
    int result = 0;
    for (unsigned n = 0; n < MAX_GROUP; ++n) {
        // Set before reading, because StoreINIValue takes the target group from it.
        IniGroup = static_cast<BYTE>(n);
        result = ReadINIFile(INIFILE_GROUP, IniFilePath(GroupFileName(n)));
    }
    return result;
}

bool IniSectionRead(int kind, const char* name) {
    if (kind < 0 || kind >= INIFILE_COUNT) return false;
    BYTE section = FindSection(kind, name);
    return section != INI_NO_SECTION && SectionsRead[kind][section];
}

int LoadINI() {
    // Keys absent from the files therefore read as 0 or empty text. On failure below, INI stays
    // cleared while INICopy keeps its earlier content.
    std::memset(&INI, 0, sizeof INI);
    std::memset(SectionsRead, 0, sizeof SectionsRead);
    if (LoadKestrelINI() != 0) return 1;
    // The results from here on are ignored: a missing file just leaves its part of the record
    // zero.
    LoadJobsINI();
    LoadJobsSTSINI();
    LoadGroupsINI();
    LoadSensorINI();
    LoadModularINI();
    LoadJobsCBXINI();
    LoadJobsDBXINI();
    if (ProgramDecodesSchedules()) DecodeSchedules();
    // Taken after decoding, so that the snapshot matches the record the program starts to edit.
    if (ProgramKeepsSnapshot()) std::memcpy(&INICopy, &INI, sizeof INI);
    return 0;
}
