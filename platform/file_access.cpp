#include "platform/file_access.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int APPEND_FLAGS = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;

// Opens the file for appending, creating it when missing; created tells which happened.
int OpenForAppend(const std::string& path, bool& created) {
    created = false;
    int fd = ::open(path.c_str(), APPEND_FLAGS);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(path.c_str(), APPEND_FLAGS | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        created = true;
        return fd;
    }
    // Another writer created it in the meantime.
    return errno == EEXIST ? ::open(path.c_str(), APPEND_FLAGS) : -1;
}

int SetAccess(int fd, unsigned mode, const char* group) {
    if (::geteuid() == 0) RestrictToGroup(fd, group);
    return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

// Writes all or nothing: a short write is followed by one for the rest, which tells why it
// fell short when it fails too; then the file is cut back to its length before.
int WriteWhole(int fd, const void* data, std::size_t size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    const char* bytes = static_cast<const char*>(data);
    ssize_t n = ::write(fd, bytes, size);
    if (n >= 0 && static_cast<std::size_t>(n) < size) {
        ssize_t rest = ::write(fd, bytes + n, size - static_cast<std::size_t>(n));
        if (rest < 0 || static_cast<std::size_t>(rest) != size - static_cast<std::size_t>(n))
            n = -1;
        if (n < 0 && rest >= 0) errno = ENOSPC;
    }
    if (n >= 0) return 0;
    int error = errno;
    [[maybe_unused]] int cut = ::ftruncate(fd, st.st_size);
    return error;
}

} // namespace

int AppendToFile(const std::string& path, const void* data, std::size_t size, unsigned mode,
                 const char* group, long long* length) {
    bool created = false;
    int fd = OpenForAppend(path, created);
    if (fd < 0) return errno;
    int error = created ? SetAccess(fd, mode, group) : 0;
    if (!error) error = WriteWhole(fd, data, size);
    struct stat st {};
    if (!error && length) *length = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    ::close(fd);
    return error;
}

int ReadRegularFile(const std::string& path, std::string& data, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    int error = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (!error && static_cast<unsigned long long>(st.st_size) > limit) error = EFBIG;
    data.clear();
    char chunk[4096];
    while (!error) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        data.append(chunk, static_cast<std::size_t>(n));
        if (data.size() > limit) error = EFBIG; // it grew while being read
    }
    ::close(fd);
    return error;
}
