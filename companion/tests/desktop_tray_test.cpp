// The tray icon as a desktop sees it: the program under Xvfb on a session bus of its own, on
// which a StatusNotifierWatcher stand-in (python3-dbusmock) plays the desktop's tray. Qt then
// shows the icon through its D-Bus tray, and the test reads the item's tooltip there.
#include "agent/companions/pipe_server.h"
#include "agent/tests/agent_process.h"
#include "companion_rig.h"
#include "platform/process.h"

#include <csignal>
#include <fstream>
#include <systemd/sd-bus.h>

namespace {

using namespace companion_test;

class Desktop {
  public:
    explicit Desktop(const fs::path& dir) : dir(dir) {
        address = "unix:path=" + (dir / "session_bus").string();
        std::ofstream(dir / "session.conf")
            << "<busconfig><listen>" << address << "</listen><auth>EXTERNAL</auth>"
            << "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
            << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            << "</policy></busconfig>\n";
        Spawn({"dbus-daemon", "--config-file=" + (dir / "session.conf").string(), "--nofork",
               "--nopidfile"});
        // The search starts between 200 and 799 depending on the pid, so test programs running
        // side by side rarely begin at the same number, and it steps over numbers whose lock file
        // exists. Pid 12345 gives 200 + 345, so display ":545" if that is free.
        for (int n = 200 + ::getpid() % 600; display.empty(); ++n)
            if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                display = ":" + std::to_string(n);
        Spawn({"Xvfb", display, "-nolisten", "tcp", "-screen", "0", "800x600x24"});
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // dbusmock connects to the bus as it starts, so the daemon's socket has to exist first.
        agent_test::WaitUntil([&] { return fs::exists(dir / "session_bus"); });
        Spawn({"/usr/bin/python3", "-m", "dbusmock", "-t",
               std::string(KESTREL_SOURCE_DIR) + "/companion/tests/status_notifier_watcher.py",
               "-l", Log().string()});
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~Desktop() {
        // The pointer is still null if no tooltip was ever read, which sd-bus accepts.
        sd_bus_flush_close_unref(bus);
        for (pid_t pid : pids) {
            ::kill(pid, SIGTERM);
            agent_test::WaitUntil([pid] { return ::kill(pid, 0) != 0; });
        }
    }

    fs::path Log() const { return dir / "watcher.log"; }
    // The item that registered with the watcher ("" while none has).
    std::string Item() const {
        std::string log = agent_test::ReadFile(Log());
        const std::string call = "RegisterStatusNotifierItem \"";
        size_t at = log.find(call);
        // No match is the normal answer while the icon is not up yet; callers poll until the name
        // appears.
        if (at == std::string::npos) return "";
        at += call.size();
        // The search text ends in the opening quote, so the name runs from there to the next
        // quote: a logged argument ":1.7" comes back without its quotes.
        return log.substr(at, log.find('"', at) - at);
    }
    // The item's tooltip title ("" when it cannot be read).
    std::string ToolTip(const std::string& item) {
        // The connection is opened at the first read and kept for later polls.
        if (!bus && !Connect()) return "";
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::string title;
        if (sd_bus_get_property(bus, item.c_str(), "/StatusNotifierItem",
                                "org.kde.StatusNotifierItem", "ToolTip", &error, &reply,
                                "(sa(iiay)ss)") >= 0) {
            const char *icon = nullptr, *text = nullptr;
            // The fields have to be taken in their order in the message: the icon name, the
            // pixmaps, which are skipped, and then the title. The text after the title is left
            // unread.
            if (sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss") >= 0 &&
                sd_bus_message_read(reply, "s", &icon) >= 0 &&
                sd_bus_message_skip(reply, "a(iiay)") >= 0 &&
                sd_bus_message_read(reply, "s", &text) >= 0 && text)
                title = text;
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return title;
    }

    std::string address, display;

  private:
    void Spawn(const std::vector<std::string>& argv) {
        PROCESS_RESULT started = RunProcess(argv, false);
        EXPECT_EQ(started.Error, 0) << argv[0];
        // Newest first, which gives the destructor its order. A pid of 0 must stay out of the
        // list, because kill() would take it as the test's whole process group.
        if (started.Pid) pids.insert(pids.begin(), started.Pid);
    }
    bool Connect() {
        if (sd_bus_new(&bus) < 0) return false;
        // Being a bus client makes sd-bus say Hello to the daemon, without which a message bus
        // accepts no calls.
        if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
            sd_bus_start(bus) < 0) {
            sd_bus_unref(bus);
            // Back to null, so that the next ToolTip() tries to connect again.
            bus = nullptr;
            return false;
        }
        return true;
    }

    fs::path dir;
    std::vector<pid_t> pids;
    sd_bus* bus = nullptr;
};

TEST(DesktopTray, TipOfTheAgentsStateReachesTheDesktop) {
    agent_test::AgentSandbox box;
    // The desktop keeps its socket and log under the sandbox's root; declared after the sandbox,
    // it is destroyed before it.
    Desktop desktop(box.root);
    ::setenv("KESTREL_INSTANCE", box.instance.c_str(), 1);
    ::setenv("KESTREL_RUNTIME_DIR", box.RuntimeFolder().c_str(), 1);
    auto sm = std::make_unique<TSharedMemory>(SM_MODE_CREATE);
    ASSERT_TRUE(sm->IsOk());
    sm->GetHeader()->Running = 1;
    PipeServer server(*sm, PIPE_HOOKS{});
    ASSERT_EQ(server.Start(), 0);
    box.env["QT_QPA_PLATFORM"] = "xcb";
    box.env["DISPLAY"] = desktop.display;
    box.env["DBUS_SESSION_BUS_ADDRESS"] = desktop.address;
    fs::create_directories(box.root / "xdg");
    // The runtime folder must be open to its owner alone, or Qt complains about its permissions.
    fs::permissions(box.root / "xdg", fs::perms::owner_all);
    box.env["XDG_RUNTIME_DIR"] = (box.root / "xdg").string();
    box.env["XDG_SESSION_ID"] = "tray";
    // Qt's D-Bus tray leaves its bus data behind at exit; the offscreen runs of the program
    // check our own code for leaks.
    box.env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";
    agent_test::AgentProcess companion = box.Start({}, WARDUSR_PROGRAM);
    ASSERT_TRUE(agent_test::WaitUntil([&] { return server.ConnectedCount() == 1; }))
        << agent_test::ReadFile(box.Output());

    // Sent before the icon exists: the icon comes up in that state at the tray timer's tick.
    server.PipeSendChangeIcon(TRAY_ONBATTERY, 120);
    std::string item;
    ASSERT_TRUE(agent_test::WaitUntil([&] { return !(item = desktop.Item()).empty(); }))
        << agent_test::ReadFile(desktop.Log()) << agent_test::ReadFile(box.Output());
    LoadCompanionSettings();
    const std::string expected = Text(108) + std::string(" 120 ") + Text(109);
    std::string tip;
    // The state travels through the pipe, the form and D-Bus, so the tip is read again until it
    // matches; the last one read is kept for the failure message.
    EXPECT_TRUE(agent_test::WaitUntil([&] { return (tip = desktop.ToolTip(item)) == expected; }))
        << tip;
    server.PipeSendChangeIcon(TRAY_COMMLOST, 0);
    EXPECT_TRUE(agent_test::WaitUntil([&] { return (tip = desktop.ToolTip(item)) == Text(15); }))
        << tip;

    // The server has to be running still to deliver this frame. It is stopped before the shared
    // memory goes, because it was built on a reference to it.
    server.PipeSendAbortApp();
    EXPECT_EQ(companion.Wait(), 0) << agent_test::ReadFile(box.Output());
    server.Stop();
    sm.reset();
    ::unsetenv("KESTREL_INSTANCE");
    ::unsetenv("KESTREL_RUNTIME_DIR");
}

} // namespace
