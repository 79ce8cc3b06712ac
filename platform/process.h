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

// Who a program runs as when the agent starts it for a user session.
struct PROCESS_USER {
    uid_t Uid = 0;
    gid_t Gid = 0;             // primary group
    std::vector<gid_t> Groups; // supplementary groups, the primary one among them
    std::string Name;
    std::string Home;
    std::string Shell;
};

// The account of uid from the user database with its group list; false when it has none.
bool FindProcessUser(uid_t uid, PROCESS_USER& user);

// Starts argv[0] (a full path, not looked up in PATH) as that user, with exactly the given
// environment ("NAME=value" entries), in the user's home folder, in a session of its own, with
// no signal blocked. Waits or reaps as RunProcess does. Changing to another user needs root.
PROCESS_RESULT RunProcessAsUser(const std::vector<std::string>& argv, const PROCESS_USER& user,
                                const std::vector<std::string>& environment, bool wait);
