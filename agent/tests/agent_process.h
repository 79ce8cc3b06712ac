// Runs wardsvc as a real process for the tests: its own data folder (a copy of the sample
// configuration), instance name, runtime folder and install root, all in a temporary folder.
#pragma once

#include "common/block/shared_memory.h"
#include "platform/pid_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace agent_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// As frames.log writes a frame: its bytes in hexadecimal.
inline std::string Hex(std::string_view bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, text.empty() ? "%02X" : " %02X", byte);
        text += hex;
    }
    return text;
}

// Polls until the condition holds or the limit passes; returns the condition's last value.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::seconds limit = 30s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct AgentProcess {
    pid_t pid = 0;
    int status = -1; // exit code once ended; 128 + signal when killed

    // The exit code, waiting at most the limit (-1 when still running).
    int Wait(std::chrono::seconds limit = 60s) {
        WaitUntil(
            [&] {
                int raw = 0;
                if (::waitpid(pid, &raw, WNOHANG) != pid) return false;
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return true;
            },
            limit);
        return status;
    }
};

class AgentSandbox {
  public:
    AgentSandbox() {
        static int counter = 0;
        std::string id = std::to_string(::getpid()) + "-" + std::to_string(++counter);
        root = fs::temp_directory_path() / ("kestrel-agent-" + id);
        instance = "test-" + id;
        // Left by a killed process that had our pid before: no live one can share it.
        RemoveFiles();
        fs::create_directories(DataFolder());
        fs::create_directories(RuntimeFolder());
        for (const auto& entry :
             fs::directory_iterator(fs::path(KESTREL_SOURCE_DIR) / "data/config"))
            if (entry.path().extension() == ".ini")
                fs::copy_file(entry.path(), DataFolder() / entry.path().filename());
        KeepOffRealPorts();
        env = {{"ALLUSERSPROFILE", root.string()},
               {"KESTREL_INSTANCE", instance},
               {"KESTREL_RUNTIME_DIR", RuntimeFolder().string()},
               {"KESTREL_INSTALL_ROOT", (root / "install").string()},
               // No system bus: whatever a test makes the agent do, it never powers the
               // machine off. Tests with a mock logind put its bus here.
               {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (root / "no-system-bus").string()}};
    }
    ~AgentSandbox() {
        // Only a child of ours that still runs (waitpid answers 0) is ended here.
        for (pid_t child : children)
            if (::waitpid(child, nullptr, WNOHANG) == 0) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        // A service run started through -start is no child of ours but holds our pid file.
        if (int agent = LockedPid((RuntimeFolder() / "wardsvc.pid").string())) {
            ::kill(agent, SIGKILL);
            WaitUntil([&] { return LockedPid((RuntimeFolder() / "wardsvc.pid").string()) == 0; });
        }
        RemoveFiles();
    }
    AgentSandbox(const AgentSandbox&) = delete;
    AgentSandbox& operator=(const AgentSandbox&) = delete;

    fs::path DataFolder() const { return root / "Kestrel"; }
    fs::path RuntimeFolder() const { return root / "run"; }
    fs::path InstallRoot() const { return root / "install"; }
    // Standard output and error of the process started last.
    fs::path Output() const {
        return root / ("output-" + std::to_string(children.size()) + ".txt");
    }
    static std::string Program() { return std::string(KESTREL_BINARY_DIR) + "/agent/wardsvc"; }

    // Starts wardsvc (or a copy of it) with the arguments; standard output and error go to a
    // file of its own.
    AgentProcess Start(const std::vector<std::string>& args,
                       const std::string& program = Program()) {
        fs::path output = root / ("output-" + std::to_string(children.size() + 1) + ".txt");
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> environment = Environment();
        std::vector<char*> argp, envp;
        for (auto& a : argv) argp.push_back(a.data());
        for (auto& e : environment) envp.push_back(e.data());
        argp.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        AgentProcess process;
        EXPECT_EQ(posix_spawn(&process.pid, argp[0], &actions, nullptr, argp.data(), envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        children.push_back(process.pid);
        return process;
    }
    // Runs wardsvc to its end and returns its exit code.
    int Run(const std::vector<std::string>& args, const std::string& program = Program()) {
        AgentProcess process = Start(args, program);
        return process.Wait();
    }
    std::map<std::string, std::string> env;
    fs::path root;
    std::string instance;

  private:
    void RemoveFiles() const {
        std::error_code ec;
        fs::remove(fs::path("/dev/shm") / ("Warden - UPS Monitor-" + instance), ec);
        fs::remove_all(root, ec);
    }
    // The sample's device hangs on "COM1", a real serial port of the machine: the sandbox's
    // copy names a line that does not exist instead (tests that poll a device put upssim's
    // line there).
    void KeepOffRealPorts() const {
        fs::path ini = DataFolder() / "kestrel.ini";
        std::string text = ReadFile(ini);
        const std::string port = "\nPort=\"COM1\"";
        size_t at = text.find(port);
        ASSERT_NE(at, std::string::npos) << "the sample's device port has changed";
        text.replace(at, port.size(), "\nPort=\"" + (root / "no-such-line").string() + "\"");
        std::ofstream(ini, std::ios::binary) << text;
        ASSERT_EQ(text.find("\"COM"), std::string::npos) << "another sample port names a COM port";
    }
    std::vector<std::string> Environment() const {
        std::vector<std::string> result;
        // A service manager's variables of the test's own environment never reach the agent.
        static const char* const kDropped[] = {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID",
                                               "KESTREL_SYSTEMCTL"};
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            if (env.count(name) || std::count(std::begin(kDropped), std::end(kDropped), name))
                continue;
            result.push_back(entry);
        }
        for (const auto& [name, value] : env) result.push_back(name + "=" + value);
        return result;
    }
    std::vector<pid_t> children;
};

// One sandbox for the whole test program with its environment set in this process, for
// programs run in-process that read their folders once (the window programs).
inline AgentSandbox& ProcessSandbox() {
    static std::unique_ptr<AgentSandbox> sandbox = [] {
        auto made = std::make_unique<AgentSandbox>();
        for (const auto& [name, value] : made->env) ::setenv(name.c_str(), value.c_str(), 1);
        return made;
    }();
    return *sandbox;
}

// The ini files of a folder, by file name.
using IniFileSet = std::map<std::string, std::string>;
inline IniFileSet ReadIniFiles(const fs::path& folder) {
    IniFileSet files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".ini")
            files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
}

// A test of the agent as a process: its sandbox, with the test's own view of the agent's block
// once it is there.
struct AgentBlockTest : ::testing::Test {
    AgentSandbox box;
    std::unique_ptr<TSharedMemory> block;

    void SetUp() override { ::setenv("KESTREL_INSTANCE", box.instance.c_str(), 1); }
    void TearDown() override {
        block.reset();
        ::unsetenv("KESTREL_INSTANCE");
    }
    bool OpenBlock() {
        block = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
        if (!block->IsOk()) block.reset();
        return block != nullptr;
    }
};

} // namespace agent_test
