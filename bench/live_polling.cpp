// The agent polling simulated devices on one line, as a service run (no console trace) on
// the sample configuration with [Serial] CheckRate 1 and [System] DelayOfAlarm 0: its CPU time
// (in nanoseconds, from the scheduler) and peak resident memory while it polls 1 and then 32
// binary-protocol UPS units at 9600 baud, and the time from the simulator switching the last
// device of the line to battery until its record shows ST_ON_BATTERY, at random phases of the
// poll. Each figure beside its target.
//
//     live_polling [--seconds N] [--switches N]     (defaults 60 and 20)
#include "bench/agent_sandbox.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace bench;

constexpr double CPU_TARGET_PERCENT = 0.04; // one device
constexpr double MEMORY_TARGET_MB = 10;
// To the record of the device switched (the event line follows within a control cycle's
// wake-up): one device, and the last of 32.
constexpr double DETECTION_TARGET_S[2] = {1.8, 6.0};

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

// "" when the agent polls every device of the line, else why not.
std::string StartLine(AgentSandbox& box, int count) {
    std::vector<LINE_DEVICE> devices;
    for (int i = 0; i < count; ++i)
        devices.push_back(
            {"14:" + std::to_string(i), "UPS " + std::to_string(i + 1), "MORVA1000000", i});
    if (!box.SimulateLine(devices)) return "upssim";
    if (!box.Set("Serial/CheckRate", "1") || !box.Set("System/DelayOfAlarm", "0"))
        return "the sample configuration lacks a key";
    if (!box.Start()) return "wardsvc did not start";
    bool polled = Until([&] { return box.Dev(count - 1).DataValid == 1; }, 180s);
    return polled ? "" : "the agent did not reach every device";
}

bool OnBattery(const SM_DEV& dev) {
    return __atomic_load_n(&dev.UPSShutStatus.StatusWord, __ATOMIC_ACQUIRE) & ST_ON_BATTERY;
}

// Seconds from each switch of device index to battery until its record shows it; empty on a
// failure.
std::vector<double> DetectionTimes(AgentSandbox& box, int index, int switches) {
    std::vector<double> times;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(0, 999);
    const std::string unit = std::to_string(index + 1);
    for (int i = 0; i < switches; ++i) {
        // The switches fall at every phase of the poll cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        auto start = Clock::now();
        if (box.sim.Control("set " + unit + " battery on") != "ok") return {};
        if (!Until([&] { return OnBattery(box.Dev(index)); }, 120s)) return {};
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (box.sim.Control("set " + unit + " battery off") != "ok") return {};
        if (!Until([&] { return !OnBattery(box.Dev(index)); }, 120s)) return {};
    }
    return times;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

// Polls the line for the time given and prints the agent's CPU time and peak memory; true
// when all went well.
bool MeasurePolling(AgentSandbox& box, int devices, int seconds) {
    long long before = CpuNanoseconds(box.pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    long long after = CpuNanoseconds(box.pid);
    long peakKb = PeakResidentKb(box.pid);
    if (before < 0 || after < before || peakKb < 0) return false;
    double percent = 100.0 * double(after - before) / 1e9 / seconds;
    double megabytes = double(peakKb) / 1024.0;
    const char* what = devices == 1 ? "device" : "devices";
    std::printf("agent CPU, %d %s, %d s: %.3f ms (%.4f %% of one core)", devices, what, seconds,
                double(after - before) / 1e6, percent);
    if (devices == 1)
        std::printf(", target <= %.2f %%: %s", CPU_TARGET_PERCENT,
                    Verdict(percent <= CPU_TARGET_PERCENT));
    std::printf("\nagent peak resident memory, %d %s: %.1f MB, target <= %.0f MB: %s\n", devices,
                what, megabytes, MEMORY_TARGET_MB, Verdict(megabytes <= MEMORY_TARGET_MB));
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
        AgentSandbox box;
        if (std::string failure = StartLine(box, devices); !failure.empty()) return Fail(failure);
        if (!MeasurePolling(box, devices, options.Seconds)) return Fail("no /proc figures");
        std::vector<double> times = DetectionTimes(box, devices - 1, options.Switches);
        if (times.empty()) return Fail("a switch to battery was not detected");
        std::sort(times.begin(), times.end());
        double target = DETECTION_TARGET_S[devices == 1 ? 0 : 1];
        std::printf("on-battery detection, device %d of %d, %zu switches: median %.2f s, "
                    "maximum %.2f s, target maximum <= %.1f s: %s\n",
                    devices, devices, times.size(), times[times.size() / 2], times.back(), target,
                    Verdict(times.back() <= target));
        std::fflush(stdout);
    }
    return 0;
}
