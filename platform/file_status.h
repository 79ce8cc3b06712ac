// What the file system says of a path itself (a symbolic link is not followed): its kind, its
// owner and its permission bits, so that the agent can judge a file before it runs it.
#pragma once

#include <string>
#include <sys/types.h>

struct FILE_STATUS {
    bool Regular = false;
    bool SymbolicLink = false;
    uid_t Owner = 0;
    unsigned Mode = 0; // the permission bits (07777)
};

// 0 and the status, or the errno (ENOENT when nothing is there).
int LinkStatus(const std::string& path, FILE_STATUS& status);
