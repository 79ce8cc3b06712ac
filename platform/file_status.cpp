/*
 * Takes a single lstat snapshot of a path, so kind, owner and mode describe the same object at one
 * moment.
 */
#include "platform/file_status.h"

#include <cerrno>
#include <sys/stat.h>

int LinkStatus(const std::string& path, FILE_STATUS& status) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    status.Regular = S_ISREG(st.st_mode);
    status.SymbolicLink = S_ISLNK(st.st_mode);
    status.Owner = st.st_uid;
    status.Mode = st.st_mode & 07777;
    return 0;
}
