// systemd-logind over the system bus (sd-bus): power-off, reboot, hibernation, the user
// sessions, and the signals before sleep and shutdown. DBUS_SYSTEM_BUS_ADDRESS, when set,
// names the bus, so tests point the layer at a private bus with a mock logind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct LOGIND_SESSION {
    std::string Id;
    std::uint32_t Uid = 0;
    std::string Name;        // the user's name
    std::string Seat;        // empty for a session without a seat
    std::string State;       // "active", "online" or "closing"
    std::string Class;       // "user", "greeter", "lock-screen", "background", ...
    std::string Type;        // "x11", "wayland", "tty", "mir", "unspecified", ...
    std::string Display;     // the X11 display, empty when none
    std::string RuntimePath; // the user's runtime folder (XDG_RUNTIME_DIR)
    bool Active = false;
    bool Remote = false;
};

// One bus connection; use it from one thread at a time.
class Logind {
  public:
    // Null on failure, with error set to the errno.
    static std::unique_ptr<Logind> Connect(int& error);
    ~Logind();
    Logind(const Logind&) = delete;
    Logind& operator=(const Logind&) = delete;

    // Each call returns 0 or an errno; ErrorText() then says what the bus answered.
    int PowerOff();
    int Reboot();
    int Hibernate();
    int TerminateSession(const std::string& id);
    int ListSessions(std::vector<LOGIND_SESSION>& sessions);
    // What logind answers this caller about powering off: "yes", "no", "challenge" (only
    // after authentication) or "na".
    int CanPowerOff(std::string& answer);

    // Holds off shutdown and sleep until ReleaseDelayInhibitor (logind waits at most its
    // InhibitDelayMaxSec), so the agent can act on PrepareForShutdown / PrepareForSleep.
    int TakeDelayInhibitor();
    void ReleaseDelayInhibitor();
    bool HoldsDelayInhibitor() const { return inhibitor >= 0; }

    // start: true before sleep, false after resume.
    using SleepHandler = std::function<void(bool start)>;
    // type: "poweroff", "reboot", ... where logind tells it (its metadata signal), else empty.
    using ShutdownHandler = std::function<void(bool start, const std::string& type)>;
    int WatchPowerSignals(SleepHandler sleep, ShutdownHandler shutdown);
    // Waits up to timeoutMs for bus traffic and runs the handlers of what arrived. Returns the
    // number of messages handled or -errno.
    int ProcessSignals(int timeoutMs);

    const std::string& ErrorText() const { return errorText; }

    struct Bus; // the sd-bus connection and signal slots, private to the implementation

  private:
    explicit Logind(std::unique_ptr<Bus> bus);
    int PowerAction(const char* method);
    int Failed(int r);

    std::unique_ptr<Bus> bus;
    int inhibitor = -1;
    std::string errorText;
};
