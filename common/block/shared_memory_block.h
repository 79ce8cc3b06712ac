// The shared-memory block "Warden - UPS Monitor": a header followed by one record per device.
// Every program of the suite maps the same bytes, so the layout is fixed to the byte: packed,
// little-endian (the host's order), no padding but the reserved runs listed.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;

// Name of the block in the system-wide namespace (see GlobalObjectName).
inline constexpr const char* SM_BLOCK_NAME = "Warden - UPS Monitor";

constexpr int SM_DEV_COUNT = 32;
constexpr int SM_HEADER_SIZE = 1456;
constexpr int SM_DEV_SIZE = 1232;
constexpr int SM_BLOCK_SIZE = SM_HEADER_SIZE + SM_DEV_COUNT * SM_DEV_SIZE; // 40,880
// The head of every device record that travels as the GET_DEVDATA answer.
constexpr int SM_DEVICE_DATA_SIZE = 676;

// PortLock of the local request slot.
constexpr BYTE PORTLOCK_FREE = 0;
constexpr BYTE PORTLOCK_CLIENT = 1; // clients also use 2
constexpr BYTE PORTLOCK_CLIENT_2 = 2;
constexpr BYTE PORTLOCK_AGENT = 100; // the agent is sending the request
constexpr int PORTLOCK_FORCE_FREE_SECONDS = 5;

// RQCode: both mean a raw frame in RQData; writers use 3002.
constexpr WORD RQCODE_RAW_FRAME_OLD = 3001;
constexpr WORD RQCODE_RAW_FRAME = 3002;

// RQStatus of a request slot.
constexpr BYTE RQSTATUS_ANSWERED = 0;
constexpr BYTE RQSTATUS_TIMEOUT = 3;
constexpr BYTE RQSTATUS_WAIT_LIMIT = 200; // values below end a client's wait
constexpr BYTE RQSTATUS_SENT = 254;
constexpr BYTE RQSTATUS_NEW = 255;

constexpr int RQ_DATA_SIZE = 270;

// SnmpReboot: no restart after the SNMP shutdown.
constexpr WORD SNMP_REBOOT_NONE = 0xFFFF;

// Countdown when no countdown runs.
constexpr std::int16_t COUNTDOWN_NONE = -1;
// Dev_RRQ_i before the first poll.
constexpr WORD DEV_RRQ_START = 31;

// Heartbeat age in seconds beyond which each reader takes the agent for dead.
constexpr int HEARTBEAT_LIMIT_AGENT = 5;
constexpr int HEARTBEAT_LIMIT_MIBBRIDGE = 4;
constexpr int HEARTBEAT_LIMIT_VANTOR = 9;

// EventLog copied from [System] EventLog: 0 no event file, 1 file and system log, else file.
constexpr BYTE EVENTLOG_OFF = 0;
constexpr BYTE EVENTLOG_FILE_AND_SYSTEM = 1;
inline constexpr const char* EVENT_LOG_FILE_NAME = "event.log";

// A 16-bit measurement that the device did not give.
constexpr WORD VALUE_NOT_AVAILABLE = 0xFFFF;

// CommStatus of a device link; above COMM_NO_DATA_LIMIT the record holds no valid data.
constexpr BYTE COMM_OK = 0;
constexpr BYTE COMM_BAD_CRC = 1;
constexpr BYTE COMM_NAK = 2;
constexpr BYTE COMM_NO_DATA_LIMIT = 200;
constexpr BYTE COMM_BAD_PASSWORD = 251; // viewer side only
constexpr BYTE COMM_REPEATED_ERRORS = 253;
constexpr BYTE COMM_TIMEOUT = 254;
constexpr BYTE COMM_GENERAL_ERROR = 255;

// ErrorLimit of a link.
constexpr BYTE ERROR_LIMIT_SERIAL = 5;
constexpr BYTE ERROR_LIMIT_USB = 8;

// StatusBits accepted by the ASCII families (the binary families copy their raw status byte).
constexpr BYTE SB_OVERLOAD = 0x01;
constexpr BYTE SB_LOW_BATTERY = 0x02;
constexpr BYTE SB_ON_BATTERY = 0x04;
constexpr BYTE SB_BYPASS = 0x08;
constexpr BYTE SB_FAULT = 0x10;
constexpr BYTE SB_OUTPUT_OFF = 0x20;
constexpr BYTE SB_TEMPERATURE = 0x40;
// In the binary families' StatusBits (their raw status byte) this bit means on battery.
constexpr BYTE SB_BINARY_ON_BATTERY = 0x08;

// StatusWord summary bits.
constexpr WORD ST_OVERLOAD = 0x0001;
constexpr WORD ST_LOW_BATTERY = 0x0002;
constexpr WORD ST_ON_BATTERY = 0x0004;
constexpr WORD ST_ON_BYPASS = 0x0008;
constexpr WORD ST_FAULT = 0x0010;
constexpr WORD ST_OUTPUT_OFF = 0x0020;
constexpr WORD ST_TEMPERATURE = 0x0040;
constexpr WORD ST_OUTPUT_BAD = 0x0080;
constexpr WORD ST_BATTERY_BAD = 0x0100;
constexpr WORD ST_BYPASS_BAD = 0x0200;
constexpr WORD ST_CHARGER_FAIL = 0x0400;
constexpr WORD ST_SHUTDOWN_IMMINENT = 0x0800;
constexpr WORD ST_BYPASS_FEED = 0x1000;
constexpr WORD ST_TEST = 0x2000;
constexpr WORD ST_SENSOR_ALARM = 0x4000;
constexpr WORD ST_COMM_LOST = 0x8000;

// ShutType bits.
constexpr WORD SHUTTYPE_DELAY_ALLOW = 0x1;
constexpr WORD SHUTTYPE_LEAD_ALLOW = 0x2;

// UPSOffState.
constexpr BYTE UPSOFF_NONE = 0;
constexpr BYTE UPSOFF_ASKED = 1;
constexpr BYTE UPSOFF_SENT = 2;

// SensorData state byte of a missing sensor.
constexpr BYTE SENSOR_ABSENT = 255;
constexpr int SENSOR_COUNT = 6;

#pragma pack(push, 1)

// Local request slot: a client's raw frame for the agent to send on the local line.
struct SM_RQ {
    BYTE PortLock;
    BYTE Reserved17;
    WORD RQDevice;
    BYTE RQType;
    BYTE Reserved21;
    WORD RQCode;
    BYTE Reserved24; // written as 0; carried unchanged into the remote slot
    BYTE RQStatus;
    BYTE RQData[RQ_DATA_SIZE];
    WORD RQLength;
    BYTE RSData[RQ_DATA_SIZE];
    WORD RSLength;
};

// UPS shutdown asked through SNMP.
struct SM_SNMP_CMD {
    BYTE SnmpCommand;
    BYTE Reserved571;
    WORD SnmpDevice;
    WORD SnmpDelay;
    WORD SnmpReboot;
};

// Mirror of SM_RQ for a device that another agent serves.
struct SM_REMOTE_RQ {
    BYTE Busy;
    BYTE RQDevice; // low byte of SM_RQ.RQDevice
    BYTE RQType;
    BYTE Reserved587;
    WORD RQCode;
    BYTE Reserved590; // copy of SM_RQ.Reserved24
    BYTE RQStatus;
    BYTE RQData[RQ_DATA_SIZE];
    WORD RQLength;
    BYTE RSData[RQ_DATA_SIZE];
    WORD RSLength;
    BYTE Reserved1136[8];
    char RQRemoteAddress[20];
    WORD RQRemoteDevice;
};

struct SM_HEADER {
    std::int64_t BlockSize;
    WORD UdpActivePort;
    WORD UdpPassivePort;
    WORD CheckRate;
    WORD Dev_RRQ_i;
    SM_RQ RQ;
    SM_SNMP_CMD SNMP;
    BYTE Reserved578[6];
    SM_REMOTE_RQ RemoteRQ;
    BYTE Reserved1166[2];
    std::int16_t Countdown;
    BYTE DebugMode;
    BYTE DebugLog;
    char Dir[250];
    BYTE Running;
    BYTE Reserved1423;
    DWORD Heartbeat;
    BYTE Reserved1428[4];
    BYTE SystemShutdownSet;
    BYTE EventLog;
    char EventLogFile[16];
    BYTE Reserved1450[6];
};

// One cabinet of a CBX system.
struct CBX_CABINET {
    BYTE Alarms[5]; // Alarms[4] bit 0: cabinet absent
    WORD BatteryTemp1;
    WORD BatteryTemp2;
    BYTE Reserved9[3];
    char Letter; // 'A'-'D'
    BYTE Reserved13;
};

struct CBX_BATTERY_UNIT {
    BYTE Flags; // bit 7: absent
    BYTE Temperature;
    BYTE Reserved2;
};

// An environment sensor's four bytes.
struct SENSOR_DATA {
    BYTE State;          // SENSOR_ABSENT: no sensor
    BYTE Value;          // humidity (type 1) or digital inputs (type 2, bit 1)
    BYTE Temperature[2]; // 0.1 degree, signed, high byte first; 0xFFFF absent
};

// The UDP_IDENTIF answer as a remote device's record keeps it.
struct REMOTE_IDENTITY {
    char Name[20];
    char IPAddress[20];
    char SystemText[30];
    char VersionText[14];
    BYTE Address;
    BYTE DeviceType;
    BYTE Connection;
    BYTE Reserved947[17];
    WORD Device;
    WORD Reserved966;
    char PRTK[20];
    std::int16_t Countdown;
};

struct UPS_SHUT_STATUS {
    WORD StatusWord;
    WORD Reserved1026;
    DWORD BatteryStartTime;
    WORD Battime;
    WORD Batcap;
    WORD SecondsOnBattery;
    WORD BatteryCount;
    std::int16_t BatteryLife;
    std::int16_t ShutdownBattTime;
    WORD RTGTimeout;
    WORD RTGConnTime;
    WORD ShutType;
    std::int16_t ShutdownTime;
    WORD Reserved1052; // always 0; read by peers and the SNMP library
};

// One device record. Bytes 0-675 are the device-data image; 96-675 hold the measurements,
// with runs whose meaning depends on the device family kept as raw bytes (RawNNN starts at
// record offset NNN); the decoders read and write those through DevWord and SetDevWord.
struct SM_DEV {
    BYTE Status;
    BYTE StatusBits;
    char StatusText[30];
    DWORD StatusTime;
    char StatusTimeText[30];
    char StateText[30];

    CBX_CABINET CbxCabinet[4];
    CBX_BATTERY_UNIT CbxBatteryUnits[10];
    WORD CbxModules[7]; // high byte bit 7: no module
    BYTE Raw196[20];
    WORD NominalCode; // binary families; 3000 and above: three-phase
    BYTE CbxAlarms[6];
    char CbxOwnCabinet;
    BYTE CbxSystemState;
    BYTE CbxCabinetState[4];
    BYTE Raw230[16];
    WORD FirmwareCode;
    BYTE Raw248[2];

    WORD Vin1, Vin2, Vin3;
    WORD Iin1, Iin2, Iin3;
    WORD Fin;
    WORD Vout1, Vout2, Vout3;
    WORD Iout1, Iout2, Iout3;
    WORD Load1, Load2, Load3;
    WORD Ioutpk1, Ioutpk2, Ioutpk3;
    WORD Fout;
    WORD Runtime;
    WORD Charge;
    WORD Vbat;
    WORD Ibat;
    BYTE Raw298[32];
    WORD Temperature;
    BYTE Raw332[58];
    WORD Vbypass1, Vbypass2, Vbypass3;
    WORD Fbypass;
    BYTE Raw398[108];
    char ModelText[16];
    BYTE Raw522[26];
    WORD NompowerKVA;
    WORD NompowerKW;
    WORD NomVbat;
    BYTE Raw554[2];
    WORD CbxSystemValues[29];
    BYTE Raw614[8];
    WORD NomVout;
    SENSOR_DATA SensorData[SENSOR_COUNT];
    BYTE Raw648[10];
    char IOConf;
    char UPSType;
    BYTE Raw660[12];
    WORD BatteryTemperature; // read by the SNMP library, written by nobody
    BYTE Raw674[2];

    BYTE RecordGuard;
    BYTE DataValid;
    char Name[20];
    char IPAddress[20];
    BYTE Address;
    BYTE DeviceType;
    WORD Password;
    BYTE Connection;
    BYTE ErrorLimit;
    char Serial[16];
    WORD Device;
    BYTE ErrorCount;
    BYTE CommStatus;
    char CommText[30];
    BYTE Reserved774[2];
    DWORD RequestTime;
    BYTE Reserved780[4];
    DWORD AnswerTime;
    BYTE Reserved788[4];
    char AnswerTimeText[30];
    char CurrentStateText[30]; // its last byte (851) is cleared by every status-word update
    BYTE PendingStatusBits;
    BYTE RequestIndex;
    std::int16_t UPSShutdownDelay;
    std::int16_t UPSReboot;
    BYTE Reserved858[2];
    REMOTE_IDENTITY RemoteIdentity;
    BYTE Reserved990[18];
    BYTE FrameVariant;
    BYTE ComIndex;
    BYTE Reserved1010[6];
    DWORD LastCommTime;
    BYTE Reserved1020[4];
    UPS_SHUT_STATUS UPSShutStatus;
    char PRTK[20];
    BYTE UPSOffState;
    BYTE Reserved1075;
    BYTE Reserved1076[156];
};

// The whole mapped block.
struct SM_BLOCK {
    SM_HEADER Header;
    SM_DEV Devices[SM_DEV_COUNT];
};

#pragma pack(pop)

// Offsets in the block.
static_assert(sizeof(SM_HEADER) == SM_HEADER_SIZE);
static_assert(sizeof(SM_BLOCK) == 40880 && SM_BLOCK_SIZE == 40880);
static_assert(offsetof(SM_HEADER, BlockSize) == 0);
static_assert(offsetof(SM_HEADER, UdpActivePort) == 8);
static_assert(offsetof(SM_HEADER, UdpPassivePort) == 10);
static_assert(offsetof(SM_HEADER, CheckRate) == 12);
static_assert(offsetof(SM_HEADER, Dev_RRQ_i) == 14);
static_assert(offsetof(SM_HEADER, RQ) == 16 && sizeof(SM_RQ) == 554);
static_assert(offsetof(SM_HEADER, SNMP) == 570 && sizeof(SM_SNMP_CMD) == 8);
static_assert(offsetof(SM_HEADER, Reserved578) == 578);
static_assert(offsetof(SM_HEADER, RemoteRQ) == 584 && sizeof(SM_REMOTE_RQ) == 582);
static_assert(offsetof(SM_HEADER, Reserved1166) == 1166);
static_assert(offsetof(SM_HEADER, Countdown) == 1168);
static_assert(offsetof(SM_HEADER, DebugMode) == 1170);
static_assert(offsetof(SM_HEADER, DebugLog) == 1171);
static_assert(offsetof(SM_HEADER, Dir) == 1172);
static_assert(offsetof(SM_HEADER, Running) == 1422);
static_assert(offsetof(SM_HEADER, Heartbeat) == 1424);
static_assert(offsetof(SM_HEADER, Reserved1428) == 1428);
static_assert(offsetof(SM_HEADER, SystemShutdownSet) == 1432);
static_assert(offsetof(SM_HEADER, EventLog) == 1433);
static_assert(offsetof(SM_HEADER, EventLogFile) == 1434);
static_assert(offsetof(SM_HEADER, Reserved1450) == 1450);
static_assert(offsetof(SM_BLOCK, Devices) == 1456);
static_assert(offsetof(SM_BLOCK, Devices[31]) + SM_DEV_SIZE - 1 == 40879);

// SM_RQ, SM_SNMP_CMD and SM_REMOTE_RQ, as block offsets.
#define SM_ASSERT_AT(type, base, field, offset)                                                    \
    static_assert(base + offsetof(type, field) == offset, #type "." #field)
SM_ASSERT_AT(SM_RQ, 16, PortLock, 16);
SM_ASSERT_AT(SM_RQ, 16, RQDevice, 18);
SM_ASSERT_AT(SM_RQ, 16, RQType, 20);
SM_ASSERT_AT(SM_RQ, 16, RQCode, 22);
SM_ASSERT_AT(SM_RQ, 16, Reserved24, 24);
SM_ASSERT_AT(SM_RQ, 16, RQStatus, 25);
SM_ASSERT_AT(SM_RQ, 16, RQData, 26);
SM_ASSERT_AT(SM_RQ, 16, RQLength, 296);
SM_ASSERT_AT(SM_RQ, 16, RSData, 298);
SM_ASSERT_AT(SM_RQ, 16, RSLength, 568);
SM_ASSERT_AT(SM_SNMP_CMD, 570, SnmpCommand, 570);
SM_ASSERT_AT(SM_SNMP_CMD, 570, SnmpDevice, 572);
SM_ASSERT_AT(SM_SNMP_CMD, 570, SnmpDelay, 574);
SM_ASSERT_AT(SM_SNMP_CMD, 570, SnmpReboot, 576);
SM_ASSERT_AT(SM_REMOTE_RQ, 584, Busy, 584);
SM_ASSERT_AT(SM_REMOTE_RQ, 584, RQDevice, 585);
SM_ASSERT_AT(SM_REMOTE_RQ, 584, RQType, 586);
SM_ASSERT_AT(SM_REMOTE_RQ, 584, RQCode, 588);
SM_ASSERT_AT(SM_REMOTE_RQ, 584, Reserved590, 590);
SM_ASSERT_AT(SM_REMOTE_RQ, 584, RQStatus, 591);
SM_ASSERT_AT(SM_REMOTE_RQ, 584, RQData, 592);
SM_ASSERT_AT(SM_REMOTE_RQ, 584, RQLength, 862);
SM_ASSERT_AT(SM_REMOTE_RQ, 584, RSData, 864);
SM_ASSERT_AT(SM_REMOTE_RQ, 584, RSLength, 1134);
SM_ASSERT_AT(SM_REMOTE_RQ, 584, Reserved1136, 1136);
SM_ASSERT_AT(SM_REMOTE_RQ, 584, RQRemoteAddress, 1144);
SM_ASSERT_AT(SM_REMOTE_RQ, 584, RQRemoteDevice, 1164);

// Offsets in a device record.
static_assert(sizeof(SM_DEV) == SM_DEV_SIZE);
static_assert(offsetof(SM_DEV, Status) == 0);
static_assert(offsetof(SM_DEV, StatusBits) == 1);
static_assert(offsetof(SM_DEV, StatusText) == 2);
static_assert(offsetof(SM_DEV, StatusTime) == 32);
static_assert(offsetof(SM_DEV, StatusTimeText) == 36);
static_assert(offsetof(SM_DEV, StateText) == 66);
static_assert(offsetof(SM_DEV, CbxCabinet) == 96 && sizeof(CBX_CABINET) == 14);
static_assert(offsetof(SM_DEV, CbxCabinet[3]) == 96 + 14 * 3);
static_assert(offsetof(CBX_CABINET, BatteryTemp1) == 5 && offsetof(CBX_CABINET, BatteryTemp2) == 7);
static_assert(offsetof(CBX_CABINET, Letter) == 12);
static_assert(offsetof(SM_DEV, CbxBatteryUnits) == 152 && sizeof(CBX_BATTERY_UNIT) == 3);
static_assert(offsetof(SM_DEV, CbxModules) == 182);
static_assert(offsetof(SM_DEV, Raw196) == 196);
static_assert(offsetof(SM_DEV, NominalCode) == 216);
static_assert(offsetof(SM_DEV, CbxAlarms) == 218);
static_assert(offsetof(SM_DEV, CbxOwnCabinet) == 224);
static_assert(offsetof(SM_DEV, CbxSystemState) == 225);
static_assert(offsetof(SM_DEV, CbxCabinetState) == 226);
static_assert(offsetof(SM_DEV, Raw230) == 230);
static_assert(offsetof(SM_DEV, FirmwareCode) == 246);
static_assert(offsetof(SM_DEV, Raw248) == 248);
static_assert(offsetof(SM_DEV, Vin1) == 250 && offsetof(SM_DEV, Vin3) == 254);
static_assert(offsetof(SM_DEV, Iin1) == 256 && offsetof(SM_DEV, Iin3) == 260);
static_assert(offsetof(SM_DEV, Fin) == 262);
static_assert(offsetof(SM_DEV, Vout1) == 264 && offsetof(SM_DEV, Vout3) == 268);
static_assert(offsetof(SM_DEV, Iout1) == 270 && offsetof(SM_DEV, Iout3) == 274);
static_assert(offsetof(SM_DEV, Load1) == 276 && offsetof(SM_DEV, Load3) == 280);
static_assert(offsetof(SM_DEV, Ioutpk1) == 282 && offsetof(SM_DEV, Ioutpk3) == 286);
static_assert(offsetof(SM_DEV, Fout) == 288);
static_assert(offsetof(SM_DEV, Runtime) == 290);
static_assert(offsetof(SM_DEV, Charge) == 292);
static_assert(offsetof(SM_DEV, Vbat) == 294);
static_assert(offsetof(SM_DEV, Ibat) == 296);
static_assert(offsetof(SM_DEV, Raw298) == 298);
static_assert(offsetof(SM_DEV, Temperature) == 330);
static_assert(offsetof(SM_DEV, Raw332) == 332);
static_assert(offsetof(SM_DEV, Vbypass1) == 390 && offsetof(SM_DEV, Vbypass3) == 394);
static_assert(offsetof(SM_DEV, Fbypass) == 396);
static_assert(offsetof(SM_DEV, Raw398) == 398);
static_assert(offsetof(SM_DEV, ModelText) == 506);
static_assert(offsetof(SM_DEV, Raw522) == 522);
static_assert(offsetof(SM_DEV, NompowerKVA) == 548);
static_assert(offsetof(SM_DEV, NompowerKW) == 550);
static_assert(offsetof(SM_DEV, NomVbat) == 552);
static_assert(offsetof(SM_DEV, Raw554) == 554);
static_assert(offsetof(SM_DEV, CbxSystemValues) == 556);
static_assert(offsetof(SM_DEV, Raw614) == 614);
static_assert(offsetof(SM_DEV, NomVout) == 622);
static_assert(offsetof(SM_DEV, SensorData) == 624 && sizeof(SENSOR_DATA) == 4);
static_assert(offsetof(SM_DEV, SensorData[5]) == 624 + 4 * 5);
static_assert(offsetof(SM_DEV, Raw648) == 648);
static_assert(offsetof(SM_DEV, IOConf) == 658);
static_assert(offsetof(SM_DEV, UPSType) == 659);
static_assert(offsetof(SM_DEV, Raw660) == 660);
static_assert(offsetof(SM_DEV, BatteryTemperature) == 672);
static_assert(offsetof(SM_DEV, Raw674) == 674);
static_assert(offsetof(SM_DEV, RecordGuard) == SM_DEVICE_DATA_SIZE);
static_assert(offsetof(SM_DEV, DataValid) == 677);
static_assert(offsetof(SM_DEV, Name) == 678);
static_assert(offsetof(SM_DEV, IPAddress) == 698);
static_assert(offsetof(SM_DEV, Address) == 718);
static_assert(offsetof(SM_DEV, DeviceType) == 719);
static_assert(offsetof(SM_DEV, Password) == 720);
static_assert(offsetof(SM_DEV, Connection) == 722);
static_assert(offsetof(SM_DEV, ErrorLimit) == 723);
static_assert(offsetof(SM_DEV, Serial) == 724);
static_assert(offsetof(SM_DEV, Device) == 740);
static_assert(offsetof(SM_DEV, ErrorCount) == 742);
static_assert(offsetof(SM_DEV, CommStatus) == 743);
static_assert(offsetof(SM_DEV, CommText) == 744);
static_assert(offsetof(SM_DEV, Reserved774) == 774);
static_assert(offsetof(SM_DEV, RequestTime) == 776);
static_assert(offsetof(SM_DEV, Reserved780) == 780);
static_assert(offsetof(SM_DEV, AnswerTime) == 784);
static_assert(offsetof(SM_DEV, Reserved788) == 788);
static_assert(offsetof(SM_DEV, AnswerTimeText) == 792);
static_assert(offsetof(SM_DEV, CurrentStateText) == 822);
static_assert(offsetof(SM_DEV, CurrentStateText) + 29 == 851);
static_assert(offsetof(SM_DEV, PendingStatusBits) == 852);
static_assert(offsetof(SM_DEV, RequestIndex) == 853);
static_assert(offsetof(SM_DEV, UPSShutdownDelay) == 854);
static_assert(offsetof(SM_DEV, UPSReboot) == 856);
static_assert(offsetof(SM_DEV, Reserved858) == 858);
static_assert(offsetof(SM_DEV, RemoteIdentity) == 860 && sizeof(REMOTE_IDENTITY) == 130);
static_assert(offsetof(SM_DEV, Reserved990) == 990);
static_assert(offsetof(SM_DEV, FrameVariant) == 1008);
static_assert(offsetof(SM_DEV, ComIndex) == 1009);
static_assert(offsetof(SM_DEV, Reserved1010) == 1010);
static_assert(offsetof(SM_DEV, LastCommTime) == 1016);
static_assert(offsetof(SM_DEV, Reserved1020) == 1020);
static_assert(offsetof(SM_DEV, UPSShutStatus) == 1024 && sizeof(UPS_SHUT_STATUS) == 30);
static_assert(offsetof(SM_DEV, PRTK) == 1054);
static_assert(offsetof(SM_DEV, UPSOffState) == 1074);
static_assert(offsetof(SM_DEV, Reserved1075) == 1075);
static_assert(offsetof(SM_DEV, Reserved1076) == 1076);

// REMOTE_IDENTITY and UPS_SHUT_STATUS, as record offsets.
SM_ASSERT_AT(REMOTE_IDENTITY, 860, Name, 860);
SM_ASSERT_AT(REMOTE_IDENTITY, 860, IPAddress, 880);
SM_ASSERT_AT(REMOTE_IDENTITY, 860, SystemText, 900);
SM_ASSERT_AT(REMOTE_IDENTITY, 860, VersionText, 930);
SM_ASSERT_AT(REMOTE_IDENTITY, 860, Address, 944);
SM_ASSERT_AT(REMOTE_IDENTITY, 860, DeviceType, 945);
SM_ASSERT_AT(REMOTE_IDENTITY, 860, Connection, 946);
SM_ASSERT_AT(REMOTE_IDENTITY, 860, Device, 964);
SM_ASSERT_AT(REMOTE_IDENTITY, 860, Reserved966, 966);
SM_ASSERT_AT(REMOTE_IDENTITY, 860, PRTK, 968);
SM_ASSERT_AT(REMOTE_IDENTITY, 860, Countdown, 988);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, StatusWord, 1024);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, Reserved1026, 1026);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, BatteryStartTime, 1028);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, Battime, 1032);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, Batcap, 1034);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, SecondsOnBattery, 1036);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, BatteryCount, 1038);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, BatteryLife, 1040);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, ShutdownBattTime, 1042);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, RTGTimeout, 1044);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, RTGConnTime, 1046);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, ShutType, 1048);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, ShutdownTime, 1050);
SM_ASSERT_AT(UPS_SHUT_STATUS, 1024, Reserved1052, 1052);
#undef SM_ASSERT_AT

// A sensor's temperature in tenths of a degree, and whether it reads as not connected.
inline int SensorTemperature(const SENSOR_DATA& data) {
    return static_cast<std::int16_t>(data.Temperature[0] << 8 | data.Temperature[1]);
}
inline bool SensorUnplugged(const SENSOR_DATA& data) {
    return data.Temperature[0] == 0xFF && data.Temperature[1] == 0xFF;
}

// A 16-bit little-endian value at a record offset, for the family-dependent raw runs.
inline WORD DevWord(const SM_DEV& dev, std::size_t offset) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&dev);
    return static_cast<WORD>(bytes[offset] | bytes[offset + 1] << 8);
}
inline void SetDevWord(SM_DEV& dev, std::size_t offset, WORD value) {
    auto* bytes = reinterpret_cast<BYTE*>(&dev);
    bytes[offset] = static_cast<BYTE>(value);
    bytes[offset + 1] = static_cast<BYTE>(value >> 8);
}

// Flags that other processes poll are read and written atomically.
inline BYTE ReadFlag(const BYTE& flag) {
    return __atomic_load_n(&flag, __ATOMIC_ACQUIRE);
}
inline void WriteFlag(BYTE& flag, BYTE value) {
    __atomic_store_n(&flag, value, __ATOMIC_RELEASE);
}

// Claims the local request slot for owner (a PORTLOCK_ value) when it is free; true when the
// caller now holds it.
inline bool ClaimPortLock(SM_HEADER& header, BYTE owner) {
    BYTE expected = PORTLOCK_FREE;
    return __atomic_compare_exchange_n(&header.RQ.PortLock, &expected, owner, false,
                                       __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}
inline void ReleasePortLock(SM_HEADER& header) {
    WriteFlag(header.RQ.PortLock, PORTLOCK_FREE);
}
