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

// Writes the text unchanged to the console and/or the debug log; never fails towards the
// caller. Returns the number of bytes written to the console.
int DebugPrint(const char* text);
// printf-style convenience over DebugPrint.
int DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
