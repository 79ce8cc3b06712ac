// The agent's history: one "event.log" line per event, one data_NN.log line per measurement
// sample of a device, and the agent's events in the system log.
#pragma once

#include "common/block/shared_memory.h"
#include "platform/system_log.h"

#include <atomic>
#include <cstdint>

constexpr WORD NO_INDEX = 0xFFFF;

// The device and the group of the event being handled (NO_INDEX for none); the event engine
// sets them before it records, the event writer takes the name field from them.
extern std::atomic<WORD> EventDevice;
extern std::atomic<WORD> CurrentGroup;

constexpr long EVENT_LOG_LIMIT = 1000000;
// A data log's limits are counted in lines of this many bytes, whatever a line's real length.
constexpr int DATA_LOG_LINE_SIZE = 83;
// Codes from here on are written without their number; the agent's own events use 99, which
// also leaves the name field empty.
constexpr unsigned FIRST_UNNUMBERED_CODE = 90;
constexpr unsigned AGENT_EVENT_CODE = 99;
inline constexpr const char* EVENT_SOURCE = "Warden";

// Records an event of the current device or group. 0 recorded, 1 not recorded ([System]
// EventLog is 0), 2 the block is not mapped.
int LogEvent(const char* text, unsigned code, bool cbxSystem);
// "event.log" (when [System] EventLog is on), then, with [System] EventLog 1, the system log.
// 0 when the block is mapped but EventLog is 0 (nothing recorded), else 1. The block's own
// EventLog and EventLogFile are for its readers and steer nothing here. The block is
// object's, or the process-wide one when object is null.
int WriteEvent(const TSharedMemory* object, const char* text, unsigned code, bool cbxSystem);
// WriteEventFile for the current device and group with the 1,000,000-byte limit; nothing when
// [System] EventLog is 0.
void WriteEventLine(const char* fileName, const char* text, unsigned code, bool cbxSystem);
// Appends one event line to fileName in the data folder; when the file then exceeds limit
// bytes it becomes the backup (last character of the name replaced by '0', event.lo0) and the
// next event starts a new file. 0, or 1 for a null file name.
int WriteEventFile(const char* fileName, const char* text, long long limit, WORD device,
                   unsigned code, WORD group, bool cbxSystem);
// One system-log entry from source.
void ReportWindowsEvent(const char* source, SYSTEM_LOG_LEVEL type, const char* text);

// Writes one data_NN.log line for the device when [System] DataLogRate seconds have passed on
// the sample grid; now is the agent clock (AgentTime).
void SampleDataLog(int device, std::uint32_t now);
// Forgets every device's last sample time (the event tables are being rebuilt).
void ResetDataLogSamples();
// Appends the device's date-time-name part, a blank, values and "\n" to fileName in the data
// folder; past maximum lines of lineSize bytes the file keeps only its newest kept lines.
// 0 ok, 1 null name, 2 file not opened, 3 new file not created or not fully written (the old
// file is then kept), 4 backup not opened.
int WriteDataFile(const char* fileName, const char* values, long long kept, long long maximum,
                  int lineSize, int device);
