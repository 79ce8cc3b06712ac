// A guard that lets one copy of a window program run per user session: an flock on a lock
// file in the user's runtime folder, held for the life of the object.
#pragma once

#include <memory>
#include <string>

// $XDG_RUNTIME_DIR (else /run/user/UID) + "/" + program + "-" + $XDG_SESSION_ID + suffix +
// ".lock". The runtime folder belongs to the user alone, so no other user can hold the lock.
std::string SessionLockPath(const std::string& program, const std::string& suffix);

class SingleInstance {
  public:
    // Takes the lock at path. Null when it cannot be taken: error is EWOULDBLOCK while another
    // process holds it, else the errno of the step that failed.
    static std::unique_ptr<SingleInstance> Acquire(const std::string& path, int& error);
    ~SingleInstance(); // releases the lock; the file stays for the next start
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

  private:
    explicit SingleInstance(int fd) : fd(fd) {}
    int fd;
};
