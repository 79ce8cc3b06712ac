/*
 * Runs the simulator as a child and reaches it in three ways: its standard output for the line
 * path, a Unix socket for control lines and a log file for frames. Start stores the folder that
 * Control and Frames build their paths from, so it has to come first. A pid_ above zero means a
 * child is there to be ended and reaped.
 */
#include "tools/upssim/sim_process.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int REPLY_WAIT_MS = 10000;

// Reads up to the first newline, waiting at most REPLY_WAIT_MS for each piece.
std::string ReadLineFrom(int fd) {
    std::string line;
    char c;
    pollfd p{fd, POLLIN, 0};
    // A timeout, an error or end of file ends the loop, and what came so far is returned.
    while (poll(&p, 1, REPLY_WAIT_MS) > 0 && read(fd, &c, 1) == 1) {
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

} // namespace

bool SimProcess::Start(const std::string& program, const std::string& dir,
                       const std::vector<std::string>& devices,
                       const std::vector<std::string>& options) {
    Stop();
    dir_ = dir;
    std::vector<std::string> args = {program, "--dir", dir};
    args.insert(args.end(), options.begin(), options.end());
    for (const auto& d : devices) {
        args.push_back("--device");
        args.push_back(d);
    }
    std::vector<char*> argv;
    // The pointers lead into args, which must not change from here until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before the read, or a child that dies early would be
    // noticed by the timeout only, not by end of file.
    close(out[1]);
    if (spawned != 0)
        pid_ = -1;
    else
        slave_ = ReadLineFrom(out[0]);
    close(out[0]);
    if (pid_ > 0 && slave_.empty()) Stop();
    return pid_ > 0;
}

std::string SendControl(const std::string& dir, const std::string& line) {
    sockaddr_un address{};
    std::string path = dir + "/control";
    // An equal length is refused too, as strcpy needs one more byte for the null.
    if (path.size() >= sizeof address.sun_path) return "";
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::string reply;
    std::string text = line + "\n";
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()))
        reply = ReadLineFrom(fd);
    if (fd >= 0) close(fd);
    return reply;
}

std::string SimProcess::Control(const std::string& line) const {
    return SendControl(dir_, line);
}

std::vector<std::string> SimProcess::Frames() const {
    std::vector<std::string> lines;
    std::ifstream log(dir_ + "/frames.log");
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

void SimProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Reaps the child; without this a zombie would stay.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    slave_.clear();
}
