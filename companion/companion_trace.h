// The companion's trace routines: DebugPrint (console and debug.log) for what the shared
// modules trace, DebugPrintUser for the companion's own lines.
#pragma once

#include <string>

// Switches both routines on for a "-debug" run; the logs are written only while the block is
// mapped.
void SetCompanionTracing(bool on);
// Appends to "debugapp" + user + ".log" in the data folder with tracing on and the block
// mapped; a log the companion may not write is skipped.
void DebugPrintUser(const char* text);
void DebugPrintUserf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The user the companion runs as.
const std::string& CompanionUser();
