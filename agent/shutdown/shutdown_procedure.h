// The agent's one way of ending a power event: it records the shutdown, orders the UPS units
// concerned to switch off after their delays, runs the user shutdown file, then asks logind
// for the system shutdown of [System] ShutdownType, or hibernates ([System] HibernateSupport)
// and starts afresh after the resume.
#pragma once

#include "common/config/ini_structure.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

// Results of ShutdownProcedure.
enum SHUTDOWN_RESULT : int {
    SHUTDOWN_GOING_DOWN = 0, // the system was asked to go down, or is going down already
    SHUTDOWN_REFUSED = 1,    // refused in a console debug run or failed: the countdown was
                             // cancelled; or another run of the procedure is under way
    SHUTDOWN_RESUMED = 2,    // the computer hibernated and resumed: monitoring goes on
};

// The procedure's pauses; tests shorten them.
struct SHUTDOWN_WAITS {
    std::chrono::milliseconds Step{500};     // after each UPS-off, around the user file
    std::chrono::milliseconds Settle{2000};  // between the UPS-off step and the system request
    std::chrono::milliseconds Request{1000}; // after the system request
    // The user shutdown file's time limit when no UPS-off was sent.
    std::chrono::milliseconds UserFileLimit{120000};
};
extern SHUTDOWN_WAITS ShutdownWaits;

// Gives the control cycle its countdown and shutdown procedure.
void ConnectShutdownToCycle();

// Runs the procedure: mode SHUTDOWN_MARKED_UPS (0, also for any unknown mode),
// SHUTDOWN_LOCAL_UPS (1) or SHUTDOWN_GROUP_UPS (2) picks the UPS units to switch off.
int ShutdownProcedure(int mode);

// How the user shutdown file ended.
enum class USER_FILE_RUN {
    Missing, // nothing there: skipped
    Refused, // not a regular file of root's that nobody else may write
    Failed,  // could not be started
    Ran,     // ran to its end
    TimedOut // still running at the time limit; the shutdown goes on without it
};
// Runs the file at path directly (an argv of its path alone, no shell) as the agent's own
// user, once, and waits for its end up to limit.
USER_FILE_RUN RunUserShutFile(const std::string& path, std::chrono::milliseconds limit);

// The first configured device on the serial line; -1 when there is none.
int FirstSerialDevice();
// Switches the first serial UPS off, without restart, after its own UPSShutdownDelay plus
// extraDelay seconds (a companion's request, a system shutdown that the agent did not start).
void SwitchLocalUpsOff(WORD extraDelay);

// True from the system request until a resume: the system is going down at the agent's asking.
bool SystemShutdownUnderWay();

// Logind's resume signal (PrepareForSleep false) ends the procedure's wait after hibernating.
void NotifyResume();
// Test-only: the system did not go down after all.
void ForgetSystemShutdownForTest();

// true: the procedure's waits (the user file, the resume) end now and later, since the agent
// stops; false lets them wait again.
void EndShutdownWaits(bool end);
