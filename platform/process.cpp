#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// A null-terminated array of the strings, which must outlive it.
std::vector<char*> CStrings(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

void WaitOrReap(PROCESS_RESULT& result, bool wait) {
    if (wait) {
        result.ExitStatus = WaitForExit(result.Pid);
    } else {
        std::thread([pid = result.Pid] { WaitForExit(pid); }).detach();
    }
}

[[noreturn]] void ChildFailed(int report) {
    int error = errno;
    ssize_t ignored = ::write(report, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

// Runs in the forked child: async-signal-safe calls only, everything prepared beforehand.
[[noreturn]] void StartChild(char* const* args, char* const* env, const PROCESS_USER& user,
                             bool changeUser, int report) {
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &standard, nullptr);
    ::setsid();
    if (changeUser && (::setgroups(user.Groups.size(), user.Groups.data()) != 0 ||
                       ::setgid(user.Gid) != 0 || ::setuid(user.Uid) != 0))
        ChildFailed(report);
    if (user.Home.empty() || ::chdir(user.Home.c_str()) != 0) {
        if (::chdir("/") != 0) ChildFailed(report);
    }
    ::execve(args[0], args, env);
    ChildFailed(report);
}

} // namespace

PROCESS_RESULT RunProcess(const std::vector<std::string>& argv, bool wait) {
    PROCESS_RESULT result;
    if (argv.empty() || argv[0].empty()) {
        result.Error = EINVAL;
        return result;
    }
    std::vector<char*> args = CStrings(argv);
    // The agent blocks its stop signals in every thread; a started program must not inherit
    // that, nor any handler.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // glibc's posix_spawnp reports a failed exec as its own result.
    result.Error = ::posix_spawnp(&result.Pid, args[0], nullptr, &attributes, args.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (result.Error) {
        result.Pid = 0;
        return result;
    }
    WaitOrReap(result, wait);
    return result;
}

bool FindProcessUser(uid_t uid, PROCESS_USER& user) {
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found) return false;
    user = {uid, found->pw_gid, {}, found->pw_name, found->pw_dir, found->pw_shell};
    // Asked again until the list fits: a list that grew between two calls must not leave
    // unfilled entries, which would read as group 0.
    int count = 32;
    for (;;) {
        int size = count;
        user.Groups.resize(static_cast<size_t>(size));
        if (::getgrouplist(found->pw_name, found->pw_gid, user.Groups.data(), &count) >= 0) break;
        if (count <= size) count = size * 2;
    }
    user.Groups.resize(static_cast<size_t>(count));
    return true;
}

PROCESS_RESULT RunProcessAsUser(const std::vector<std::string>& argv, const PROCESS_USER& user,
                                const std::vector<std::string>& environment, bool wait) {
    PROCESS_RESULT result;
    if (argv.empty() || argv[0].empty()) {
        result.Error = EINVAL;
        return result;
    }
    std::vector<char*> args = CStrings(argv);
    std::vector<char*> env = CStrings(environment);
    // A non-root caller can only start programs as itself.
    bool changeUser = ::geteuid() == 0 || ::geteuid() != user.Uid;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.Error = errno;
        return result;
    }
    pid_t pid = ::fork();
    if (pid == 0) StartChild(args.data(), env.data(), user, changeUser, report[1]);
    int forkError = errno;
    ::close(report[1]);
    int childError = 0;
    ssize_t got = 0;
    if (pid > 0) {
        // The report pipe closes at a successful exec, or brings the errno of the failure.
        while ((got = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
        }
    }
    ::close(report[0]);
    if (pid < 0 || got == sizeof childError) {
        if (pid > 0) WaitForExit(pid);
        result.Error = pid < 0 ? forkError : childError;
        return result;
    }
    result.Pid = pid;
    WaitOrReap(result, wait);
    return result;
}
