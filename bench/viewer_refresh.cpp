// The viewer following one simulated UPS: the agent polls upssim, the viewer's window runs in
// this process offscreen with its own timers and poll thread. For a steady phase and then a
// phase in which the simulator's values change every second, the same on the detail screen,
// on the input card's chart face and with alarm bits toggling every second: the viewer's CPU per
// second of run time, the median and longest tick of its main timer (with the repaint it causes),
// and the peak resident memory. One line per figure.
//
//     viewer_refresh [--seconds N]     (default 60 for each phase)
#include "bench/process_usage.h"
#include "gui/gui_application.h"
#include "line_rig.h"
#include "viewer/main_window.h"
#include "viewer/viewer_startup.h"

#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Times each tick of the window's main timer together with the repaint it asks for.
class TickTimer : public QObject {
  public:
    TickTimer(QTimer* timer, QWidget* window) : window(window) { timer->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Timer) return false;
        Clock::time_point start = Clock::now();
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        watched->installEventFilter(this);
        window->repaint();
        ticks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        return true;
    }
    std::vector<double> ticks;

  private:
    QWidget* window;
};

// Runs the event loop for ms without waking in between (QTest::qWait polls every 10 ms, which
// would be measured as the viewer's load).
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Report(const char* phase, double cpu, double seconds, std::vector<double> ticks) {
    std::sort(ticks.begin(), ticks.end());
    double median = ticks.empty() ? 0 : ticks[ticks.size() / 2];
    double longest = ticks.empty() ? 0 : ticks.back();
    std::printf("%s: CPU %.3f %% of one core, %zu ticks, median %.2f ms, longest %.2f ms\n", phase,
                100.0 * cpu / seconds, ticks.size(), median, longest);
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    if (argc == 3 && std::string(argv[1]) == "--seconds") seconds = std::max(1, std::atoi(argv[2]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    agent_test::LineRig line;
    // The viewer reads the agent's own data folder.
    ::setenv("ALLUSERSPROFILE", line.box.root.c_str(), 1);
    QApplication app(argc, argv);
    PrepareGuiApplication();
    if (std::string failure = line.Start({{"14:0", "Rack UPS", "MORVA1000LCD", 0}});
        !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    StartViewer({}, false);
    auto* window = new TMainVantor;
    window->show();
    auto* list = window->Control<QListView>("ListViewLocal");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    if (!QTest::qWaitFor([&] { return window->Page() == PAGE_STANDARD; }, 60000)) {
        std::fprintf(stderr, "the viewer did not show the UPS\n");
        return 1;
    }
    TickTimer timer(window->findChild<QTimer*>("MainTimer"), window);

    double cpu = CpuSeconds(getpid());
    RunFor(seconds * 1000);
    Report("steady", CpuSeconds(getpid()) - cpu, seconds, timer.ticks);

    // Every value changes each second; extra(s) adds what a phase changes besides.
    auto changing = [&](const char* phase, const std::function<void(int)>& extra) {
        timer.ticks.clear();
        double start = CpuSeconds(getpid());
        for (int s = 0; s < seconds; ++s) {
            line.Control("set 1 vin " + std::to_string(220 + s % 20));
            line.Control("set 1 vout " + std::to_string(225 + s % 10));
            line.Control("set 1 load " + std::to_string(20 + s % 50));
            extra(s);
            RunFor(1000);
        }
        Report(phase, CpuSeconds(getpid()) - start, seconds, timer.ticks);
    };
    changing("changing", [&](int s) {
        if (s % 10 == 0) line.Control(s % 20 == 0 ? "set 1 battery on" : "set 1 battery off");
    });
    auto click = [&](const char* name) {
        QWidget* w = window->Control(name);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    };
    click("ImageStandardOutput");
    changing("detail screen", [](int) {});
    click("ImageDetailHome");
    click("ImageStandardGraphOnLine");
    changing("chart face", [](int) {});
    changing("alarms toggling",
             [&](int s) { line.Control("set 1 raw 2 " + std::to_string(s % 2 ? 0 : 0x0F)); });
    std::printf("peak memory: %.1f MB\n", PeakResidentKb(getpid()) / 1024.0);
    delete window;
    FinishViewer();
    return 0;
}
