// The trace routine every module calls: console and the program's debug log.
#pragma once

#include <string>

struct DEBUG_STATE {
    bool Console = false;    // traces go to standard output
    bool Log = false;        // traces are appended to the debug log file
    int Level = 0;           // 0-10: modules trace above 0, 2, 3, 4 and 5
    int NetLevel = 0;        // 0-10: the UDP modules' trace level
    bool NetTrace = false;   // the UDP modules trace
    bool ConsoleRun = false; // the agent runs as a console program
};
extern DEBUG_STATE Debug;

// The debug log file names of the programs, in the data folder.
inline constexpr const char* DEBUG_LOG_AGENT = "debug.log";    // agent, companion, Portlink
inline constexpr const char* DEBUG_LOG_VIEWER = "debugv.log";  // viewer
inline constexpr const char* DEBUG_LOG_SETUP = "debugs.log";   // editor, wizard, configurator
inline constexpr const char* DEBUG_LOG_MAIL = "debugmail.log"; // the editor's mail test
inline constexpr unsigned DEBUG_LOG_MODE = 0640;               // a log this process creates
// The companion's own log, "debugapp" + user + ".log"; a '/' in the name becomes '_', so the
// file always lies in the data folder.
std::string CompanionLogName(const std::string& user);

// Names this program's debug log (DEBUG_LOG_AGENT until set). Call it at start, before the
// threads that trace.
void SetDebugLogName(const std::string& name);
const std::string& DebugLogName();
// Whether DebugPrint may write the log: the owner of the shared-memory block sets it once the
// header is mapped and clears it before the header goes away. Off at start.
void SetDebugLogReady(bool ready);
bool DebugLogReady();

// Appends the text to DataFolder() + name as one write; a log that cannot be opened is
// skipped silently.
void DebugLogAppend(const std::string& name, const char* text);

// Writes the text unchanged to the console and, with Debug.Log while the log is ready, to the
// debug log; never fails towards the caller. Returns the number of bytes written to the
// console.
int DebugPrint(const char* text);
// The trace of the editing programs' mail dialogue: to the console with Debug.Console, and
// always appended to DEBUG_LOG_MAIL. Returns the number of bytes written to the console.
int DebugPrintMail(const char* text);
// printf-style convenience over DebugPrint.
int DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
