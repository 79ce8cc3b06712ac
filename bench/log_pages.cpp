// The viewer's log pages on full-size logs: opening the event-log page on a 1,000,000-byte
// event.log and the data-log page on a 10,080-line data log (a week of samples a minute), and
// exporting each. One line per figure: the time taken, then the peak resident memory.
#include "bench/process_usage.h"
#include "common/folders.h"
#include "gui/animations.h"
#include "gui/gui_application.h"
#include "gui/picture_button.h"
#include "viewer/commands/log_dialogs.h"
#include "viewer/main_window.h"
#include "viewer/viewer_startup.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Writes two large logs into a temporary data folder, opens the viewer's main window on them
// without a display and works it with simulated clicks, timing the steps. The folder,
// configuration, logs and environment are all in place before the viewer starts. The clicks then
// follow a user's path: event page, export, back, data page, choice of device, export.
void WriteLogs(const fs::path& data) {
    std::ofstream events(data / "event.log", std::ios::binary);
    for (long size = 0, i = 0; size < 1000000; ++i) {
        char line[128];
        int n = std::snprintf(line, sizeof line,
                              "01.02.2021 10:%02ld:%02ld UPS 1            %02ld %s\n", i / 60 % 60,
                              i % 60, i % 22, "Battery test passed");
        // Stops before a line would pass the limit, so the file ends on a whole line at or just
        // under 1,000,000 bytes.
        if (size + n > 1000000) break;
        events.write(line, n);
        size += n;
    }
    std::ofstream samples(data / "data_00.log", std::ios::binary);
    for (int i = 0; i < 10080; ++i)
        samples << "01.02.2021 10:00:00 UPS 1            "
                   " 230  230  230  216  100   45   35   35   35  230  230  230 50.0 50.0   25\n";
}

// Counts only what runs before step returns; work a step leaves to the event loop for later is not
// in the figure.
template <typename Step> double Measure(Step step) {
    Clock::time_point start = Clock::now();
    step();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Click(TMainVantor& w, const char* name) {
    QWidget* control = w.Control(name);
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

} // namespace

int main(int argc, char** argv) {
    // An array, not a pointer to a literal, because mkdtemp writes the name into it.
    char pattern[] = "/tmp/kestrel-bench-logs-XXXXXX";
    fs::path root = ::mkdtemp(pattern);
    fs::path data = root / "Kestrel";
    fs::create_directories(data);
    for (const auto& entry : fs::directory_iterator(fs::path(KESTREL_SOURCE_DIR) / "data/config"))
        if (entry.path().extension() == ".ini")
            fs::copy_file(entry.path(), data / entry.path().filename());
    WriteLogs(data);
    ::setenv("ALLUSERSPROFILE", root.c_str(), 1);
    ::setenv("KESTREL_INSTANCE", ("bench-logs-" + std::to_string(::getpid())).c_str(), 1);
    ::setenv("KESTREL_RUNTIME_DIR", root.c_str(), 1);
    // Must come before the QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrepareGuiApplication();
    SetAnimationsInstant(true);
    StartViewer({}, false);
    TMainVantor w;
    w.show();
    fs::path exported = root / "export.csv";
    // Stands in for the file dialog, which would wait for a user. Both exports use one path, and
    // the earlier file is removed so that each writes a new one.
    LogDialogs().SaveFile = [&](QWidget*, const QString&) {
        fs::remove(exported);
        return QString::fromStdString(exported.string());
    };

    double openEvents = Measure([&] { Click(w, "ImageEventlogNoSelect"); });
    double exportEvents = Measure([&] { Click(w, "ImageExportEventlog"); });
    std::printf("event log (%ju bytes): page %.1f ms, export %.1f ms\n",
                std::uintmax_t(fs::file_size(data / "event.log")), openEvents, exportEvents);
    Click(w, "ImageReturnEventlog");
    Click(w, "ImageDatalogNoSelect");
    // The page figure for the data log is the time of choosing the first device, not of the click
    // that shows the page.
    double openData =
        Measure([&] { w.Control<QComboBox>("ComboBoxSelectedDevice")->setCurrentIndex(0); });
    double exportData = Measure([&] { Click(w, "ImageExportDatalog"); });
    std::printf("data log (10080 lines): page %.1f ms, export %.1f ms\n", openData, exportData);
    // The peak covers the whole run, both pages and both exports together, and cannot be split
    // between them.
    std::printf("peak resident memory: %ld kB\n", PeakResidentKb(::getpid()));
    FinishViewer();
    fs::remove_all(root);
    return 0;
}
