/*
 * Starts the agent program with "-restart" through the elevation program and reports a failed
 * start. RestartAgent, RunProgram and StartProgram all end in StartAgentRestart; the text they
 * pass appears only in the failure message and is not executed.
 */
#include "common/config/agent_restart.h"

#include "common/debug_print.h"
#include "common/folders.h"
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

std::string ElevationProgram = "pkexec";

int StartAgentRestart(const char* failureText, bool wait) {
    // Program and arguments are separate list items, so a folder name with spaces stays one
    // argument.
    PROCESS_RESULT started =
        RunProcess({ElevationProgram, ProgramFolder() + "wardsvc", "-restart"}, wait);
    if (!started.Error) return static_cast<int>(started.Pid);
    char message[512];
    std::snprintf(message, sizeof message, "Errore in apertura processo %li %s",
                  static_cast<long>(started.Error), failureText ? failureText : "");
    std::fprintf(stderr, "Error: %s\n", message);
    DebugPrintf("\n%s", message);
    // Set last, because the printing calls above may change errno.
    errno = started.Error; // for the caller's own message
    return 0;
}

} // namespace

void SetElevationProgram(const std::string& program) {
    ElevationProgram = program;
}

int RestartAgent(const char* failureText) {
    return StartAgentRestart(failureText, false);
}

void RunProgram(const char* commandLine, bool wait) {
    if (!commandLine || !*commandLine) return;
    StartAgentRestart(commandLine, wait);
}

void StartProgram(const char* commandLine) {
    RunProgram(commandLine, false);
}
