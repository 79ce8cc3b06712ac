// A power failure's way through the agent: the time from the simulator switching its UPS to
// battery to the event line in event.log and to the companion's CHANGEICON frame with
// TRAY_ONBATTERY (median and maximum over 20 switches), beside the target CheckRate +
// DelayOfAlarm + 1.5 s. The agent runs as its own process on a sandbox of the sample
// configuration, with a device that never asks for a system shutdown and no system bus.
#include "agent/pipe_server.h"
#include "common/shared_memory.h"
#include "platform/seqpacket_socket.h"
#include "tools/upssim/sim_process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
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

constexpr int SWITCHES = 20;
constexpr const char* ON_BATTERY_TEXT = "Power failure: UPS on battery";
constexpr const char* ON_LINE_TEXT = "Power restored: UPS on line";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets key=value in the [section] of an ini file; false when either is not there.
bool SetIniValue(const fs::path& ini, const std::string& section, const std::string& key,
                 const std::string& value) {
    std::string text = ReadFile(ini);
    size_t start = text.find("[" + section + "]");
    size_t at = start == std::string::npos ? start : text.find("\n" + key + "=", start);
    if (at == std::string::npos) return false;
    size_t end = text.find_first_of("\r\n", at + 1);
    text.replace(at + 1, end - at - 1, key + "=" + value);
    std::ofstream(ini, std::ios::binary) << text;
    return true;
}

bool Until(const std::function<bool()>& test, std::chrono::seconds limit = 30s) {
    auto end = Clock::now() + limit;
    while (!test()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class Sandbox {
  public:
    Sandbox() {
        char pattern[] = "/tmp/kestrel-bench-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        root = pattern;
        fs::create_directories(Data());
        fs::create_directories(root / "run");
        fs::create_directories(root / "sim");
        for (const auto& entry :
             fs::directory_iterator(fs::path(KESTREL_SOURCE_DIR) / "data/config"))
            if (entry.path().extension() == ".ini")
                fs::copy_file(entry.path(), Data() / entry.path().filename());
    }
    ~Sandbox() {
        if (agent > 0) {
            ::kill(agent, SIGTERM);
            ::waitpid(agent, nullptr, 0);
        }
        sim.Stop();
        std::error_code ec;
        fs::remove(fs::path("/dev/shm") / ("Warden - UPS Monitor-" + Instance()), ec);
        fs::remove_all(root, ec);
    }
    fs::path Data() const { return root / "Kestrel"; }
    fs::path Socket() const { return root / "run" / PIPE_NAME; }
    std::string Instance() const { return "bench-" + std::to_string(::getpid()); }

    // One KELTA unit on the simulated line, events recorded, no system shutdown.
    bool Configure() {
        if (root.empty() || !sim.Start(UPSSIM_PROGRAM, (root / "sim").string(), {"17:0"}))
            return false;
        fs::path ini = Data() / "kestrel.ini";
        return SetIniValue(ini, "UPS_00", "Type", "\"KELTA1000000\"") &&
               SetIniValue(ini, "UPS_00", "Port", "\"" + sim.SlavePath() + "\"") &&
               SetIniValue(ini, "UPS_00", "SystemShutdown", "0") &&
               SetIniValue(ini, "UPS_00", "UPSShutdown", "0") &&
               SetIniValue(ini, "System", "DeviceActions", "0");
    }
    bool StartAgent() {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.push_back(*e);
        env.push_back("ALLUSERSPROFILE=" + root.string());
        env.push_back("KESTREL_INSTANCE=" + Instance());
        env.push_back("KESTREL_RUNTIME_DIR=" + (root / "run").string());
        env.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (root / "no_system_bus").string());
        std::vector<std::string> argv = {WARDSVC_PROGRAM};
        std::vector<char*> args, envp;
        for (auto& a : argv) args.push_back(a.data());
        for (auto& e : env) envp.push_back(e.data());
        args.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int error = posix_spawn(&agent, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return error == 0 && Until([this] { return fs::exists(Socket()); });
    }
    std::string EventLog() const { return ReadFile(Data() / "event.log"); }
    int IniNumber(const std::string& section, const std::string& key) const {
        std::string text = ReadFile(Data() / "kestrel.ini");
        size_t at = text.find("\n" + key + "=", text.find("[" + section + "]"));
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size() + 2);
    }

    SimProcess sim;

  private:
    fs::path root;
    pid_t agent = 0;
};

// True when a CHANGEICON frame with the state arrived within waitMs; other frames are taken.
bool TrayFrame(int fd, BYTE state, int waitMs) {
    std::vector<char> ready;
    while (SeqpacketWait({fd}, ready, waitMs) == 1) {
        PIPE_FRAME frame{};
        std::size_t length = 0;
        int error = 0;
        if (SeqpacketReceive(fd, &frame, sizeof frame, length, error) != SeqpacketRead::Message)
            return false;
        if (frame.Kind == CHANGEICON && length == 5 && frame.Payload[0] == state) return true;
        waitMs = 0;
    }
    return false;
}

bool AwaitTray(int fd, BYTE state) {
    return Until([&] { return TrayFrame(fd, state, 100); });
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s median %7.1f ms   maximum %7.1f ms\n", what, ms[ms.size() / 2], ms.back());
}

} // namespace

int main() {
    Sandbox box;
    if (!box.Configure() || !box.StartAgent()) {
        std::fprintf(stderr, "cannot set up the simulator and the agent\n");
        return 1;
    }
    int fd = SeqpacketConnect(box.Socket().string());
    if (fd < 0 || !AwaitTray(fd, TRAY_NORMAL)) {
        std::fprintf(stderr, "no companion frames from the agent\n");
        return 1;
    }
    ::setenv("KESTREL_INSTANCE", box.Instance().c_str(), 1);
    TSharedMemory block(SM_MODE_OPEN);
    if (!block.IsOk()) {
        std::fprintf(stderr, "cannot open the agent's block\n");
        return 1;
    }
    auto Status = [&] {
        return __atomic_load_n(&block.GetDevice(0)->UPSShutStatus.StatusWord, __ATOMIC_ACQUIRE);
    };
    std::vector<double> toEvent, toFrame, toStatus, statusToEvent, statusToFrame;
    for (int i = 0; i < SWITCHES; ++i) {
        const std::size_t events = Count(box.EventLog(), ON_BATTERY_TEXT);
        const std::size_t restored = Count(box.EventLog(), ON_LINE_TEXT);
        const auto start = Clock::now();
        box.sim.Control("set 1 battery on");
        Clock::time_point frameAt{}, eventAt{}, statusAt{};
        Until([&] {
            if (statusAt == Clock::time_point{} && (Status() & ST_ON_BATTERY))
                statusAt = Clock::now();
            if (frameAt == Clock::time_point{} && TrayFrame(fd, TRAY_ONBATTERY, 1))
                frameAt = Clock::now();
            if (eventAt == Clock::time_point{} && Count(box.EventLog(), ON_BATTERY_TEXT) > events)
                eventAt = Clock::now();
            return frameAt != Clock::time_point{} && eventAt != Clock::time_point{};
        });
        if (frameAt == Clock::time_point{} || eventAt == Clock::time_point{}) {
            std::fprintf(stderr, "switch %d: no %s\n", i + 1,
                         frameAt == Clock::time_point{} ? "frame" : "event line");
            return 1;
        }
        toFrame.push_back(std::chrono::duration<double, std::milli>(frameAt - start).count());
        toEvent.push_back(std::chrono::duration<double, std::milli>(eventAt - start).count());
        toStatus.push_back(std::chrono::duration<double, std::milli>(statusAt - start).count());
        statusToEvent.push_back(
            std::chrono::duration<double, std::milli>(eventAt - statusAt).count());
        statusToFrame.push_back(
            std::chrono::duration<double, std::milli>(frameAt - statusAt).count());
        box.sim.Control("set 1 battery off");
        if (!AwaitTray(fd, TRAY_NORMAL) ||
            !Until([&] { return Count(box.EventLog(), ON_LINE_TEXT) > restored; })) {
            std::fprintf(stderr, "switch %d: mains did not come back\n", i + 1);
            return 1;
        }
    }
    SeqpacketClose(fd);
    const int checkRate = box.IniNumber("Serial", "CheckRate");
    const int delayOfAlarm = box.IniNumber("System", "DelayOfAlarm");
    std::printf("%d switches to battery; target CheckRate %d s + DelayOfAlarm %d s + 1.5 s = "
                "%.1f s\n",
                SWITCHES, checkRate, delayOfAlarm, checkRate + delayOfAlarm + 1.5);
    Report("to the event line in event.log", toEvent);
    Report("to the companion's CHANGEICON", toFrame);
    std::printf("of which the line and the decoders (to the record's status word), and then the "
                "agent's events:\n");
    Report("to ST_ON_BATTERY in the record", toStatus);
    Report("status word to the event line", statusToEvent);
    Report("status word to CHANGEICON", statusToFrame);
    return 0;
}
