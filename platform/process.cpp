#include "platform/process.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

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

} // namespace

PROCESS_RESULT RunProcess(const std::vector<std::string>& argv, bool wait) {
    PROCESS_RESULT result;
    if (argv.empty() || argv[0].empty()) {
        result.Error = EINVAL;
        return result;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // glibc's posix_spawnp reports a failed exec as its own result.
    result.Error = ::posix_spawnp(&result.Pid, args[0], nullptr, nullptr, args.data(), environ);
    if (result.Error) {
        result.Pid = 0;
        return result;
    }
    if (wait) {
        result.ExitStatus = WaitForExit(result.Pid);
    } else {
        std::thread([pid = result.Pid] { WaitForExit(pid); }).detach();
    }
    return result;
}
