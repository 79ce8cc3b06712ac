// Runs upssim as a child process, for tests that need devices on a line: the line's path,
// control lines and the log of received frames.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Sends one control line to the simulator whose folder is dir; returns the reply without its
// newline ("" when none came).
std::string SendControl(const std::string& dir, const std::string& line);

class SimProcess {
  public:
    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() { Stop(); }

    // Starts program with its control socket and frame log in dir (which must exist), the
    // given device descriptions ("21:1:crc", ...) and any further options. False when it
    // does not come up.
    bool Start(const std::string& program, const std::string& dir,
               const std::vector<std::string>& devices,
               const std::vector<std::string>& options = {});
    const std::string& SlavePath() const { return slave_; }
    // Sends one control line; returns the reply without its newline ("" when none came).
    std::string Control(const std::string& line) const;
    // The received frames as the log holds them, one hex line each.
    std::vector<std::string> Frames() const;
    // Ends the simulator (SIGTERM) and waits for it.
    void Stop();

  private:
    pid_t pid_ = -1;
    std::string dir_;
    std::string slave_;
};
