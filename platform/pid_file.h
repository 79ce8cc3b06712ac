// The running service's pid file. The service holds a lock on it for as long as it runs, so
// that a stop request finds the process, and a file left by a crashed run is never taken for a
// live process.
#pragma once

#include <string>

class PidFile {
  public:
    // Creates (or reuses) the file, locks it and writes our pid into it.
    explicit PidFile(const std::string& path);
    ~PidFile(); // releases the lock; the file stays and reads as "nobody" from then on
    PidFile(const PidFile&) = delete;
    PidFile& operator=(const PidFile&) = delete;
    // 0 when the file is ours, else the errno of the step that failed (EWOULDBLOCK: another
    // live process holds it).
    int Error() const { return error_; }

  private:
    int fd_ = -1;
    int error_ = 0;
};

// The pid of the live process that holds the pid file at path, or 0 when none does.
int LockedPid(const std::string& path);
// Sends a signal to a process: 0, or the errno.
int SignalProcess(int pid, int signal);
