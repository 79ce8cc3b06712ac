// Test rig: the aiosmtpd server of smtp_server.py (beside this file), for the life of the
// object. It writes what it received under the record folder and its own log to
// record/server.log; its listening port comes first on its output.
#pragma once

#include "common/ini_structure.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

class SmtpServer {
  public:
    // args: MODE [CERT KEY] [USER PASSWORD], as smtp_server.py takes them.
    SmtpServer(const std::filesystem::path& record, const std::vector<std::string>& args) {
        std::filesystem::create_directories(record);
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, (record / "server.log").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        std::vector<std::string> argv = {
            "/usr/bin/python3", KESTREL_SOURCE_DIR "/tests/rig/smtp_server.py", record.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        ReadPort(out[0]);
        ::close(out[0]);
    }
    // The server ends when its input closes; one that does not within five seconds is killed.
    ~SmtpServer() {
        ::close(input);
        if (pid <= 0) return;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    // 0 when the server did not come up.
    WORD Port() const { return port; }

  private:
    void ReadPort(int fd) {
        std::string line;
        pollfd entry{fd, POLLIN, 0};
        char c;
        while (line.find('\n') == std::string::npos && ::poll(&entry, 1, 20000) > 0 &&
               ::read(fd, &c, 1) == 1)
            line += c;
        port = static_cast<WORD>(std::atoi(line.c_str()));
    }
    pid_t pid = -1;
    int input = -1;
    WORD port = 0;
};
