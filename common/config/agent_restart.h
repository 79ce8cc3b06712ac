// Restarting the agent from the editor and the wizard: the agent program runs "-restart"
// with elevation, asked for through pkexec.
#pragma once

#include <string>

// The program that elevates: "pkexec". Tests point it at a harmless program.
void SetElevationProgram(const std::string& program);

// Starts <ProgramFolder>wardsvc -restart through the elevation program without waiting.
// Returns the started process id; when it cannot start, writes "Errore in apertura processo
// <errno> <failureText>" to stderr and the debug output and returns 0 with errno set to that
// number.
int RestartAgent(const char* failureText);
// Nothing for an empty command line; else the agent restart as above, with commandLine as
// the failure text, waiting for the elevation program to end when wait is set.
void RunProgram(const char* commandLine, bool wait);
// RunProgram without waiting.
void StartProgram(const char* commandLine);
