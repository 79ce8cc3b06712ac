// Test rig: a private D-Bus daemon standing in for the system bus, with python3-dbusmock's
// logind template on it. DBUS_SYSTEM_BUS_ADDRESS points at the private bus before anything is
// started, so code under test never reaches the real system bus, even when the rig fails.
#pragma once

#include "platform/process.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <systemd/sd-bus.h>
#include <thread>

class MockLogind {
  public:
    static constexpr const char* BUS_NAME = "org.freedesktop.login1";
    static constexpr const char* MANAGER_PATH = "/org/freedesktop/login1";
    static constexpr const char* MANAGER = "org.freedesktop.login1.Manager";
    static constexpr const char* MOCK = "org.freedesktop.DBus.Mock";

    // folder: the test's own folder, which receives the bus socket, its configuration and the
    // mock's call log. canPowerOff: what the mock answers to CanPowerOff. On failure Error()
    // says why.
    explicit MockLogind(const std::string& folder, const std::string& canPowerOff = "yes")
        : address("unix:path=" + folder + "/system_bus_socket"), logPath(folder + "/logind.log") {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        std::string config = folder + "/system_bus.conf";
        if (!WriteConfig(config, folder + "/system_bus_socket")) {
            error = "cannot write " + config;
            return;
        }
        daemon = Start({"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile"});
        if (!daemon) return;
        if (!Until([this] { return Connect(); })) {
            error = "the private bus at " + address + " did not come up";
            return;
        }
        mock = Start({"/usr/bin/python3", "-m", "dbusmock", "--system", "-t", "logind", "-l",
                      logPath, "-p", "{\"CanPowerOff\": \"" + canPowerOff + "\"}"});
        if (mock && !Until([this] { return NameHasOwner(); }))
            error = "the mock logind did not appear on the private bus (python3-dbusmock?)";
    }

    ~MockLogind() {
        sd_bus_flush_close_unref(bus);
        sd_bus_error_free(&busError);
        // Each is reaped in the background once it has ended; waiting for that keeps the
        // daemon from removing its socket while the test clears its folder.
        for (pid_t pid : {mock, daemon}) {
            if (pid <= 0) continue;
            ::kill(pid, SIGTERM);
            Until([pid] { return ::kill(pid, 0) != 0; });
        }
    }
    MockLogind(const MockLogind&) = delete;
    MockLogind& operator=(const MockLogind&) = delete;

    // Empty while the mock runs.
    const std::string& Error() const { return error; }
    // What the bus answered to the last call on the mock that failed.
    const std::string& CallError() const { return callError; }

    // The mock's log: one line per call made on it ("1700000000.123 PowerOff False").
    std::string Log() const {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool WaitForLog(const std::string& text) const {
        return Until([&] { return Log().find(text) != std::string::npos; });
    }

    // A session (and its seat and user) on the mock; it starts with class "user".
    bool AddSession(const std::string& id, const std::string& seat, std::uint32_t uid,
                    const std::string& user, bool active) {
        return Check(sd_bus_call_method(bus, BUS_NAME, MANAGER_PATH, MOCK, "AddSession", Err(),
                                        nullptr, "ssusb", id.c_str(), seat.c_str(), uid,
                                        user.c_str(), int(active)));
    }
    // A string property of a session ("State", "Class", "Type", "Display").
    bool SetSessionProperty(const std::string& id, const char* name, const std::string& value) {
        std::string path = std::string(MANAGER_PATH) + "/session/" + id;
        return Check(sd_bus_set_property(bus, BUS_NAME, path.c_str(),
                                         "org.freedesktop.login1.Session", name, Err(), "s",
                                         value.c_str()));
    }
    // PrepareForSleep / PrepareForShutdown with their one boolean.
    bool EmitManagerSignal(const char* member, bool start) {
        return Check(sd_bus_call_method(bus, BUS_NAME, MANAGER_PATH, MOCK, "EmitSignal", Err(),
                                        nullptr, "sssav", MANAGER, member, "b", 1, "b",
                                        int(start)));
    }
    // PrepareForShutdownWithMetadata with a "type" entry.
    bool EmitShutdownWithType(bool start, const std::string& type) {
        return Check(sd_bus_call_method(bus, BUS_NAME, MANAGER_PATH, MOCK, "EmitSignal", Err(),
                                        nullptr, "sssav", MANAGER, "PrepareForShutdownWithMetadata",
                                        "ba{sv}", 2, "b", int(start), "a{sv}", 1, "type", "s",
                                        type.c_str()));
    }

  private:
    template <class Test> static bool Until(Test test) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!test()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    static bool WriteConfig(const std::string& path, const std::string& socket) {
        std::ofstream out(path);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <listen>unix:path="
            << socket
            << "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow user=\"*\"/>\n"
               "    <allow own=\"*\"/>\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
        return bool(out.flush());
    }

    pid_t Start(const std::vector<std::string>& argv) {
        PROCESS_RESULT started = RunProcess(argv, false);
        if (started.Error)
            error = "cannot start " + argv[0] + ": errno " + std::to_string(started.Error);
        return started.Pid;
    }

    // The rig's own connection, made to the private address only.
    bool Connect() {
        sd_bus* b = nullptr;
        if (sd_bus_new(&b) < 0) return false;
        if (sd_bus_set_address(b, address.c_str()) < 0 || sd_bus_set_bus_client(b, 1) < 0 ||
            sd_bus_start(b) < 0) {
            sd_bus_unref(b);
            return false;
        }
        bus = b;
        return true;
    }

    bool NameHasOwner() {
        sd_bus_message* reply = nullptr;
        int owned = 0;
        if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", Err(), &reply, "s",
                               BUS_NAME) >= 0)
            sd_bus_message_read(reply, "b", &owned);
        sd_bus_message_unref(reply);
        return owned != 0;
    }

    sd_bus_error* Err() {
        sd_bus_error_free(&busError);
        busError = SD_BUS_ERROR_NULL;
        return &busError;
    }
    bool Check(int r) {
        if (r >= 0) return true;
        callError = busError.message ? busError.message : "bus call failed";
        return false;
    }

    std::string address;
    std::string logPath;
    std::string error;
    std::string callError;
    pid_t daemon = 0;
    pid_t mock = 0;
    sd_bus* bus = nullptr;
    sd_bus_error busError = SD_BUS_ERROR_NULL;
};
