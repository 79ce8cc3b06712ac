// Test rig: python3-dbusmock standing in for systemd's manager on the private bus that a
// MockLogind has set up, answering ListJobs with the jobs a test gives it.
#pragma once

#include "tests/rig/mock_logind.h"

#include <utility>
#include <vector>

// Joins a second mock process to the bus of a running MockLogind, and uses its own connection
// there to script that mock. Declare it after the MockLogind, so that it is destroyed first, while
// the bus still runs.
class MockSystemd {
  public:
    static constexpr const char* BUS_NAME = "org.freedesktop.systemd1";
    static constexpr const char* PATH = "/org/freedesktop/systemd1";
    static constexpr const char* MANAGER = "org.freedesktop.systemd1.Manager";

    // bus: the running rig whose private bus this mock joins. On failure Error() says why.
    explicit MockSystemd(const MockLogind& bus) {
        if (!bus.Error().empty()) {
            error = "the private bus is not there: " + bus.Error();
            return;
        }
        // The MockLogind constructor put its private address in this variable, which is also where
        // --system below makes the mock look for its bus.
        const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        // The chain stops at the first failure and may leave connection set; the destructor
        // releases it. The bus client flag has to be set before the start. No retry is needed,
        // since a MockLogind without an error has already connected.
        if (!address || sd_bus_new(&connection) < 0 ||
            sd_bus_set_address(connection, address) < 0 ||
            sd_bus_set_bus_client(connection, 1) < 0 || sd_bus_start(connection) < 0) {
            error = "cannot reach the private bus";
            return;
        }
        PROCESS_RESULT started = RunProcess({"/usr/bin/python3", "-m", "dbusmock", "--system", "-l",
                                             "/dev/null", BUS_NAME, PATH, MANAGER},
                                            false);
        pid = started.Pid;
        // A failed start skips the wait. Owning the name shows that the mock is on the bus and can
        // be addressed by SetJobs.
        if (started.Error || !Until([this] { return NameHasOwner(); }))
            error = "the mock systemd did not appear on the private bus (python3-dbusmock?)";
    }
    ~MockSystemd() {
        sd_bus_flush_close_unref(connection);
        // kill() takes 0 or a negative pid as a group of processes, so a mock that never started
        // must not reach it.
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        // Signal 0 only tests whether the pid exists. An ended child keeps its pid until it is
        // reaped, so this waits for that too, up to the limit in Until.
        Until([this] { return ::kill(pid, 0) != 0; });
    }
    MockSystemd(const MockSystemd&) = delete;
    MockSystemd& operator=(const MockSystemd&) = delete;

    const std::string& Error() const { return error; }

    // ListJobs answers these (unit, job type) pairs from now on, each job "waiting".
    bool SetJobs(const std::vector<std::pair<std::string, std::string>>& jobs) {
        // Builds Python code that the mock runs on ListJobs, with ret as the answer. One pair
        // ("a.service", "start") gives ret = [(1, 'a.service', 'start', 'waiting', '.../job/1',
        // '.../unit/u1'),], with PATH in place of the dots; no pairs give an empty list. The texts
        // go in unescaped, so they must hold no single quote or backslash.
        std::string code = "ret = [";
        int id = 0;
        for (const auto& [unit, type] : jobs) {
            ++id;
            const std::string number = std::to_string(id);
            code.append("(").append(number).append(", '").append(unit).append("', '");
            code.append(type).append("', 'waiting', '").append(PATH).append("/job/");
            code.append(number).append("', '").append(PATH).append("/unit/u").append(number);
            code.append("'),");
        }
        code += "]";
        sd_bus_error e = SD_BUS_ERROR_NULL;
        int r = sd_bus_call_method(connection, BUS_NAME, PATH, "org.freedesktop.DBus.Mock",
                                   "AddMethod", &e, nullptr, "sssss", MANAGER, "ListJobs", "",
                                   "a(usssoo)", code.c_str());
        sd_bus_error_free(&e);
        return r >= 0;
    }

  private:
    // Tests before looking at the clock, so the condition is tried at least once.
    template <class Test> static bool Until(Test test) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!test()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // A failed call leaves owned at 0 and so counts as "not yet"; Until then asks again.
    bool NameHasOwner() {
        sd_bus_message* reply = nullptr;
        int owned = 0;
        if (sd_bus_call_method(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                               BUS_NAME) >= 0)
            sd_bus_message_read(reply, "b", &owned);
        sd_bus_message_unref(reply);
        return owned != 0;
    }

    std::string error;
    sd_bus* connection = nullptr;
    pid_t pid = 0;
};
