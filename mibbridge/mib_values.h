// UPS_MIB_VALUES: the values of the UPS-MIB objects, filled from device record 0 of the block
// once a second while the agent runs, and the image served while it does not. ALARM_TRACK
// remembers since when each status bit is set and raises the traps.
#pragma once

#include "common/block/shared_memory_block.h"

#include <cstdint>
#include <mutex>

constexpr int MIB_LINES = 3;
constexpr int MIB_ALARM_ENTRIES = 16;
constexpr int MIB_WELL_KNOWN_ALARMS = 24;
constexpr int MIB_WELL_KNOWN_TESTS = 5;
constexpr int MIB_OID_VALUE_SIZE = 12; // components; the first 0 ends the OID

using MIB_OID_VALUE = std::int32_t[MIB_OID_VALUE_SIZE];

struct MIB_INPUT_LINE {
    std::int32_t Index, Frequency, Voltage, Current, TruePower;
};
struct MIB_OUTPUT_LINE {
    std::int32_t Index, Voltage, Current, Power, PercentLoad;
};
struct MIB_BYPASS_LINE {
    std::int32_t Index, Voltage, Current, Power;
};
struct MIB_ALARM_ENTRY {
    std::int32_t Id;
    MIB_OID_VALUE Descr;
    std::int32_t Time; // hundredths of a second since SnmpExtensionInit
};

struct UPS_MIB_VALUES {
    char Manufacturer[32];
    char Model[40]; // holds the incompatible-version text whole
    char UPSSoftwareVersion[32];
    char AgentSoftwareVersion[32];
    char Name[32];
    char AttachedDevices[64];

    std::int32_t BatteryStatus, SecondsOnBattery, EstimatedMinutesRemaining,
        EstimatedChargeRemaining, BatteryVoltage, BatteryCurrent, BatteryTemperature;

    std::int32_t InputLineBads, InputNumLines;
    MIB_INPUT_LINE Input[MIB_LINES];

    std::int32_t OutputSource, OutputFrequency, OutputNumLines;
    MIB_OUTPUT_LINE Output[MIB_LINES];

    std::int32_t BypassFrequency, BypassNumLines;
    MIB_BYPASS_LINE Bypass[MIB_LINES];

    std::int32_t AlarmsPresent;
    MIB_ALARM_ENTRY Alarms[MIB_ALARM_ENTRIES];
    std::int32_t WellKnownAlarms[MIB_WELL_KNOWN_ALARMS];

    MIB_OID_VALUE TestId;
    std::int32_t TestSpinLock, TestResultsSummary;
    char TestResultsDetail[32];
    std::int32_t TestStartTime, TestElapsedTime;
    std::int32_t WellKnownTests[MIB_WELL_KNOWN_TESTS];

    std::int32_t ShutdownType, ShutdownAfterDelay, StartupAfterDelay, RebootWithDuration,
        AutoRestart;

    std::int32_t ConfigInputVoltage, ConfigInputFreq, ConfigOutputVoltage, ConfigOutputFreq,
        ConfigOutputVA, ConfigOutputPower, ConfigLowBattTime, ConfigAudibleStatus,
        ConfigLowVoltageTransferPoint, ConfigHighVoltageTransferPoint;
};

struct ALARM_TRACK {
    std::uint32_t Since;     // seconds since 1970 when the bit was first seen set; 0 while clear
    std::int32_t SinceTicks; // the same moment in hundredths since SnmpExtensionInit
    BYTE TrapSent;
};

constexpr int STATUS_BITS = 16;

// Guards MibValues, the control countdowns, the pending traps and AgentRunning.
extern std::mutex MibLock;
extern UPS_MIB_VALUES MibValues;
extern ALARM_TRACK AlarmTrack[STATUS_BITS];
// The last worker pass found the agent running (SETs of upsControl count only then).
extern bool AgentRunning;

inline constexpr const char* MIB_LIBRARY_VERSION = "1.1";
inline constexpr const char* NOT_CONNECTED_TEXT = "Not connected!";
inline constexpr const char* INCOMPATIBLE_TEXT = "Not connected - incompatible version!";

// The well-known alarm number m (upsAlarm m) that each status bit stands for; 0 not reported.
int AlarmOfBit(int bit);

// One refresh from the device record; now in seconds since 1970, uptime in hundredths since
// Init. Answers 1 without a change when now is the second of the last refresh, else 0.
int UpdateMibValues(const SM_DEV& device, std::uint32_t now, std::int32_t uptime);
// The image served while no running agent is connected.
void SetNotConnectedValues(bool incompatible);
// All zero, as at the worker's start.
void ResetMibValues();
// As at load: no bit seen set.
void ResetAlarmTracks();
