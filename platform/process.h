// Starting programs from an argument vector, never through a shell.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct PROCESS_RESULT {
    int Error = 0;       // 0, or the errno that kept the program from starting
    pid_t Pid = 0;       // the started process
    int ExitStatus = -1; // after a wait: its exit code, or 128 + the signal that ended it
};

// Starts argv[0] (looked up in PATH when it holds no '/') with argv as its arguments and this
// process's environment. With wait the call returns when the program has ended; without it
// the program is reaped in the background, so it never lingers as a zombie.
PROCESS_RESULT RunProcess(const std::vector<std::string>& argv, bool wait);
