// The built agent as its own process for the benchmarks: a temporary data folder holding the
// sample configuration, its own instance, runtime folder and no system bus (so it can never
// power the machine off), and the simulated line it polls. Also the process figures the
// benchmarks print.
#pragma once

#include "bench/process_usage.h"
#include "common/block/shared_memory.h"
#include "tools/upssim/line_config.h"
#include "tools/upssim/sim_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs the simulator and the agent as child processes on a throwaway folder, and reads the agent's
// results back through its event log and its shared memory block. The calls have an order: the
// constructor lays out the folders and copies the .ini files, SimulateLine and Set rewrite
// kestrel.ini, Start spawns the agent and waits for its block, and only then does Dev have records
// to give. The folder's random name also makes the instance name, which keeps sandboxes apart. The
// destructor takes everything down in reverse.
extern char** environ;

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Tests before it looks at the clock, so a condition that already holds succeeds even with a limit
// of 0. A test that blocks can carry the wait past the limit.
inline bool Until(const std::function<bool()>& test, std::chrono::seconds limit = 30s) {
    auto end = Clock::now() + limit;
    while (!test()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class AgentSandbox {
  public:
    AgentSandbox() {
        // mkdtemp writes the chosen name over the X's in place, so it needs a modifiable string.
        // When it fails, root stays empty, which SimulateLine and the destructor check.
        std::string pattern = (fs::temp_directory_path() / "kestrel-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        root = pattern;
        fs::create_directories(Data());
        fs::create_directories(root / "run");
        fs::create_directories(root / "sim");
        for (const auto& entry :
             fs::directory_iterator(fs::path(KESTREL_SOURCE_DIR) / "data/config"))
            if (entry.path().extension() == ".ini")
                fs::copy_file(entry.path(), Data() / entry.path().filename());
    }
    AgentSandbox(const AgentSandbox&) = delete;
    AgentSandbox& operator=(const AgentSandbox&) = delete;
    ~AgentSandbox() {
        block.reset();
        // With no child pid is -1, and kill(-1) would signal every process this user may signal.
        // Waiting for the exit means the agent no longer writes when its folder is removed.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        sim.Stop();
        std::error_code ec;
        // The error code overloads keep a file that is already gone from throwing out of the
        // destructor.
        fs::remove(fs::path("/dev/shm") / ("Warden - UPS Monitor-" + Instance()), ec);
        if (!root.empty()) fs::remove_all(root, ec);
    }

    fs::path Data() const { return root / "Kestrel"; }
    fs::path Runtime() const { return root / "run"; }
    std::string Instance() const { return "bench-" + root.filename().string(); }
    std::string EventLog() const { return ReadFile(Data() / "event.log"); }

    // Starts the simulator with the devices and puts them into the configuration in place of
    // the sample's one device.
    bool SimulateLine(const std::vector<LINE_DEVICE>& devices) {
        std::vector<std::string> options;
        for (const LINE_DEVICE& d : devices) options.push_back(d.Sim);
        if (root.empty() || !sim.Start(UPSSIM_PROGRAM, (root / "sim").string(), options))
            return false;
        // The new sections need the simulator's SlavePath, so the file is edited after the
        // simulator has started.
        std::string text = ReadFile(Data() / "kestrel.ini");
        if (!ReplaceSampleDevice(text, DeviceSections(devices, sim.SlavePath()))) return false;
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before Start can be called.
        std::ofstream(Data() / "kestrel.ini", std::ios::binary) << text;
        return true;
    }
    // Sets "Section/Key" in kestrel.ini; false when it is not there.
    bool Set(const std::string& sectionKey, const std::string& value) {
        std::string text = ReadFile(Data() / "kestrel.ini");
        if (!SetIniKey(text, sectionKey, value)) return false;
        std::ofstream(Data() / "kestrel.ini", std::ios::binary) << text;
        return true;
    }

    // Starts wardsvc and opens its block; false when either fails.
    bool Start() {
        const std::vector<std::string> own = {
            "ALLUSERSPROFILE=" + root.string(), "KESTREL_INSTANCE=" + Instance(),
            "KESTREL_RUNTIME_DIR=" + Runtime().string(),
            "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (root / "no-bus").string()};
        std::vector<std::string> env = own;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            // The name keeps its "=": an inherited "KESTREL=1" gives "KESTREL=", which no own
            // entry starts with, so it is passed on; a bare "KESTREL" would match
            // "KESTREL_INSTANCE=" and be dropped. An entry without "=" gives an empty name,
            // matches, and is left out.
            std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const std::string& o : own) replaced = replaced || o.rfind(name, 0) == 0;
            if (!replaced) env.push_back(entry);
        }
        std::vector<char*> envp;
        // These pointers go into the strings of env, so env must not change until the spawn is
        // done.
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = WARDSVC_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (root / "agent.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Comes after the open of descriptor 1, so that errors land in agent.log too and share its
        // file offset.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            // A failed spawn leaves pid unspecified; -1 keeps the destructor from signalling it.
            pid = -1;
            return false;
        }
        ::setenv("KESTREL_INSTANCE", Instance().c_str(), 1);
        return Until([&] {
            // The agent needs time to create its block, so the opening is tried again every 2 ms;
            // a failed object is dropped so that the next try starts afresh.
            if (!block) block = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
            if (!block->IsOk()) block.reset();
            return block != nullptr;
        });
    }
    // Needs a Start that returned true: block is null before that.
    const SM_DEV& Dev(int i) const { return *block->GetDevice(i); }

    SimProcess sim;
    pid_t pid = -1;

  private:
    fs::path root;
    std::unique_ptr<TSharedMemory> block;
};

} // namespace bench
