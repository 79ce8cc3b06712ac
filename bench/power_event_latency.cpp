// A power failure's way through the agent: the time from the simulator switching its UPS to
// battery to the event line in event.log and to the companion's CHANGEICON frame with
// TRAY_ONBATTERY (median and maximum over 20 switches at random phases of the poll), for the
// fastest settings ([Serial] CheckRate 1, [System] DelayOfAlarm 0) and for the sample's, each
// beside its target, and the spacing of the companion's six frames of a new state. The agent
// runs as its own process on a sandbox of the sample configuration, with a device that never
// asks for a system shutdown and no system bus.
#include "agent/companions/pipe_server.h"
#include "bench/agent_sandbox.h"
#include "platform/seqpacket_socket.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace bench;

constexpr int SWITCHES = 20;
constexpr const char* ON_BATTERY_TEXT = "Power failure: UPS on battery";
constexpr const char* ON_LINE_TEXT = "Power restored: UPS on line";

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

// The arrival times of a state's frames, the first and its repeats; false when some did not
// come.
bool TrayRepeats(int fd, BYTE state, std::vector<Clock::time_point>& at) {
    while (at.size() < TRAY_REPEATS && AwaitTray(fd, state)) at.push_back(Clock::now());
    return at.size() == TRAY_REPEATS;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

double Median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}
double Maximum(const std::vector<double>& ms) {
    return *std::max_element(ms.begin(), ms.end());
}

void Report(const char* what, const std::vector<double>& ms) {
    std::printf("  %-34s median %7.1f ms   maximum %7.1f ms\n", what, Median(ms), Maximum(ms));
}

double Since(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

struct SETTINGS {
    const char* Name;
    const char* CheckRate;
    const char* DelayOfAlarm;
    double TargetMedianMs;
    double TargetMaxMs;
};

struct TIMES {
    std::vector<double> ToEvent, ToFrame, ToSighting, SightingToStatus, ToStatus, StatusToEvent,
        StatusToFrame, TraySpacing;
};

// The KELTA unit's raw status byte 416 (bit 1: on battery) is stored as its status answer
// arrives, before the decoders have seen the change twice: the first sighting.
constexpr std::size_t RAW_STATUS_416 = 416 - offsetof(SM_DEV, Raw398);
constexpr BYTE RAW_ON_BATTERY = 0x02;

// One switch to battery and back; false when something did not come.
bool Switch(AgentSandbox& box, int fd, TIMES& times) {
    const std::size_t events = Count(box.EventLog(), ON_BATTERY_TEXT);
    const std::size_t restored = Count(box.EventLog(), ON_LINE_TEXT);
    auto status = [&] {
        return __atomic_load_n(&box.Dev(0).UPSShutStatus.StatusWord, __ATOMIC_ACQUIRE);
    };
    auto sighted = [&] {
        return __atomic_load_n(&box.Dev(0).Raw398[RAW_STATUS_416], __ATOMIC_ACQUIRE) &
               RAW_ON_BATTERY;
    };
    const auto start = Clock::now();
    box.sim.Control("set 1 battery on");
    Clock::time_point frameAt{}, eventAt{}, statusAt{}, sightingAt{};
    Until([&] {
        if (sightingAt == Clock::time_point{} && sighted()) sightingAt = Clock::now();
        if (statusAt == Clock::time_point{} && (status() & ST_ON_BATTERY)) statusAt = Clock::now();
        if (frameAt == Clock::time_point{} && TrayFrame(fd, TRAY_ONBATTERY, 1))
            frameAt = Clock::now();
        if (eventAt == Clock::time_point{} && Count(box.EventLog(), ON_BATTERY_TEXT) > events)
            eventAt = Clock::now();
        return frameAt != Clock::time_point{} && eventAt != Clock::time_point{};
    });
    if (frameAt == Clock::time_point{} || eventAt == Clock::time_point{}) {
        std::fprintf(stderr, "no %s\n", frameAt == Clock::time_point{} ? "frame" : "event line");
        return false;
    }
    if (statusAt == Clock::time_point{}) statusAt = std::min(frameAt, eventAt);
    if (sightingAt == Clock::time_point{}) sightingAt = statusAt;
    times.ToFrame.push_back(Since(start, frameAt));
    times.ToEvent.push_back(Since(start, eventAt));
    times.ToSighting.push_back(Since(start, sightingAt));
    times.SightingToStatus.push_back(Since(sightingAt, statusAt));
    times.ToStatus.push_back(Since(start, statusAt));
    times.StatusToEvent.push_back(Since(statusAt, eventAt));
    times.StatusToFrame.push_back(Since(statusAt, frameAt));
    box.sim.Control("set 1 battery off");
    std::vector<Clock::time_point> repeats;
    if (!TrayRepeats(fd, TRAY_NORMAL, repeats)) return false;
    for (std::size_t i = 1; i < repeats.size(); ++i)
        times.TraySpacing.push_back(Since(repeats[i - 1], repeats[i]));
    return Until([&] { return Count(box.EventLog(), ON_LINE_TEXT) > restored; });
}

// One KELTA unit on the simulated line, events recorded, no system shutdown.
bool Measure(const SETTINGS& settings) {
    AgentSandbox box;
    if (!box.SimulateLine({{"17:0", "Bench UPS", "KELTA1000000", 0}}) ||
        !box.Set("System/DeviceActions", "0") || !box.Set("Serial/CheckRate", settings.CheckRate) ||
        !box.Set("System/DelayOfAlarm", settings.DelayOfAlarm) || !box.Start()) {
        std::fprintf(stderr, "cannot set up the simulator and the agent\n");
        return false;
    }
    int fd = -1;
    if (!Until(
            [&] { return (fd = SeqpacketConnect((box.Runtime() / PIPE_NAME).string())) >= 0; }) ||
        !AwaitTray(fd, TRAY_NORMAL)) {
        std::fprintf(stderr, "no companion frames from the agent\n");
        return false;
    }
    std::mt19937 random(2718);
    // The unit's rotation asks for its status once in three requests, one a second.
    std::uniform_int_distribution<int> phase(0, 2999);
    TIMES times;
    for (int i = 0; i < SWITCHES; ++i) {
        // The switches fall at every phase of the rotation and of the agent's second.
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        if (!Switch(box, fd, times)) {
            std::fprintf(stderr, "switch %d failed\n", i + 1);
            SeqpacketClose(fd);
            return false;
        }
    }
    SeqpacketClose(fd);
    double median = Median(times.ToEvent) / 1000, maximum = Maximum(times.ToEvent) / 1000;
    bool met = median <= settings.TargetMedianMs / 1000 && maximum <= settings.TargetMaxMs / 1000;
    std::printf("%s (CheckRate %s, DelayOfAlarm %s), %d switches: power fails -> event line "
                "%.2f / %.2f s (median / max), target <= %.1f / %.1f s: %s\n",
                settings.Name, settings.CheckRate, settings.DelayOfAlarm, SWITCHES, median, maximum,
                settings.TargetMedianMs / 1000, settings.TargetMaxMs / 1000,
                met ? "met" : "MISSED");
    Report("to the event line in event.log", times.ToEvent);
    Report("to the companion's CHANGEICON", times.ToFrame);
    std::printf("  of which the line and the decoders (to the record's status word), and then "
                "the agent's events:\n");
    Report("to ST_ON_BATTERY in the record", times.ToStatus);
    std::printf("  of which the wait for the status request (1 of the 3 in the unit's rotation, "
                "one request a second) and its answer, then the decoders' second sighting:\n");
    Report("to the first sighting (raw byte)", times.ToSighting);
    Report("first sighting to the status word", times.SightingToStatus);
    Report("status word to the event line", times.StatusToEvent);
    Report("status word to CHANGEICON", times.StatusToFrame);
    std::printf("  the companion's six CHANGEICON frames of a new state (back on line), 500 ms "
                "step:\n");
    Report("spacing of the repeats", times.TraySpacing);
    std::printf("  %-34s %7.1f ms\n", "shortest spacing",
                *std::min_element(times.TraySpacing.begin(), times.TraySpacing.end()));
    std::fflush(stdout);
    return true;
}

} // namespace

int main() {
    const SETTINGS runs[] = {
        {"fastest settings", "1", "0", 1200, 1800},
        {"sample settings", "1", "3", 4300, 5000},
    };
    for (const SETTINGS& settings : runs)
        if (!Measure(settings)) return 1;
    return 0;
}
