/*
 * Ties ini files to the fields of INI_STRUCTURE with constant tables that are built and checked
 * while compiling. Key arrays give each key a type and a byte offset; groups wrap those arrays,
 * section ranges pair a run of section names with a key group and a function that finds the entry,
 * and IniFileKinds joins ranges and groups per file. A key's address is thus the range's Entry
 * result plus the key's Offset. Links between tables are plain positions, so the order of rows
 * matters. The name tables are derived from IniFileKinds, and FindSectionRange counts sections in
 * the same order.
 */
#include "common/config/ini_tables.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

using T = IniFieldType;

// Checks at compile time that each key's type matches the width of its field.
constexpr IniKey Key(const char* name, IniFieldType type, std::size_t offset, std::size_t size,
                     const char* writerDefault = nullptr, bool intoRecord = false) {
    bool oneByte = type == T::Byte;
    bool twoBytes = type == T::Word || type == T::WordByte;
    // A throw that is reached in a constant expression stops the build. A Word key on a one-byte
    // field ends here, because twoBytes is true and size is 1. Text keys pass with whatever size
    // their array has.
    if ((oneByte && size != 1) || (twoBytes && size != 2)) throw "key type does not fit its field";
    // Offset and size are kept in 16 bits, so a field has to start below byte 65536 of its entry.
    return IniKey{name,          type,      static_cast<WORD>(offset), static_cast<WORD>(size),
                  writerDefault, intoRecord};
}

// The key name is the member's own name turned into text, so renaming a member in the record also
// renames the key in the ini file. __VA_OPT__ adds the comma only when a writer default follows.
#define KEY(Record, Field, Type, ...)                                                              \
    Key(#Field, T::Type, offsetof(Record, Field), sizeof(Record::Field) __VA_OPT__(, ) __VA_ARGS__)
// A key whose field lies in a sub-record of the entry.
#define SUBKEY(Outer, Member, Record, Field, Type)                                                 \
    Key(#Field, T::Type, offsetof(Outer, Member) + offsetof(Record, Field), sizeof(Record::Field))
// Key i of a run of 16-bit fields.
#define ITEMKEY(Name, Record, Array, i, Type)                                                      \
    Key(Name, T::Type, offsetof(Record, Array) + (i) * sizeof(WORD), sizeof(WORD))

// [System] also holds two [Network] fields, so its entry is the whole record.
constexpr IniKey SystemKeys[] = {
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, Name, Text),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, Location, Text),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, Contact, Text),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, Language, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, EventLog, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, DataLog, Word),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, DataLogRate, Word),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, DataLogMin, Word),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, DataLogMax, Word),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, IgnoreMouseMove, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, EnabledGroups, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, DeviceActions, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, LostCommRaiseAlarm, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, DisableShutdownForSingleUPS, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, AutoClose, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, DisableJobs, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, IgnoreRemoteUPSCommands, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, OEMMode, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, DebugMode, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, PasswordProtection, Word),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, ShutdownType, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, HibernateSupport, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, DebugLog, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, DelayOfAlarm, Byte),
    SUBKEY(INI_STRUCTURE, Network, INI_NETWORK, DelayApplication, Byte),
    SUBKEY(INI_STRUCTURE, Network, INI_NETWORK, Nodemon, Byte),
    SUBKEY(INI_STRUCTURE, System, INI_SYSTEM, Tooltip, Byte),
};

// With an empty Device the writer saves "AUTO" and also stores it into the record, because the
// last argument is true.
constexpr IniKey SerialKeys[] = {
    KEY(INI_SERIAL, Device, Text, "AUTO", true),
    KEY(INI_SERIAL, Baudrate, Word),
    KEY(INI_SERIAL, Bits, Byte),
    KEY(INI_SERIAL, Stop, Byte),
    KEY(INI_SERIAL, Parity, Byte),
    KEY(INI_SERIAL, CheckRate, Byte),
};

// DelayApplication and Nodemon belong to the same record but are missing here on purpose: their
// keys stand under [System].
constexpr IniKey NetworkKeys[] = {
    KEY(INI_NETWORK, CheckRate, Byte),
    KEY(INI_NETWORK, Server, Byte),
    KEY(INI_NETWORK, Port, Word),
    KEY(INI_NETWORK, SNMP, Byte),
    KEY(INI_NETWORK, HTTP, Byte),
    KEY(INI_NETWORK, HTTPPath, Text),
    KEY(INI_NETWORK, RemoteIPAddress, Text),
    KEY(INI_NETWORK, RemoteDevice, Word),
    KEY(INI_NETWORK, RemoteConnection, Byte),
    KEY(INI_NETWORK, RemoteAutoStart, Byte),
};

// Port 0 and Timeout 0 are written as 25 and 5, and the record takes these values too. An empty
// Subject is written as "Kestrel" while the record keeps its empty text.
constexpr IniKey EmailConfigKeys[] = {
    KEY(INI_EMAILCONFIG, Allowed, Byte),
    KEY(INI_EMAILCONFIG, Server, Text),
    KEY(INI_EMAILCONFIG, Domain, Text),
    KEY(INI_EMAILCONFIG, Port, Word, "25", true),
    KEY(INI_EMAILCONFIG, Name, Text),
    KEY(INI_EMAILCONFIG, Address, Text),
    KEY(INI_EMAILCONFIG, Timeout, Byte, "5", true),
    KEY(INI_EMAILCONFIG, Subject, Text, "Kestrel", false),
    KEY(INI_EMAILCONFIG, AuthAllowed, Byte),
    KEY(INI_EMAILCONFIG, Login, Text),
    KEY(INI_EMAILCONFIG, Password, Text),
    KEY(INI_EMAILCONFIG, Crypto, Byte),
};

constexpr IniKey SMSConfigKeys[] = {
    KEY(INI_SMSCONFIG, Allowed, Byte),
    KEY(INI_SMSCONFIG, Port, Text),
    KEY(INI_SMSCONFIG, SMSCentre, Text),
    KEY(INI_SMSCONFIG, Type, Byte),
};

// IncommingAllowed is spelled this way in the file as well, since the key takes the member's name;
// changing the spelling would orphan the key in existing files.
constexpr IniKey ModemConfigKeys[] = {
    KEY(INI_MODEMCONFIG, Allowed, Byte),          KEY(INI_MODEMCONFIG, Port, Text),
    KEY(INI_MODEMCONFIG, Number1, Text),          KEY(INI_MODEMCONFIG, Number2, Text),
    KEY(INI_MODEMCONFIG, Repeat, Byte),           KEY(INI_MODEMCONFIG, Delay, Byte),
    KEY(INI_MODEMCONFIG, InitString, Text),       KEY(INI_MODEMCONFIG, DialString, Text),
    KEY(INI_MODEMCONFIG, IncommingAllowed, Byte),
};

constexpr IniKey EmailKeys[] = {KEY(INI_EMAIL, Name, Text), KEY(INI_EMAIL, EmailAddress, Text)};
constexpr IniKey SMSKeys[] = {KEY(INI_SMS, Name, Text), KEY(INI_SMS, TelNumber, Text)};
constexpr IniKey ScheduleKeys[] = {KEY(INI_SCHEDULE, Data, Text)};
constexpr IniKey MessKeys[] = {KEY(INI_MESS, Name, Text)};

constexpr IniKey UPSKeys[] = {
    KEY(INI_UPS, Name, Text),
    KEY(INI_UPS, Type, Text),
    KEY(INI_UPS, Serial, Text),
    KEY(INI_UPS, Connection, Word),
    KEY(INI_UPS, Port, Text),
    KEY(INI_UPS, Address, Byte),
    KEY(INI_UPS, IPAddress, Text),
    KEY(INI_UPS, Device, Word),
    KEY(INI_UPS, Message, Byte),
    KEY(INI_UPS, MessageDelay, Byte),
    KEY(INI_UPS, MessageRate, Word),
    KEY(INI_UPS, MessageType, Byte),
    KEY(INI_UPS, SystemShutdown, Byte),
    KEY(INI_UPS, SystemShutDelayAllow, Byte),
    KEY(INI_UPS, SystemShutLeadAllow, Byte),
    KEY(INI_UPS, SystemShutdownDelay, Word),
    KEY(INI_UPS, SystemShutdownLead, Word),
    KEY(INI_UPS, UPSShutdown, Byte),
    KEY(INI_UPS, UPSShutdownDelay, Word),
    KEY(INI_UPS, UPSReboot, Byte),
    KEY(INI_UPS, Password, Word),
    KEY(INI_UPS, HaveSensor, Byte),
    KEY(INI_UPS, RTGConnTime, Word),
    KEY(INI_UPS, RTGTimeout, Word),
    KEY(INI_UPS, SNMPGetComm, Text),
    KEY(INI_UPS, SNMPSetComm, Text),
};

// The entry is the single byte MessConfigType itself, so the offset is 0, and the key name is
// given by hand because it differs from the member's name.
constexpr IniKey MessConfigKeys[] = {Key("Type", T::Byte, 0, sizeof(BYTE))};

// Positions in this list are key numbers, and JOB_KEY_SHUTDOWN refers to one of them. The event
// keys copy the whole list, so a key added here also appears in every event section.
constexpr IniKey JobKeys[] = {
    KEY(INI_JOB, Log, WordByte),
    KEY(INI_JOB, LogDelay, Word),
    KEY(INI_JOB, Execute, WordByte),
    KEY(INI_JOB, ExecuteDelay, Word),
    KEY(INI_JOB, ExecuteInterval, Word),
    KEY(INI_JOB, File, Text),
    KEY(INI_JOB, LocalMessage, WordByte),
    KEY(INI_JOB, LocalMessageDelay, Word),
    KEY(INI_JOB, LocalMessageInterval, Word),
    KEY(INI_JOB, NetMessage, WordByte),
    KEY(INI_JOB, NetMessageDelay, Word),
    KEY(INI_JOB, NetMessageInterval, Word),
    KEY(INI_JOB, Shutdown, WordByte),
    KEY(INI_JOB, ShutdownDelay, Word),
    KEY(INI_JOB, Email, WordByte),
    KEY(INI_JOB, EmailDelay, Word),
    KEY(INI_JOB, SMS, WordByte),
    KEY(INI_JOB, SMSDelay, Word),
    KEY(INI_JOB, Call, WordByte),
    KEY(INI_JOB, CallDelay, Word),
    KEY(INI_JOB, Fax, WordByte),
    KEY(INI_JOB, FaxDelay, Word),
    KEY(INI_JOB, Voice, WordByte),
    KEY(INI_JOB, VoiceDelay, Word),
    KEY(INI_JOB, Message, Text),
    KEY(INI_JOB, FileParameter, Text),
};
// Stops the build when a key is inserted or removed before Shutdown without adapting
// JOB_KEY_SHUTDOWN.
static_assert(std::string_view(JobKeys[JOB_KEY_SHUTDOWN].Name) == "Shutdown");

// Offsets count from the start of INI_GROUP, as they do in MemberKeys, because [Common] and [UPS]
// resolve to the same entry.
constexpr IniKey CommonKeys[] = {
    KEY(INI_GROUP, Name, Text),
    KEY(INI_GROUP, AllowedBatteryShutdown, Byte),
    KEY(INI_GROUP, AllowedSystemShutdown, Byte),
    KEY(INI_GROUP, AllowedUPSShutdown, Byte),
    KEY(INI_GROUP, AllowedUPSReboot, Byte),
    KEY(INI_GROUP, BatteryRuntimeShutdown, Word),
    KEY(INI_GROUP, SystemShutdownDelay, Word),
    KEY(INI_GROUP, UPSShutdownDelay, Word),
    KEY(INI_GROUP, RedundancyLevel, Byte),
};

constexpr IniKey MemberKeys[] = {
    ITEMKEY("UPS_00", INI_GROUP, UPS, 0, Word), ITEMKEY("UPS_01", INI_GROUP, UPS, 1, Word),
    ITEMKEY("UPS_02", INI_GROUP, UPS, 2, Word), ITEMKEY("UPS_03", INI_GROUP, UPS, 3, Word),
    ITEMKEY("UPS_04", INI_GROUP, UPS, 4, Word), ITEMKEY("UPS_05", INI_GROUP, UPS, 5, Word),
    ITEMKEY("UPS_06", INI_GROUP, UPS, 6, Word), ITEMKEY("UPS_07", INI_GROUP, UPS, 7, Word),
};
// Each element of the UPS array needs its own key name; a larger MAX_GROUP_UPS requires more
// ITEMKEY rows.
static_assert(std::size(MemberKeys) == MAX_GROUP_UPS);

// Type1..Type6, Priority1..Priority6, then the job keys inside the event's Job.
constexpr auto EventKeys = [] {
    // The names are listed in key order: index i is a type and index 6 + i the priority that goes
    // with it.
    constexpr const char* names[12] = {"Type1",     "Type2",     "Type3",     "Type4",
                                       "Type5",     "Type6",     "Priority1", "Priority2",
                                       "Priority3", "Priority4", "Priority5", "Priority6"};
    // 12 keys plus the 26 job keys make 38, which is exactly INI_KEY_SLOTS. One more job key
    // therefore needs a larger INI_KEY_SLOTS, or BuildKeyNames stops the build.
    std::array<IniKey, 12 + std::size(JobKeys)> keys{};
    for (unsigned i = 0; i < 6; ++i) {
        keys[i] = ITEMKEY(names[i], INI_EVENT, Type, i, WordByte);
        keys[6 + i] = ITEMKEY(names[6 + i], INI_EVENT, Priority, i, WordByte);
    }
    for (unsigned i = 0; i < std::size(JobKeys); ++i) {
        keys[12 + i] = JobKeys[i];
        // The copied offset counts from the start of INI_JOB, but the entry here is an INI_EVENT,
        // so the position of Job inside the event is added. JobKeys itself stays as it is for the
        // job files. Shutdown, job key 12, becomes event key 24.
        keys[12 + i].Offset += offsetof(INI_EVENT, Job);
    }
    return keys;
}();

constexpr IniKey SensorKeys[] = {
    KEY(INI_SENSOR, Name, Text),
    KEY(INI_SENSOR, SensorType, Byte),
    KEY(INI_SENSOR, IndexUPS, Byte),
    KEY(INI_SENSOR, IndexSensor, Byte),
    KEY(INI_SENSOR, HumThrUp, Byte),
    KEY(INI_SENSOR, HumThrDown, Byte),
    KEY(INI_SENSOR, TempThrUp, Word),
    KEY(INI_SENSOR, TempThrDown, Word),
    KEY(INI_SENSOR, DgInputNormalOpen, Byte),
    KEY(INI_SENSOR, DgOutputEnableUps, Byte),
    KEY(INI_SENSOR, DgOutputUps, Byte),
    KEY(INI_SENSOR, DgOutputEnableSensor, Byte),
    KEY(INI_SENSOR, DgOutputSensor, Byte),
};

// The key names count from 1 and the array from 0, so BPUIndex1 fills BPUIndex[0].
constexpr IniKey ModularKeys[] = {
    KEY(INI_MODULAR, Name, Text),
    ITEMKEY("BPUIndex1", INI_MODULAR, BPUIndex, 0, WordByte),
    ITEMKEY("BPUIndex2", INI_MODULAR, BPUIndex, 1, WordByte),
    ITEMKEY("BPUIndex3", INI_MODULAR, BPUIndex, 2, WordByte),
    ITEMKEY("BPUIndex4", INI_MODULAR, BPUIndex, 3, WordByte),
};

#undef KEY
#undef SUBKEY
#undef ITEMKEY

// The length is deduced from the array, so a new key row needs no count to be changed. The group
// keeps only a pointer, which is why the key arrays have static storage.
template <std::size_t N> constexpr IniKeyGroup Group(const IniKey (&keys)[N]) {
    return {keys, static_cast<BYTE>(N)};
}

// Entries of the record behind the sections.
char* WholeRecord(INI_STRUCTURE& ini, unsigned, unsigned) {
    // Offset 0 is the start of the entire record, which is what the SUBKEY offsets of [System]
    // count from.
    return reinterpret_cast<char*>(&ini);
}
// The member pointer is a template argument, not a captured value, so each instance is an ordinary
// function that fits the Entry pointer of IniSectionRange.
template <auto Member> char* Part(INI_STRUCTURE& ini, unsigned, unsigned) {
    return reinterpret_cast<char*>(&(ini.*Member));
}
// The index is used unchecked: callers must keep n below the range's Entries, as the loop in
// AppendRange does.
template <auto Member> char* Item(INI_STRUCTURE& ini, unsigned, unsigned n) {
    return reinterpret_cast<char*>(&(ini.*Member)[n]);
}
// Gives nullptr for a file number of MAX_GROUP or more, so a caller with an unchecked number has
// to test the result. The section index is ignored because each group file has one such section.
char* GroupOfFile(INI_STRUCTURE& ini, unsigned file, unsigned) {
    return file < MAX_GROUP ? reinterpret_cast<char*>(&ini.Group[file]) : nullptr;
}
// Only the file number is checked; n must be below MAX_GROUP_EVENT.
char* EventOfFile(INI_STRUCTURE& ini, unsigned file, unsigned n) {
    return file < MAX_GROUP ? reinterpret_cast<char*>(&ini.Group[file].Event[n]) : nullptr;
}

// Looks at the first byte of the entry, so it fits only records that begin with the text that
// marks them as used.
bool NameSet(const char* entry) {
    return entry[0] != 0;
}
// Reads the first two bytes of the entry, so the record has to begin with the 16-bit field that
// marks it as used. The copy through memcpy works at any alignment.
bool FirstTypeSet(const char* entry) {
    WORD type;
    std::memcpy(&type, entry, sizeof type);
    return type != 0;
}

using P = IniWritePolicy;
using S = INI_STRUCTURE;

// The fifth value is the position of the key group in KestrelGroups. Section numbers run on
// through the Names counts: System is 0, ModemConfig 5, Email_00 6, SMS_00 16, Schedule_00 26,
// Mess_00 46, UPS_00 56 and MessConfig 88. Changing a Names count or the order of rows shifts the
// numbers of the sections behind it.
constexpr IniSectionRange KestrelSections[] = {
    {"System", false, 1, 1, 0, P::Single, WholeRecord, nullptr},
    {"Serial", false, 1, 1, 1, P::Single, Part<&S::Serial>, nullptr},
    {"Network", false, 1, 1, 2, P::Single, Part<&S::Network>, nullptr},
    {"EmailConfig", false, 1, 1, 3, P::Single, Part<&S::EmailConfig>, nullptr},
    {"SMSConfig", false, 1, 1, 4, P::Single, Part<&S::SMSConfig>, nullptr},
    {"ModemConfig", false, 1, 1, 5, P::Single, Part<&S::ModemConfig>, nullptr},
    {"Email_", true, 10, MAX_EMAIL, 6, P::InUse, Item<&S::Email>, NameSet},
    {"SMS_", true, 10, MAX_SMS, 7, P::InUse, Item<&S::SMS>, NameSet},
    // Schedule_16..Schedule_19 are known names without an entry.
    {"Schedule_", true, 20, MAX_SCHEDULE, 8, P::InUse, Item<&S::Schedule>, NameSet},
    {"Mess_", true, 10, MAX_MESS, 9, P::InUse, Item<&S::Mess>, NameSet},
    {"UPS_", true, 32, MAX_UPS, 10, P::InUse, Item<&S::UPS>, NameSet},
    {"MessConfig", false, 1, 1, 11, P::Single, Part<&S::MessConfigType>, nullptr},
};
// The order must follow the KeyGroup values in KestrelSections. The build catches a group number
// past the end, but not two groups that have been swapped.
constexpr IniKeyGroup KestrelGroups[] = {
    Group(SystemKeys),    Group(SerialKeys),      Group(NetworkKeys), Group(EmailConfigKeys),
    Group(SMSConfigKeys), Group(ModemConfigKeys), Group(EmailKeys),   Group(SMSKeys),
    Group(ScheduleKeys),  Group(MessKeys),        Group(UPSKeys),     Group(MessConfigKeys),
};

constexpr IniKeyGroup JobGroups[] = {Group(JobKeys)};
// The last value may be nullptr because AppendRange calls InUse only under the InUse policy.
constexpr IniSectionRange JobsSections[] = {
    {"Job_", true, MAX_JOBS, MAX_JOBS, 0, P::All, Item<&S::Jobs>, nullptr}};
constexpr IniSectionRange JobsSTSSections[] = {
    {"Job_", true, MAX_JOBS_STS, MAX_JOBS_STS, 0, P::All, Item<&S::JobsSTS>, nullptr}};
constexpr IniSectionRange JobsCBXSections[] = {
    {"Job_", true, MAX_JOBS_CBX, MAX_JOBS_CBX, 0, P::All, Item<&S::JobsCBX>, nullptr}};
constexpr IniSectionRange JobsDBXSections[] = {
    {"Job_", true, MAX_JOBS_DBX, MAX_JOBS_DBX, 0, P::All, Item<&S::JobsDBX>, nullptr}};

// Common is section 0, UPS is section 1 and the events start at 2. The first two share one
// INI_GROUP entry and differ in their keys and write policy.
constexpr IniSectionRange GroupSections[] = {
    {"Common", false, 1, 1, 0, P::Single, GroupOfFile, nullptr},
    {"UPS", false, 1, 1, 1, P::Members, GroupOfFile, nullptr},
    {"Event_", true, MAX_GROUP_EVENT, MAX_GROUP_EVENT, 2, P::InUse, EventOfFile, FirstTypeSet},
};
// EventKeys is a std::array, which Group does not accept, so its descriptor is spelled out.
constexpr IniKeyGroup GroupGroups[] = {
    Group(CommonKeys), Group(MemberKeys), {EventKeys.data(), static_cast<BYTE>(EventKeys.size())}};

constexpr IniSectionRange SensorSections[] = {
    {"Sensor_", true, MAX_SENSOR, MAX_SENSOR, 0, P::All, Item<&S::Sensor>, nullptr}};
constexpr IniKeyGroup SensorGroups[] = {Group(SensorKeys)};

constexpr IniSectionRange ModularSections[] = {
    {"Mod_", true, MAX_MODULAR, MAX_MODULAR, 0, P::All, Item<&S::Modular>, nullptr}};
constexpr IniKeyGroup ModularGroups[] = {Group(ModularKeys)};

// Both counts come from the array types, so they cannot drift from the tables.
template <std::size_t R, std::size_t G>
constexpr IniFileKind Kind(const char* file, const IniSectionRange (&ranges)[R],
                           const IniKeyGroup (&groups)[G]) {
    return {file, ranges, static_cast<BYTE>(R), groups, static_cast<BYTE>(G)};
}

} // namespace

// Rows are looked up by their INIFILE number, so a new kind must go in at its enum position. The
// extern declaration in the header gives this constant external linkage. The four job kinds share
// JobGroups and differ only in the array behind their sections.
constexpr IniFileKind IniFileKinds[INIFILE_COUNT] = {
    Kind("kestrel.ini", KestrelSections, KestrelGroups),
    Kind("jobs.ini", JobsSections, JobGroups),
    Kind("group_xx.ini", GroupSections, GroupGroups),
    Kind("sensor.ini", SensorSections, SensorGroups),
    Kind("jobsSTS.ini", JobsSTSSections, JobGroups),
    Kind("modular.ini", ModularSections, ModularGroups),
    Kind("jobsCBX.ini", JobsCBXSections, JobGroups),
    Kind("jobsDBX.ini", JobsDBXSections, JobGroups),
};

namespace {

// Copies a name into a slot and adds two digits unless number is negative. It writes no
// terminating NUL and relies on the slot being zeroed beforehand. Numbers must be below 100.
constexpr void PutName(char (&out)[INI_NAME_SIZE], const char* name, int number) {
    std::size_t n = 0;
    for (; name[n]; ++n) {
        // Keeps three places free for two digits and the NUL: at most 47 characters pass, and 47 +
        // 2 + 1 fills the 50 bytes.
        if (n + 3 >= INI_NAME_SIZE) throw "ini name too long";
        out[n] = name[n];
    }
    if (number >= 0) {
        // For 7 this gives "07", the same form the writer gets from "%02u".
        out[n++] = static_cast<char>('0' + number / 10);
        out[n++] = static_cast<char>('0' + number % 10);
    }
}

// A function cannot return an array, so the struct carries it out of the builder.
struct SectionNameTable {
    char Names[INIFILE_COUNT][INI_SECTION_SLOTS][INI_NAME_SIZE];
};
struct KeyNameTable {
    char Names[INIFILE_COUNT][INI_KEY_GROUPS][INI_KEY_SLOTS][INI_NAME_SIZE];
};

// Numbers the names of each kind straight through its ranges and checks the ranges on the way.
constexpr SectionNameTable BuildSectionNames() {
    SectionNameTable table{};
    for (int kind = 0; kind < INIFILE_COUNT; ++kind) {
        int slot = 0;
        const IniFileKind& k = IniFileKinds[kind];
        for (int r = 0; r < k.RangeCount; ++r) {
            const IniSectionRange& range = k.Ranges[r];
            // Every entry needs a section name, while names may outnumber entries. The group test
            // is what lets KeyGroupOf index without a check.
            if (range.Entries > range.Names || range.KeyGroup >= k.GroupCount)
                throw "bad section range";
            // The slot is not reset between ranges, so it equals the section number that
            // FindSectionRange resolves. In a group file, Event_00 lands in slot 2.
            for (int i = 0; i < range.Names; ++i, ++slot) {
                if (slot >= INI_SECTION_SLOTS) throw "too many sections";
                PutName(table.Names[kind][slot], range.Name, range.Numbered ? i : -1);
            }
        }
    }
    return table;
}

// A key name sits at [kind][group][position in the key array], so a key number found here also
// indexes Keys of the same group.
constexpr KeyNameTable BuildKeyNames() {
    KeyNameTable table{};
    for (int kind = 0; kind < INIFILE_COUNT; ++kind) {
        const IniFileKind& k = IniFileKinds[kind];
        if (k.GroupCount > INI_KEY_GROUPS) throw "too many key groups";
        for (int g = 0; g < k.GroupCount; ++g) {
            if (k.Groups[g].Count > INI_KEY_SLOTS) throw "too many keys";
            for (int i = 0; i < k.Groups[g].Count; ++i)
                PutName(table.Names[kind][g][i], k.Groups[g].Keys[i].Name, -1);
        }
    }
    return table;
}

// Being constexpr, both tables are evaluated during the build, which turns each throw in the
// builders into a build error.
constexpr SectionNameTable SectionNames = BuildSectionNames();
constexpr KeyNameTable KeyNames = BuildKeyNames();

} // namespace

// Binding a reference to the inner array exposes the names without making the wrapper struct
// public.
const char (&IniSectionNames)[INIFILE_COUNT][INI_SECTION_SLOTS][INI_NAME_SIZE] = SectionNames.Names;
const char (&IniKeyNames)[INIFILE_COUNT][INI_KEY_GROUPS][INI_KEY_SLOTS][INI_NAME_SIZE] =
    KeyNames.Names;

// Subtracts the name counts of the ranges passed so far. Section 27 of kestrel.ini passes six
// single sections, ten Email_ and ten SMS_ names, so first is 26 and the result is Schedule_ with
// index 1.
const IniSectionRange* FindSectionRange(int kind, int section, unsigned* index) {
    // In the nullptr cases *index is left untouched.
    if (kind < 0 || kind >= INIFILE_COUNT || section < 0) return nullptr;
    const IniFileKind& k = IniFileKinds[kind];
    int first = 0;
    for (int r = 0; r < k.RangeCount; ++r) {
        if (section < first + k.Ranges[r].Names) {
            *index = static_cast<unsigned>(section - first);
            // The index can lie at or past Entries: section 43 of kestrel.ini is Schedule_17,
            // which has a name but no entry. Compare it with Entries before calling Entry.
            return &k.Ranges[r];
        }
        first += k.Ranges[r].Names;
    }
    return nullptr;
}

// Checks nothing: kind must be valid and range must belong to that kind, since KeyGroup counts
// within the kind's own groups.
const IniKeyGroup& KeyGroupOf(int kind, const IniSectionRange& range) {
    return IniFileKinds[kind].Groups[range.KeyGroup];
}
