// The viewer polling a remote agent by direct address: the agent polls upssim and serves its
// UPS on loopback, the viewer's window runs in this process offscreen (both CheckRate 1). For
// 20 switches of the simulator to battery: the median and longest time until the viewer's
// record shows the device on battery. Then, for the steady poll, the viewer's CPU per second
// of run time and its peak resident memory. One line per figure.
//
//     viewer_direct_poll [--seconds N]     (default 600 for the steady poll)
#include "bench/process_usage.h"
#include "common/protocol/udp_protocol.h"
#include "gui/gui_application.h"
#include "line_rig.h"
#include "viewer/main_window.h"
#include "viewer/viewer_startup.h"
#include "viewer/viewer_state.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int SWITCHES = 20;
constexpr int WAIT_MS = 60000;

// A server port whose client port (+ 2) is free too.
WORD FreePort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int first = UDP_OpenSocket(0);
        WORD port = UDP_SocketPort(first);
        UDP_CloseSocket(first);
        int second = port && port < 65530 ? UDP_OpenSocket(WORD(port + 2)) : 0;
        if (second) {
            UDP_CloseSocket(second);
            return port;
        }
    }
    return 0;
}

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool OnBattery() {
    const SM_DEV dev = CurrentDevice.Snapshot();
    return dev.DataValid && (dev.UPSShutStatus.StatusWord & ST_ON_BATTERY);
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 600;
    if (argc == 3 && std::string(argv[1]) == "--seconds") seconds = std::max(1, std::atoi(argv[2]));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    agent_test::LineRig line;
    ::setenv("ALLUSERSPROFILE", line.box.root.c_str(), 1);
    QApplication app(argc, argv);
    PrepareGuiApplication();
    WORD port = FreePort();
    if (std::string failure =
            line.Start({{"14:0", "Rack UPS", "MORVA1000LCD", 0}},
                       {{"Network/Server", "1"},
                        {"Network/Port", std::to_string(port)},
                        {"Network/CheckRate", "1"},
                        // The agent takes a status at once, so only the road to the viewer counts.
                        {"System/DelayOfAlarm", "0"}});
        !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    StartViewer({"127.0.0.1", "1"}, false);
    auto* window = new TMainVantor;
    window->show();
    if (!QTest::qWaitFor([] { return CurrentDevice.Snapshot().DataValid == 1; }, WAIT_MS)) {
        std::fprintf(stderr, "the viewer did not reach the agent\n");
        return 1;
    }

    std::vector<double> delays;
    for (int i = 0; i < SWITCHES; ++i) {
        line.Control("set 1 battery off");
        if (!QTest::qWaitFor([] { return !OnBattery(); }, WAIT_MS)) break;
        RunFor(1500);
        Clock::time_point start = Clock::now();
        line.Control("set 1 battery on");
        if (!QTest::qWaitFor(OnBattery, WAIT_MS)) break;
        delays.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    line.Control("set 1 battery off");
    std::sort(delays.begin(), delays.end());
    if (delays.size() != SWITCHES) {
        std::fprintf(stderr, "only %zu of %d switches reached the viewer\n", delays.size(),
                     SWITCHES);
        return 1;
    }
    std::printf("to battery on the direct record: median %.2f s, longest %.2f s over %d switches\n",
                delays[SWITCHES / 2], delays.back(), SWITCHES);

    double cpu = CpuSeconds(getpid());
    RunFor(seconds * 1000);
    std::printf("steady direct poll: CPU %.3f %% of one core over %d s\n",
                100.0 * (CpuSeconds(getpid()) - cpu) / seconds, seconds);
    std::printf("peak memory: %.1f MB\n", PeakResidentKb(getpid()) / 1024.0);
    delete window;
    FinishViewer();
    return 0;
}
