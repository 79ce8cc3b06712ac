// The agent program's entry: its options, the usage text, and the choice between a one-shot
// administrative action and a run of the agent.
#pragma once

#include "common/debug_print.h"

#include <atomic>
#include <string>
#include <vector>

// What the command line asks for: an action that ends the program at once, or a run.
enum class AGENT_ACTION {
    Run,
    Install,  // -install [group]; the group has no counterpart under systemd
    Install1, // -install1 [group]: demand start, no companion autostart
    Remove,
    Quit,
    Stop,
    Start,
    Restart,
    Help,
    ShutdownBadFormat, // -shutdown without a number after it
    ShutdownZero,      // -shutdown 0
};

struct AGENT_OPTIONS {
    AGENT_ACTION Action = AGENT_ACTION::Run;
    bool NoComm = false;
    bool NoThreadTest = false;
    unsigned ShutdownMinutes = 0; // -shutdown m; 0 when not given
};

// Walks the arguments after the program name: each is compared exactly with the options, in
// order; unknown ones are ignored, and the first action that ends the program ends the walk.
// The debug options change debug as they are met.
AGENT_OPTIONS ParseAgentOptions(const std::vector<std::string>& args, DEBUG_STATE& debug);

// The usage text on standard output.
void PrintUsage(const char* program);

// Minutes of a -shutdown option still to be carried out at the first communication tick (9999
// standing for 0); 0 when none is pending.
extern std::atomic<unsigned> PendingShutdownMinutes;
// The -shutdown value that stands for 0 minutes.
constexpr unsigned SHUTDOWN_MINUTES_NONE = 9999;

// The process entry: carries out the command line and returns the exit code.
int WardsvcMain(int argc, char** argv);
