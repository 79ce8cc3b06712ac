/*
 * Builds the new file under a temporary name and renames it into place as the last step that can
 * fail. The first failure is kept in error, which skips the remaining steps but still lets the
 * descriptor be closed and the temporary file removed.
 */
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// "a.ini" gives ".", "/a.ini" gives "/" and "/etc/a.ini" gives "/etc".
std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

int WriteFileAtomically(const std::string& path, const std::string& contents, unsigned mode,
                        FILE_SYNC sync) {
    // The temporary file sits beside the target because rename cannot cross file systems.
    std::string pattern = path + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return errno;
    int error = WriteAllBytes(fd, contents.data(), contents.size());
    // mkstemp creates the file as 0600; fchmod sets the wanted mode regardless of the umask.
    if (!error && ::fchmod(fd, mode) != 0) error = errno;
    if (!error && sync == FILE_SYNC::Durable && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temp.data(), path.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temp.data());
        return error;
    }
    if (sync == FILE_SYNC::NoWait) return 0;
    // The new file is already in place, so a folder that cannot be opened does not make the call
    // fail.
    int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

int WriteAllBytes(int fd, const void* data, std::size_t size) {
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, next, size);
        if (n < 0) {
            // Nothing was written when the call was interrupted, so the same bytes are tried
            // again.
            if (errno == EINTR) continue;
            return errno;
        }
        next += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}
