// Test rig: a helper program (a rig's Python script) for the life of the object, with its
// input on a pipe that the destructor closes (the rigs end when their input closes), its
// output on a pipe the rig reads, and its errors appended to a file.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

class RigProcess {
  public:
    RigProcess(std::vector<std::string> argv, const std::string& errorFile) {
        int in[2], out[2];
        if (::pipe(in) != 0) return;
        if (::pipe(out) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        std::vector<char*> pointers;
        for (std::string& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        output = out[0];
    }
    // A helper that does not end within five seconds of its input closing is killed.
    ~RigProcess() {
        if (output >= 0) ::close(output);
        if (input >= 0) ::close(input);
        if (pid <= 0) return;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    RigProcess(const RigProcess&) = delete;
    RigProcess& operator=(const RigProcess&) = delete;

    // The next line of its output without the line end; false when none came within waitMs.
    bool ReadLine(std::string& line, int waitMs) {
        line.clear();
        pollfd entry{output, POLLIN, 0};
        char c;
        while (output >= 0 && ::poll(&entry, 1, waitMs) > 0 && ::read(output, &c, 1) == 1) {
            if (c == '\n') return true;
            line += c;
        }
        return false;
    }

  private:
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};
