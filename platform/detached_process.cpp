/*
 * Collects the child's session, signal and stream settings first and then starts it with a single
 * posix_spawn call. The posix_spawn functions return their error number instead of setting errno,
 * so it is passed on as it is.
 */
#include "platform/detached_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>

extern char** environ;

namespace {

// Holds the spawn settings and releases them on every path.
struct SpawnSettings {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSettings() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    int Prepare() {
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        // The flags make the two signal sets below count; without them posix_spawn ignores both.
        // Default handling is requested for all signals because ignored ones would stay ignored in
        // the new program.
        int error = posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        if (!error) error = posix_spawnattr_setsigmask(&attributes, &none);
        if (!error) error = posix_spawnattr_setsigdefault(&attributes, &all);
        // The child gets /dev/null for reading as 0 and for writing as 1 and 2.
        for (int fd = 0; fd <= 2 && !error; ++fd)
            error = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                                     fd == 0 ? O_RDONLY : O_WRONLY, 0);
        return error;
    }
};

} // namespace

int StartDetachedProcess(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return EINVAL;
    std::vector<char*> args;
    // The pointers borrow the strings in argv, which outlive the call; posix_spawn needs the
    // closing null pointer.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    SpawnSettings settings;
    int error = settings.Prepare();
    pid_t pid = 0;
    if (!error)
        error = posix_spawn(&pid, args[0], &settings.actions, &settings.attributes, args.data(),
                            environ);
    return error;
}
