// Test rig: the WS-Management hosts of wsman_fixture.py (beside this file) on 127.0.0.2 and
// 127.0.0.3, for the life of the object. The configuration is the script's JSON; Hosts()
// names each host as "address:port" in its order; requests.log in the folder logs each call.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

class WsmanFixture {
  public:
    WsmanFixture(const std::filesystem::path& folder, const std::string& configJson)
        : folder(folder) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "config.json") << configJson;
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, (folder / "fixture.err").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         KESTREL_SOURCE_DIR "/tests/rig/wsman_fixture.py",
                                         folder.string(), (folder / "config.json").string()};
        std::vector<char*> pointers;
        for (std::string& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        ReadHosts(out[0]);
        ::close(out[0]);
    }
    // The fixture ends when its input closes; one that does not within five seconds is killed.
    ~WsmanFixture() {
        ::close(input);
        if (pid <= 0) return;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    WsmanFixture(const WsmanFixture&) = delete;
    WsmanFixture& operator=(const WsmanFixture&) = delete;

    bool Ready() const { return ready; }
    const std::vector<std::string>& Hosts() const { return hosts; }
    std::string TrustedCertificate() const { return (folder / "trusted.pem").string(); }
    std::string Log() const {
        std::ifstream file(folder / "requests.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

  private:
    void ReadHosts(int fd) {
        std::string line;
        pollfd entry{fd, POLLIN, 0};
        char c;
        // Making the certificates takes a moment on a loaded machine.
        while (::poll(&entry, 1, 60000) > 0 && ::read(fd, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line == "READY") {
                ready = true;
                return;
            }
            hosts.push_back(line);
            line.clear();
        }
    }
    std::filesystem::path folder;
    pid_t pid = -1;
    int input = -1;
    bool ready = false;
    std::vector<std::string> hosts;
};
