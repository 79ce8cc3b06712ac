// The configuration record every program keeps in memory, filled from the eight ini files.
// The layout is the natural one (no packing): the sizes below are what every program relies
// on, and the record is never stored or sent as bytes.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;

// The values index the per-kind tables (IniFileKinds, IniSectionNames, IniKeyNames, SectionsRead),
// so they must stay consecutive from 0 and in step with those tables.
enum INIFILE : BYTE {
    INIFILE_KESTREL = 0,
    INIFILE_JOBS = 1,
    INIFILE_GROUP = 2,
    INIFILE_SENSOR = 3,
    INIFILE_JOBSSTS = 4,
    INIFILE_MODULAR = 5,
    INIFILE_JOBSCBX = 6,
    INIFILE_JOBSDBX = 7,
};
// Upper bound of the kind checks in the reader; it must be one more than the highest INIFILE
// value.
constexpr int INIFILE_COUNT = 8;

constexpr int MAX_EMAIL = 10;
constexpr int MAX_SMS = 10;
constexpr int MAX_MESS = 10;
constexpr int MAX_SCHEDULE = 16;
constexpr int MAX_UPS = 32;
constexpr int MAX_JOBS = 30;
constexpr int MAX_JOBS_STS = 32;
constexpr int MAX_JOBS_DBX = 36;
constexpr int MAX_JOBS_CBX = 12;
// Also the number of group files LoadGroupsINI tries, group_00.ini to group_09.ini. GroupFileName
// has room for two digits, so more than 100 groups would repeat names.
constexpr int MAX_GROUP = 10;
constexpr int MAX_GROUP_UPS = 8;
// Each event holds a whole job record of 570 bytes, so the 64 events make up 36,480 of a group's
// 36,572 bytes.
constexpr int MAX_GROUP_EVENT = 64;
constexpr int MAX_SENSOR = 32;
constexpr int MAX_MODULAR = 10;

// Width of the stored SMTP password: the protected (encrypted, hexadecimal) form.
constexpr int EMAIL_PASSWORD_SIZE = 162;

// Fields are reached by offset through the key tables, and the sizes are asserted below. The field
// types must agree with the table's types, since StoreIniField writes one byte for Byte and two
// bytes for the other numbers.
struct INI_SYSTEM {
    char Name[64];
    char Location[64];
    char Contact[64];
    BYTE Language;
    BYTE EventLog;
    WORD DataLog;
    WORD DataLogRate;
    WORD DataLogMin;
    WORD DataLogMax;
    BYTE IgnoreMouseMove;
    BYTE ShutdownType;
    BYTE HibernateSupport;
    BYTE Tooltip;
    BYTE DelayOfAlarm;
    BYTE EnabledGroups;
    BYTE DeviceActions;
    BYTE LostCommRaiseAlarm;
    BYTE DisableShutdownForSingleUPS;
    BYTE DebugLog;
    BYTE AutoClose;
    BYTE DisableJobs;
    BYTE IgnoreRemoteUPSCommands;
    BYTE OEMMode;
    BYTE DebugMode;
    // One padding byte lies before this field: DebugMode is at offset 216 and this WORD at 218,
    // which gives 220 in all.
    WORD PasswordProtection;
};

struct INI_SERIAL {
    char Device[64];
    WORD Baudrate;
    BYTE Bits;
    BYTE Stop;
    BYTE Parity;
    BYTE CheckRate;
};

struct INI_NETWORK {
    BYTE CheckRate;
    BYTE Server;
    BYTE DelayApplication;
    BYTE SNMP;
    WORD Port;
    BYTE HTTP;
    BYTE Nodemon;
    char HTTPPath[256];
    char RemoteIPAddress[32];
    WORD RemoteDevice;
    BYTE RemoteConnection;
    BYTE RemoteAutoStart;
};

struct INI_EMAIL {
    char Name[64];
    char EmailAddress[128];
};

struct INI_SMS {
    char Name[64];
    char TelNumber[64];
};

struct INI_MESS {
    char Name[64];
};

// The values start at 1, so the zero of an entry that was never filled matches none of them.
enum SCHED_REPEAT : BYTE {
    SCHED_ONETIME = 1,
    SCHED_DAILY = 2,
    SCHED_WEEKLY = 3,
    SCHED_MONTHLY = 4,
};

struct INI_SCHEDULE {
    char Data[20];
    DWORD Time;
    WORD UPS_index;
    BYTE Action_type;
    BYTE Repeat;
    BYTE Day;
    // Aligned to 4, so three padding bytes follow Day at offset 28 and this field starts at 32.
    DWORD LastRun;
};

struct INI_UPS {
    char Name[32];
    char Type[32];
    char Serial[32];
    WORD Connection;
    char Port[64];
    BYTE Address;
    // Starts at the odd offset 163 and ends at 195, so one padding byte comes before Device.
    char IPAddress[32];
    WORD Device;
    BYTE Message;
    BYTE MessageDelay;
    WORD MessageRate;
    BYTE MessageType;
    BYTE SystemShutdown;
    BYTE SystemShutDelayAllow;
    BYTE SystemShutLeadAllow;
    WORD SystemShutdownDelay;
    WORD SystemShutdownLead;
    BYTE UPSShutdown;
    BYTE UPSReboot;
    WORD UPSShutdownDelay;
    WORD Password;
    BYTE HaveSensor;
    WORD RTGConnTime;
    WORD RTGTimeout;
    char SNMPGetComm[32];
    char SNMPSetComm[32];
};

// One layout serves the four job tables and the group events. It holds only WORDs and texts of
// even length, so it has no padding: 23 WORDs (46 bytes) and 500 bytes of text make 546.
struct INI_JOB {
    WORD Log;
    WORD LogDelay;
    WORD Execute;
    WORD ExecuteDelay;
    WORD ExecuteInterval;
    char File[260];
    WORD LocalMessage;
    WORD LocalMessageDelay;
    WORD LocalMessageInterval;
    WORD NetMessage;
    WORD NetMessageDelay;
    WORD NetMessageInterval;
    // Loaded as 0 for STS and CBX jobs, and in the other two job tables for jobs 1 to 5 and the
    // odd ones, whatever the file says.
    WORD Shutdown;
    WORD ShutdownDelay;
    WORD Email;
    WORD EmailDelay;
    WORD SMS;
    WORD SMSDelay;
    WORD Call;
    WORD CallDelay;
    WORD Fax;
    WORD FaxDelay;
    WORD Voice;
    WORD VoiceDelay;
    char Message[120];
    char FileParameter[120];
};

struct INI_EVENT {
    // Holds six numbered keys; Type1 is element 0.
    WORD Type[6];     // Type1 .. Type6
    WORD Priority[6]; // Priority1 .. Priority6
    INI_JOB Job;
};

struct INI_GROUP {
    char Name[64];
    // The offset of one lets the zeroed record mean "no member": device 0 is stored as 1, device
    // 31 as 32.
    WORD UPS[MAX_GROUP_UPS]; // UPS_00 .. UPS_07: member device number + 1, 0 none
    BYTE AllowedBatteryShutdown;
    BYTE AllowedSystemShutdown;
    BYTE AllowedUPSShutdown;
    BYTE AllowedUPSReboot;
    WORD BatteryRuntimeShutdown;
    WORD SystemShutdownDelay;
    WORD UPSShutdownDelay;
    BYTE RedundancyLevel;
    // Starts at offset 92, after one padding byte behind RedundancyLevel.
    INI_EVENT Event[MAX_GROUP_EVENT];
};

struct INI_EMAILCONFIG {
    BYTE Allowed;
    BYTE Timeout;
    char Server[128];
    char Domain[128];
    WORD Port;
    char Name[64];
    char Address[128];
    char Subject[128];
    BYTE AuthAllowed;
    char Login[64];
    // Holds either stored form of the password, not the plain text; use the functions of
    // email_password.h to read or write it. A longest protected value takes 160 characters, which
    // leaves room for the terminating zero.
    char Password[EMAIL_PASSWORD_SIZE];
    BYTE Crypto;
};

struct INI_SMSCONFIG {
    BYTE Allowed;
    BYTE Type;
    char Port[64];
    char SMSCentre[64];
};

struct INI_MODEMCONFIG {
    BYTE Allowed;
    BYTE IncommingAllowed;
    char Port[64];
    char Number1[32];
    char Number2[32];
    BYTE Repeat;
    BYTE Delay;
    char InitString[32];
    char DialString[32];
};

struct INI_SENSOR {
    char Name[64];
    BYTE SensorType;
    BYTE IndexUPS;
    BYTE IndexSensor;
    BYTE HumThrUp;
    BYTE HumThrDown;
    // Fills offset 69, so TempThrUp starts at the even offset 70 without hidden padding.
    BYTE Unused1;
    WORD TempThrUp;
    WORD TempThrDown;
    BYTE DgInputNormalOpen;
    BYTE DgOutputEnableUps;
    BYTE DgOutputUps;
    BYTE DgOutputEnableSensor;
    BYTE DgOutputSensor;
    BYTE Unused2;
};

struct INI_MODULAR {
    char Name[64];
    // As with group members, 0 from the cleared record means none, so subtract 1 before indexing
    // UPS.
    WORD BPUIndex[4]; // BPUIndex1 .. BPUIndex4: cabinets A-D, device number + 1, 0 none
};

// LoadINI clears and copies this record with memset and memcpy, so its members must remain plain
// data: no std::string, pointers that own memory or virtual functions.
struct INI_STRUCTURE {
    INI_SYSTEM System;
    INI_SERIAL Serial;
    INI_NETWORK Network;
    INI_EMAIL Email[MAX_EMAIL];
    INI_SMS SMS[MAX_SMS];
    INI_MESS Mess[MAX_MESS];
    INI_SCHEDULE Schedule[MAX_SCHEDULE];
    INI_UPS UPS[MAX_UPS];
    // The four job tables lie one after another: 30 + 32 + 36 + 12 = 110 jobs of 546 bytes, 60,060
    // bytes between the end of UPS at 14,160 and Group at 74,220.
    INI_JOB Jobs[MAX_JOBS];
    INI_JOB JobsSTS[MAX_JOBS_STS];
    INI_JOB JobsDBX[MAX_JOBS_DBX];
    INI_JOB JobsCBX[MAX_JOBS_CBX];
    INI_GROUP Group[MAX_GROUP];
    INI_EMAILCONFIG EmailConfig;
    INI_SMSCONFIG SMSConfig;
    INI_MODEMCONFIG ModemConfig;
    BYTE MessConfigType;
    INI_SENSOR Sensor[MAX_SENSOR];
    INI_MODULAR Modular[MAX_MODULAR];
};

// These checks stop the build when a field or table size changes the layout. After an intended
// change, update the numbers here together with the key tables that describe the fields.
static_assert(sizeof(INI_SYSTEM) == 220);
static_assert(sizeof(INI_SERIAL) == 70);
static_assert(sizeof(INI_NETWORK) == 300);
static_assert(sizeof(INI_SCHEDULE) == 36);
static_assert(sizeof(INI_UPS) == 286);
static_assert(sizeof(INI_JOB) == 546);
static_assert(sizeof(INI_EVENT) == 570);
static_assert(sizeof(INI_GROUP) == 36572);
static_assert(sizeof(INI_EMAILCONFIG) == 808);
static_assert(sizeof(INI_SMSCONFIG) == 130);
static_assert(sizeof(INI_MODEMCONFIG) == 196);
static_assert(sizeof(INI_SENSOR) == 80);
static_assert(sizeof(INI_MODULAR) == 72);
// The parts before Schedule end at 4430; its DWORD members need a multiple of 4, hence 4432.
static_assert(offsetof(INI_STRUCTURE, Schedule) == 4432);
static_assert(offsetof(INI_STRUCTURE, UPS) == 5008);
static_assert(offsetof(INI_STRUCTURE, Group) == 74220);
static_assert(offsetof(INI_STRUCTURE, EmailConfig) == 439940);
static_assert(sizeof(INI_STRUCTURE) == 444356);

// Each program's live record, and the snapshot the editing programs change and compare.
extern INI_STRUCTURE INI;
// Filled by LoadINI only for programs that keep a snapshot; in Wardsvc and Wardusr it leaves this
// record untouched.
extern INI_STRUCTURE INICopy;
