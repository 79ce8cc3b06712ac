/*
 * Turns the global INI record into ini text by walking the section tables, then puts the text on
 * disk. Prepare builds the files of one kind in memory and Commit writes them one after another;
 * SaveINI instead prepares every kind first and replaces the files as one set. Errors travel up as
 * non-zero numbers, and text built up to that point must be thrown away. Building can change the
 * record, because some defaults are stored into it.
 */
#include "common/config/ini_writer.h"

#include "common/config/admin_check.h"
#include "common/config/ini_reader.h"
#include "common/config/schedule_codec.h"
#include "common/debug_print.h"
#include "platform/atomic_file.h"
#include "platform/file_set_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr char FileHeader[] = "; This is file with configuration parameters for KESTREL \r\n"
                              "; Do not change any line !\r\n"
                              "\r\n";
constexpr unsigned INI_FILE_MODE = 0644; // only root writes the configuration

// Name is the bare file name; IniFilePath is applied only when the file is written.
struct IniFileOut {
    std::string Name;
    std::string Text;
};
using IniFiles = std::vector<IniFileOut>;

// The length stops at Size - 1, so a field without a NUL is not read past its end. The view points
// into the record and follows later changes to it.
std::string_view TextOf(const IniKey& key, const char* entry) {
    const char* field = entry + key.Offset;
    return {field, strnlen(field, key.Size - 1u)};
}

// Not meant for Text keys. The cast to BYTE keeps a stored 200 from turning into -56 where char is
// signed.
unsigned NumberOf(const IniKey& key, const char* entry) {
    const char* field = entry + key.Offset;
    if (key.Type == IniFieldType::Byte) return static_cast<BYTE>(*field);
    WORD word;
    std::memcpy(&word, field, sizeof word);
    return word;
}

bool IsUnset(const IniKey& key, const char* entry) {
    return key.Type == IniFieldType::Text ? TextOf(key, entry).empty() : NumberOf(key, entry) == 0;
}

// A double quote ends a value when it is read back, CR and LF end its line: such a text
// would be cut or would add keys of its own.
bool Writable(std::string_view text) {
    return text.find_first_of("\"\r\n") == text.npos;
}

int AppendKey(std::string& out, const std::string& section, const IniKey& key, char* entry) {
    std::string_view defaultText;
    // The default must reach the record before the value is read below: a Timeout of 0 becomes 5
    // in the record and the line reads Timeout=5.
    if (key.WriterDefault && IsUnset(key, entry)) {
        if (key.DefaultIntoRecord)
            StoreIniField(key, entry, key.WriterDefault);
        else
            defaultText = key.WriterDefault;
    }
    out += key.Name;
    out += '=';
    // Numbers ignore defaultText, so a number key with a default needs DefaultIntoRecord, as Port
    // and Timeout have.
    if (key.Type != IniFieldType::Text) {
        out += std::to_string(NumberOf(key, entry));
    } else {
        std::string_view text = defaultText.empty() ? TextOf(key, entry) : defaultText;
        if (!Writable(text)) {
            DebugPrintf("\n\r[%s] %s holds a double quote or a line break, not saved ",
                        section.c_str(), key.Name);
            return EINVAL;
        }
        out += '"';
        out += text;
        out += '"';
    }
    out += "\r\n";
    return 0;
}

int AppendSection(std::string& out, const std::string& name, const IniKeyGroup& keys, char* entry) {
    out += "[" + name + "]\r\n";
    for (int i = 0; i < keys.Count; ++i)
        if (int error = AppendKey(out, name, keys.Keys[i], entry)) return error;
    // The blank line separates this section from the next.
    out += "\r\n";
    return 0;
}

// Non-zero values only, under the key names from the first on.
void AppendMembers(std::string& out, const std::string& name, const IniKeyGroup& keys,
                   const char* entry) {
    out += "[" + name + "]\r\n";
    // Counts the lines written, apart from the position read. Values 0, 7, 0, 9 give UPS_00=7 and
    // UPS_01=9, so gaps close.
    int written = 0;
    for (int i = 0; i < keys.Count; ++i) {
        unsigned value = NumberOf(keys.Keys[i], entry);
        if (value == 0) continue;
        out += keys.Keys[written++].Name;
        out.append("=").append(std::to_string(value)).append("\r\n");
    }
    out += "\r\n";
}

// Must give the same names as PutName, which fills the section name table.
std::string SectionName(const IniSectionRange& range, unsigned number) {
    if (!range.Numbered) return range.Name;
    char name[INI_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s%02u", range.Name, number);
    return name;
}

// Walks Entries, not Names, so names without an entry are never written.
int AppendRange(std::string& out, int kind, const IniSectionRange& range, unsigned file) {
    const IniKeyGroup& keys = KeyGroupOf(kind, range);
    unsigned written = 0;
    for (unsigned n = 0; n < range.Entries; ++n) {
        char* entry = range.Entry(INI, file, n);
        int error = 0;
        switch (range.Policy) {
        case IniWritePolicy::Members:
            AppendMembers(out, SectionName(range, n), keys, entry);
            break;
        case IniWritePolicy::InUse:
            // The number advances only for entries in use: with entries 0 and 3 set, the sections
            // are Email_00 and Email_01.
            if (range.InUse(entry))
                error = AppendSection(out, SectionName(range, written++), keys, entry);
            break;
        case IniWritePolicy::Single:
        case IniWritePolicy::All:
            error = AppendSection(out, SectionName(range, n), keys, entry);
            break;
        }
        if (error) return error;
    }
    return 0;
}

// The text of one file of a kind; file selects the group for the group files.
int BuildFile(int kind, unsigned file, std::string& text) {
    // Assigning drops whatever the string held before.
    text = FileHeader;
    const IniFileKind& k = IniFileKinds[kind];
    for (int r = 0; r < k.RangeCount; ++r)
        if (int error = AppendRange(text, kind, k.Ranges[r], file)) return error;
    return 0;
}

// The groups in use, renumbered from group_00.ini.
int BuildGroups(IniFiles& files) {
    for (unsigned group = 0; group < MAX_GROUP; ++group) {
        // An empty name marks a group as unused, and its other fields are then not saved.
        if (!INI.Group[group].Name[0]) continue;
        // The count of files built so far is the next number, so groups 0 and 2 become files 0 and
        // 1.
        IniFileOut out{GroupFileName(static_cast<unsigned>(files.size())), {}};
        if (int error = BuildFile(INIFILE_GROUP, group, out.Text)) return error;
        files.push_back(std::move(out));
    }
    return 0;
}

// On an error files may hold incomplete text, so callers return without writing it.
int Prepare(int kind, IniFiles& files) {
    files.clear();
    if (kind == INIFILE_GROUP) return BuildGroups(files);
    IniFileOut out{IniFileKinds[kind].FileName, {}};
    int error = BuildFile(kind, 0, out.Text);
    files.push_back(std::move(out));
    return error;
}

// Group files past the last one written would be loaded as groups again.
void RemoveStaleGroups(unsigned written) {
    // The result of remove is ignored because a file that does not exist is the normal case.
    for (unsigned n = written; n < MAX_GROUP; ++n)
        std::remove(IniFilePath(GroupFileName(n)).c_str());
}

// Each file is replaced on its own, so a failure leaves the earlier ones already new. Stale groups
// go only after every write has succeeded.
int Commit(int kind, const IniFiles& files) {
    for (const IniFileOut& file : files)
        if (int error = WriteFileAtomically(IniFilePath(file.Name), file.Text, INI_FILE_MODE))
            return error;
    if (kind == INIFILE_GROUP) RemoveStaleGroups(static_cast<unsigned>(files.size()));
    return 0;
}

int SaveKind(int kind) {
    IniFiles files;
    if (int error = Prepare(kind, files)) return error;
    return Commit(kind, files);
}

struct SaveStep {
    int Kind;
    const char* FailText; // traced when the step fails; none for the modular file
};
// This order decides which step's failure is reported first when several would fail.
constexpr SaveStep SaveOrder[] = {
    {INIFILE_KESTREL, "\n\rSaveKestrelINI fail "}, {INIFILE_JOBS, "\n\rSaveJobsINI fail "},
    {INIFILE_JOBSSTS, "\n\rSaveJobsSTSINI fail "}, {INIFILE_GROUP, "\n\rSaveGroupsINI fail "},
    {INIFILE_SENSOR, "\n\rSaveSensorINI fail "},   {INIFILE_MODULAR, nullptr},
    {INIFILE_JOBSCBX, "\n\rSaveJobsCBXINI fail "}, {INIFILE_JOBSDBX, "\n\rSaveJobsDBXINI fail "},
};
constexpr int SAVE_STEPS = static_cast<int>(std::size(SaveOrder));

int StepFailed(const SaveStep& step, int error) {
    if (step.FailText) DebugPrint(step.FailText);
    return error;
}

} // namespace

// Saves one kind alone, without the schedule encoding and the joint replacement in SaveINI.
int SaveKestrelINI() {
    return SaveKind(INIFILE_KESTREL);
}
int SaveJobsINI() {
    return SaveKind(INIFILE_JOBS);
}
int SaveJobsSTSINI() {
    return SaveKind(INIFILE_JOBSSTS);
}
int SaveGroupsINI() {
    return SaveKind(INIFILE_GROUP);
}
int SaveSensorINI() {
    return SaveKind(INIFILE_SENSOR);
}
int SaveModularINI() {
    return SaveKind(INIFILE_MODULAR);
}
int SaveJobsCBXINI() {
    return SaveKind(INIFILE_JOBSCBX);
}
int SaveJobsDBXINI() {
    return SaveKind(INIFILE_JOBSDBX);
}

int SaveINI() {
    // Returns before the record or a file is touched.
    if (CheckAdministrator() == 5) return 5;
    // Has to precede the Prepare calls, which copy the record into text as it stands.
    if (GetIniProgram() == IniProgram::Confex) EncodeSchedules();
    // Every file is built first, so a text that cannot be written stops the save before any
    // file changes; then all are replaced together, so a failure leaves every file as it was
    // (mixed files would point groups and jobs at other devices).
    IniFiles files[SAVE_STEPS];
    for (int i = 0; i < SAVE_STEPS; ++i)
        if (int error = Prepare(SaveOrder[i].Kind, files[i]))
            return StepFailed(SaveOrder[i], error);
    std::vector<FILE_CONTENTS> all;
    std::vector<int> stepOf;
    for (int i = 0; i < SAVE_STEPS; ++i)
        for (const IniFileOut& file : files[i]) {
            all.push_back({IniFilePath(file.Name), file.Text});
            // Runs parallel to all. With two groups stepOf is 0, 1, 2, 3, 3, 4, 5, 6, 7, so a
            // failure at file 4 is reported as the group step.
            stepOf.push_back(i);
        }
    std::size_t failed = 0;
    // An index outside the list falls back to the text of the first step.
    if (int error = ReplaceFileSet(all, INI_FILE_MODE, &failed))
        return StepFailed(SaveOrder[failed < stepOf.size() ? stepOf[failed] : 0], error);
    // Runs only after the new set is in place, so a failed save keeps the old group files.
    for (int i = 0; i < SAVE_STEPS; ++i)
        if (SaveOrder[i].Kind == INIFILE_GROUP)
            RemoveStaleGroups(static_cast<unsigned>(files[i].size()));
    return 0;
}
