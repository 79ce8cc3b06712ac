#include "platform/pid_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

PidFile::PidFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        error_ = errno;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    char text[24];
    int length = std::snprintf(text, sizeof(text), "%d\n", static_cast<int>(::getpid()));
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, text, static_cast<size_t>(length), 0) != length)
        error_ = errno;
}

PidFile::~PidFile() {
    if (fd_ >= 0) ::close(fd_);
}

int LockedPid(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    int pid = 0;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        char text[24] = {};
        if (::pread(fd, text, sizeof(text) - 1, 0) > 0) pid = std::atoi(text);
    }
    ::close(fd);
    return pid > 0 ? pid : 0;
}

int SignalProcess(int pid, int signal) {
    return ::kill(pid, signal) == 0 ? 0 : errno;
}
