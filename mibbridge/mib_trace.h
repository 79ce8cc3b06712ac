// Mibbridge's trace routine: standard error while TraceConsole is on, DataFolder() +
// "Mibbridge.LOG" while TraceLog is on. Both are off at load; the worker switches them on for
// good from the block's DebugMode and DebugLog.
#pragma once

#include <atomic>

extern std::atomic<bool> TraceConsole;
extern std::atomic<bool> TraceLog;

inline constexpr const char* MIB_TRACE_FILE = "Mibbridge.LOG";

void MibTrace(const char* text);
void MibTracef(const char* format, ...) __attribute__((format(printf, 1, 2)));
