// Who may touch the files and shared objects the agent creates: root and the kestrel group
// (the users who run the companion and the viewer), never the world.
#pragma once

#include <string>

inline constexpr const char* KESTREL_GROUP = "kestrel";

// Gives the open object to root (when we run as root) and group, mode 0660. Where the group
// does not exist, or cannot be given, the object becomes 0600 for its owner only. The mode is
// set after creation, so the umask does not matter. Returns 0 or the errno of fchmod.
int RestrictToGroup(int fd, const char* group = KESTREL_GROUP);
// The same for a path, for objects whose descriptor is not the file's own (a socket).
int RestrictPathToGroup(const std::string& path, const char* group = KESTREL_GROUP);

// Creates path as an empty file restricted by RestrictToGroup when it does not exist yet.
// Returns 0 (also when the file already existed) or an errno.
int CreateRestrictedFile(const std::string& path, const char* group = KESTREL_GROUP);
