/*
 * Guards a program against a second copy by means of an flock on a file. The object that Acquire
 * returns owns the open descriptor, and the lock lasts until the destructor closes it, or until
 * the process ends.
 */
#include "platform/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

// With XDG_RUNTIME_DIR unset, user id 1000, session 3, program "app" and suffix "-x" this gives
// /run/user/1000/app-3-x.lock.
std::string SessionLockPath(const std::string& program, const std::string& suffix) {
    std::string folder = Env("XDG_RUNTIME_DIR");
    if (folder.empty()) folder = "/run/user/" + std::to_string(::getuid());
    return folder + "/" + program + "-" + Env("XDG_SESSION_ID") + suffix + ".lock";
}

std::unique_ptr<SingleInstance> SingleInstance::Acquire(const std::string& path, int& error) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // LOCK_NB makes the attempt fail at once instead of waiting for the holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may change errno.
        error = errno;
        ::close(fd);
        return nullptr;
    }
    error = 0;
    return std::unique_ptr<SingleInstance>(new SingleInstance(fd));
}

SingleInstance::~SingleInstance() {
    ::close(fd);
}
