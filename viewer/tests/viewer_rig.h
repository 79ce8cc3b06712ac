// A viewer in the test process: its own data folder (the sample configuration), its own
// instance, and an "agent" block of crafted records that the test writes; the window is built
// offscreen and driven by objectName.
#pragma once

#include "common/block/shared_memory.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"
#include "common/language_texts.h"
#include "common/protocol/udp_protocol.h"
#include "gui/picture_button.h"
#include "tools/upssim/line_config.h"
#include "viewer/main_window.h"
#include "viewer/poll_thread.h"
#include "viewer/viewer_block.h"
#include "viewer/viewer_startup.h"
#include "viewer/viewer_state.h"

#include <QListView>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace viewer_test {

namespace fs = std::filesystem;

// The data folder is read once per process, so all rigs of a process share it; each rig
// writes its configuration afresh.
inline const fs::path& TestRoot() {
    static const fs::path root = [] {
        char pattern[] = "/tmp/kestrel-viewer-XXXXXX";
        fs::path dir = ::mkdtemp(pattern);
        ::setenv("ALLUSERSPROFILE", dir.c_str(), 1);
        ::setenv("KESTREL_RUNTIME_DIR", (dir / "run").c_str(), 1);
        fs::create_directories(dir / "Kestrel");
        fs::create_directories(dir / "run");
        return dir;
    }();
    return root;
}

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A port with the two above it free too (a server's and its clients' ports), or 0.
inline WORD FreeUdpPort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int first = UDP_OpenSocket(0);
        WORD port = UDP_SocketPort(first);
        UDP_CloseSocket(first);
        if (port == 0 || port > 65530) continue;
        int second = UDP_OpenSocket(WORD(port + 2)), third = UDP_OpenSocket(WORD(port + 3));
        for (int s : {second, third})
            if (s) UDP_CloseSocket(s);
        if (second && third) return port;
    }
    return 0;
}

class ViewerRig {
  public:
    ViewerRig() {
        static int counter = 0;
        instance = "viewer-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        ::setenv("KESTREL_INSTANCE", instance.c_str(), 1);
        fs::path data = TestRoot() / "Kestrel";
        for (const auto& entry : fs::directory_iterator(data)) fs::remove(entry.path());
        for (const auto& entry :
             fs::directory_iterator(fs::path(KESTREL_SOURCE_DIR) / "data/config"))
            if (entry.path().extension() == ".ini")
                fs::copy_file(entry.path(), data / entry.path().filename());
        ini = ReadText(data / "kestrel.ini");
        // Each window opens its client socket: keep it off the ports the sample names.
        Set("Network/Port", std::to_string(FreeUdpPort()));
    }
    ~ViewerRig() {
        window.reset();
        FinishViewer();
        agent.reset();
        std::error_code ec;
        fs::remove(fs::path("/dev/shm") / ("Warden - UPS Monitor-" + instance), ec);
        ResetViewerState();
        Debug = DEBUG_STATE{};
        ::unsetenv("KESTREL_INSTANCE");
    }

    // A key of kestrel.ini ("Section/Key"); the test fails when the sample lacks it.
    void Set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(SetIniKey(ini, key, value)) << key;
    }
    // Text appended to kestrel.ini (sections the sample does not have).
    void Append(const std::string& text) { ini += "\n" + text; }
    // Any other ini file of the data folder.
    void WriteFile(const std::string& name, const std::string& text) {
        std::ofstream(TestRoot() / "Kestrel" / name, std::ios::binary) << text;
    }

    // The block an agent would have made, with its heartbeat fresh.
    void MakeAgentBlock(bool running = true) {
        agent = std::make_unique<TSharedMemory>(SM_MODE_CREATE);
        ASSERT_TRUE(agent->IsOk());
        Header().Running = running ? 1 : 0;
        Header().Heartbeat = static_cast<DWORD>(std::time(nullptr));
        Header().Countdown = COUNTDOWN_NONE;
    }
    SM_HEADER& Header() { return *agent->GetHeader(); }
    SM_DEV& Dev(int i) { return *agent->GetDevice(i); }
    // A record as the agent keeps it for a device that answers.
    SM_DEV& Answering(int i, BYTE type, WORD statusWord = 0) {
        SM_DEV& dev = Dev(i);
        dev.DataValid = 1;
        dev.DeviceType = type;
        std::snprintf(dev.Name, sizeof dev.Name, "UPS %d", i + 1);
        dev.UPSShutStatus.StatusWord = statusWord;
        return dev;
    }

    // Runs the viewer's start and opens its window (shown offscreen).
    TMainVantor& Open(const std::vector<std::string>& args = {}, bool mayCreateBlock = false) {
        std::ofstream(TestRoot() / "Kestrel" / "kestrel.ini", std::ios::binary) << ini;
        ResetViewerState();
        StartViewer(args, mayCreateBlock);
        window = std::make_unique<TMainVantor>();
        window->show();
        return *window;
    }

    // The window with the first local device selected and its first valid record shown.
    TMainVantor& ShowDevice(BYTE type, WORD statusWord = 0) {
        MakeAgentBlock();
        Answering(0, type, statusWord);
        TMainVantor& w = Open();
        ClickLocal(0);
        Tick();
        return w;
    }

    // The same for a record that answers, shaped by setup first.
    template <typename Setup> TMainVantor& ShowDevice(BYTE type, Setup setup) {
        MakeAgentBlock();
        SM_DEV& dev = Answering(0, type);
        dev.CommStatus = COMM_OK;
        setup(dev);
        TMainVantor& w = Open();
        ClickLocal(0);
        Tick();
        return w;
    }

    // Clicks the local list's item of that row.
    void ClickLocal(int row) {
        auto* view = window->Control<QListView>("ListViewLocal");
        QModelIndex index = view->model()->index(row, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    void Click(const char* name) {
        QWidget* w = window->Control(name);
        ASSERT_NE(w, nullptr) << name;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // One poll pass and one window tick, as the thread and the timer run them.
    void Tick() {
        std::int64_t now = std::time(nullptr);
        PollStep(now, now);
        window->MainTimerTick();
    }

    std::string instance;
    std::string ini;
    std::unique_ptr<TSharedMemory> agent;
    std::unique_ptr<TMainVantor> window;
};

inline QString Text(const TMainVantor& w, const char* name) {
    QWidget* control = w.Control(name);
    return control ? control->property("text").toString() : QString("<no %1>").arg(name);
}

} // namespace viewer_test
