/*
 * Sets ownership first and mode second, so the group bits are granted only once the group really
 * owns the object. If the group is missing or chown fails, the mode falls back to 0600.
 */
#include "platform/object_access.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The owner (root when we run as root, else unchanged) and the group's id; false when the
// group does not exist.
bool SharedOwner(const char* name, uid_t& owner, gid_t& gid) {
    if (!name) return false;
    long hint = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    group entry{};
    group* found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles until it does.
    while (::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found) return false;
    // An owner of -1 tells chown to leave the owner unchanged.
    owner = ::geteuid() == 0 ? 0 : static_cast<uid_t>(-1);
    gid = found->gr_gid;
    return true;
}

} // namespace

int RestrictToGroup(int fd, const char* group) {
    uid_t owner = 0;
    gid_t gid = 0;
    bool shared = SharedOwner(group, owner, gid) && ::fchown(fd, owner, gid) == 0;
    return ::fchmod(fd, shared ? 0660 : 0600) == 0 ? 0 : errno;
}

int RestrictPathToGroup(const std::string& path, const char* group) {
    uid_t owner = 0;
    gid_t gid = 0;
    bool shared = SharedOwner(group, owner, gid) && ::chown(path.c_str(), owner, gid) == 0;
    return ::chmod(path.c_str(), shared ? 0660 : 0600) == 0 ? 0 : errno;
}

int CreateRestrictedFile(const std::string& path, const char* group) {
    // O_EXCL leaves an existing file untouched, mode included. A new one starts at 0600, so it is
    // not open to others before the group is set.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? 0 : errno;
    int error = RestrictToGroup(fd, group);
    ::close(fd);
    return error;
}
