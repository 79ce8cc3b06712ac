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

} // namespace

int AppendToFile(const std::string& path, const void* data, std::size_t size, unsigned mode,
                 const char* group) {
    bool created = false;
    int fd = OpenForAppend(path, created);
    if (fd < 0) return errno;
    int error = created ? SetAccess(fd, mode, group) : 0;
    if (!error && ::write(fd, data, size) < 0) error = errno;
    ::close(fd);
    return error;
}
