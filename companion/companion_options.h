// The companion's command line: positional words, each compared whole and case-sensitively.
#pragma once

#include <string>
#include <vector>

struct COMPANION_OPTIONS {
    bool StartedByAgent = false;    // "-nt" first; only then do the later words count
    bool LaunchAsShellUser = false; // "-s" second
    bool DebugConsole = false;      // "-debug" third: trace output on, Close item armed
    bool DebugToFile = false;       // set with DebugConsole
};

// args: the arguments after the program name.
COMPANION_OPTIONS CompanionOptions(const std::vector<std::string>& args);
