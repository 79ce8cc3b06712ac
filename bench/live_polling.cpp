// The agent polling simulated devices on one line, as a service run (no console trace) on
// the sample configuration: its CPU time and peak resident memory while it polls 1 and then
// 32 binary-protocol UPS units for a while, and, with 1 device, the time from the simulator
// switching to battery until the block shows ST_ON_BATTERY ([Serial] CheckRate 1, [System]
// DelayOfAlarm 0). One line per figure.
//
//     live_polling [--seconds N] [--switches N]     (defaults 60 and 20)
#include "bench/process_usage.h"
#include "common/shared_memory.h"
#include "tools/upssim/line_config.h"
#include "tools/upssim/sim_process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct OPTIONS {
    int Seconds = 60;
    int Switches = 20;
};

bool ParseOptions(int argc, char** argv, OPTIONS& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        int value = std::atoi(argv[i + 1]);
        if (value < 1) return false;
        if (arg == "--seconds")
            options.Seconds = value;
        else if (arg == "--switches")
            options.Switches = value;
        else
            return false;
    }
    return argc % 2 == 1;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

template <typename Condition> bool WaitUntil(Condition condition, std::chrono::seconds limit) {
    auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// One agent with its own data folder, instance and runtime folder, polling a simulated line.
class AgentRun {
  public:
    explicit AgentRun(int devices) : count(devices) {
        root = fs::temp_directory_path() /
               ("kestrel-bench-" + std::to_string(getpid()) + "-" + std::to_string(devices));
        instance = "bench-" + std::to_string(getpid()) + "-" + std::to_string(devices);
        fs::create_directories(root / "Kestrel");
        fs::create_directories(root / "run");
        fs::create_directories(root / "sim");
    }
    ~AgentRun() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        block.reset();
        sim.Stop();
        std::error_code ec;
        fs::remove(fs::path("/dev/shm") / ("Warden - UPS Monitor-" + instance), ec);
        fs::remove_all(root, ec);
    }

    // "" when the agent polls every device of the line, else why not.
    std::string Start() {
        std::vector<LINE_DEVICE> devices;
        std::vector<std::string> deviceOptions;
        for (int i = 0; i < count; ++i) {
            devices.push_back(
                {"14:" + std::to_string(i), "UPS " + std::to_string(i + 1), "MORVA1000000", i});
            deviceOptions.push_back(devices.back().Sim);
        }
        if (!sim.Start(UPSSIM_PROGRAM, (root / "sim").string(), deviceOptions)) return "upssim";
        for (const auto& entry :
             fs::directory_iterator(fs::path(KESTREL_SOURCE_DIR) / "data/config"))
            fs::copy_file(entry.path(), root / "Kestrel" / entry.path().filename());
        std::string text = ReadFile(root / "Kestrel/kestrel.ini");
        if (!ReplaceSampleDevice(text, DeviceSections(devices, sim.SlavePath())) ||
            !SetIniKey(text, "Serial/CheckRate", "1") ||
            !SetIniKey(text, "System/DelayOfAlarm", "0"))
            return "the sample configuration lacks a key";
        std::ofstream(root / "Kestrel/kestrel.ini", std::ios::binary) << text;
        if (!Spawn()) return "wardsvc did not start";
        setenv("KESTREL_INSTANCE", instance.c_str(), 1);
        bool polled = WaitUntil(
            [&] {
                if (!block) block = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
                if (!block->IsOk()) block.reset();
                return block && block->GetDevice(count - 1)->DataValid == 1;
            },
            120s);
        return polled ? "" : "the agent did not reach every device";
    }
    const SM_DEV& Dev(int i) const { return *block->GetDevice(i); }

    SimProcess sim;
    pid_t pid = -1;

  private:
    bool Spawn() {
        std::string program = std::string(KESTREL_BINARY_DIR) + "/agent/wardsvc";
        const std::vector<std::string> own = {
            "ALLUSERSPROFILE=" + root.string(), "KESTREL_INSTANCE=" + instance,
            "KESTREL_RUNTIME_DIR=" + (root / "run").string(),
            // No system bus: the agent can never power the machine off.
            "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (root / "no-bus").string()};
        std::vector<std::string> env = own;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(own.begin(), own.end(),
                             [&](const std::string& o) { return o.rfind(name, 0) == 0; }))
                env.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (root / "agent.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (result != 0) pid = -1;
        return pid > 0;
    }

    int count;
    fs::path root;
    std::string instance;
    std::unique_ptr<TSharedMemory> block;
};

bool OnBattery(const SM_DEV& dev) {
    return dev.UPSShutStatus.StatusWord & ST_ON_BATTERY;
}

// Seconds from each switch to battery until the block shows it; empty on a failure.
std::vector<double> DetectionTimes(AgentRun& run, int switches) {
    std::vector<double> times;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(0, 999);
    for (int i = 0; i < switches; ++i) {
        // The switches fall at every phase of the poll cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        auto start = Clock::now();
        if (run.sim.Control("set 1 battery on") != "ok") return {};
        if (!WaitUntil([&] { return OnBattery(run.Dev(0)); }, 60s)) return {};
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (run.sim.Control("set 1 battery off") != "ok") return {};
        if (!WaitUntil([&] { return !OnBattery(run.Dev(0)); }, 60s)) return {};
    }
    return times;
}

// Polls the line for the time given and prints the agent's CPU time and peak memory; true
// when all went well.
bool MeasurePolling(AgentRun& run, int devices, int seconds) {
    double before = CpuSeconds(run.pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double cpu = CpuSeconds(run.pid) - before;
    if (before < 0 || cpu < 0) return false;
    const char* what = devices == 1 ? "device" : "devices";
    std::printf("agent CPU time, %d %s, %d s: %.2f s (%.3f %% of one core)\n", devices, what,
                seconds, cpu, 100.0 * cpu / seconds);
    std::printf("agent peak resident memory, %d %s: %.1f MB\n", devices, what,
                double(PeakResidentKb(run.pid)) / 1024.0);
    std::fflush(stdout);
    return true;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "live_polling: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    OPTIONS options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs("usage: live_polling [--seconds N] [--switches N]\n", stderr);
        return 2;
    }
    for (int devices : {1, 32}) {
        AgentRun run(devices);
        if (std::string failure = run.Start(); !failure.empty()) return Fail(failure);
        if (!MeasurePolling(run, devices, options.Seconds)) return Fail("no /proc figures");
        if (devices != 1) continue;
        std::vector<double> times = DetectionTimes(run, options.Switches);
        if (times.empty()) return Fail("a switch to battery was not detected");
        std::sort(times.begin(), times.end());
        size_t n = times.size();
        double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
        std::printf("on-battery detection, 1 device, median of %zu: %.2f s\n", n, median);
        std::printf("on-battery detection, 1 device, maximum of %zu: %.2f s\n", times.size(),
                    times.back());
        std::fflush(stdout);
    }
    return 0;
}
