#include "platform/pid_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Open-file-description locks on single bytes: byte 0 claims the file, byte 1 says the pid in
// it is ours. A reader only tests for the lock and never takes one, so a stop or start request
// polling the file cannot make a starting service's claim fail; and a holder that has not
// written its pid yet is not taken for the pid the file still holds from an earlier run.
constexpr off_t CLAIM_BYTE = 0;
constexpr off_t PID_BYTE = 1;

flock ByteLock(short type, off_t byte) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return lock;
}

// 0, or the errno; another holder's lock is EWOULDBLOCK.
int LockByte(int fd, off_t byte) {
    flock lock = ByteLock(F_WRLCK, byte);
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    return (errno == EACCES || errno == EAGAIN) ? EWOULDBLOCK : errno;
}

} // namespace

PidFile::PidFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    if ((error_ = LockByte(fd_, CLAIM_BYTE)) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    char text[24];
    int length = std::snprintf(text, sizeof(text), "%d\n", static_cast<int>(::getpid()));
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, text, static_cast<size_t>(length), 0) != length)
        error_ = errno;
    else
        error_ = LockByte(fd_, PID_BYTE);
}

PidFile::~PidFile() {
    if (fd_ >= 0) ::close(fd_);
}

int LockedPid(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    int pid = 0;
    flock lock = ByteLock(F_WRLCK, PID_BYTE);
    if (::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) {
        char text[24] = {};
        if (::pread(fd, text, sizeof(text) - 1, 0) > 0) pid = std::atoi(text);
    }
    ::close(fd);
    return pid > 0 ? pid : 0;
}

int SignalProcess(int pid, int signal) {
    return ::kill(pid, signal) == 0 ? 0 : errno;
}
