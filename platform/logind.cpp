/*
 * Talks to logind over one system-bus connection held in Bus, whose address is also the userdata
 * of the signal callbacks. Calls that act or list are synchronous, and Failed turns their negative
 * sd-bus results into a positive errno and a readable text. Signals take another path:
 * WatchPowerSignals stores the handlers and subscribes, then ProcessSignals has to be called
 * repeatedly, because it dispatches the callbacks. The delay inhibitor is a separate descriptor
 * that works for as long as it stays open.
 */
#include "platform/logind.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace {

constexpr const char* LOGIN1 = "org.freedesktop.login1";
constexpr const char* MANAGER_PATH = "/org/freedesktop/login1";
constexpr const char* MANAGER = "org.freedesktop.login1.Manager";
constexpr const char* SESSION = "org.freedesktop.login1.Session";
constexpr const char* USER = "org.freedesktop.login1.User";

// sd-bus hands out malloc'ed strings and references; these free them on every path.
struct Text {
    char* Value = nullptr;
    ~Text() { std::free(Value); }
    // A failed property read leaves the pointer null, and a std::string must not be built from
    // null.
    std::string Get() const { return Value ? Value : ""; }
};
struct Message {
    sd_bus_message* Value = nullptr;
    ~Message() { sd_bus_message_unref(Value); }
};
struct BusError {
    sd_bus_error Value = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&Value); }
};

} // namespace

struct Logind::Bus {
    sd_bus* Connection = nullptr;
    sd_bus_slot* SleepSlot = nullptr;
    sd_bus_slot* ShutdownSlot = nullptr;
    sd_bus_slot* MetadataSlot = nullptr;
    SleepHandler OnSleep;
    ShutdownHandler OnShutdown;
    bool MetadataSeen = false; // a logind that sends the metadata form sends both forms
    BusError LastError;

    ~Bus() {
        // Slots go before the connection they are registered on; null ones, from a watch not set
        // up or stopped halfway, are accepted by the unref.
        for (sd_bus_slot* slot : {SleepSlot, ShutdownSlot, MetadataSlot}) sd_bus_slot_unref(slot);
        sd_bus_flush_close_unref(Connection);
    }

    // A fresh error record for the next call.
    sd_bus_error* Error() {
        // Without this reset, Failed could report the name and message of an earlier call, and the
        // old strings would leak.
        sd_bus_error_free(&LastError.Value);
        LastError.Value = SD_BUS_ERROR_NULL;
        return &LastError.Value;
    }

    std::string Property(const char* path, const char* iface, const char* name) {
        Text value;
        // The result code is ignored: a property that cannot be read gives an empty string.
        sd_bus_get_property_string(Connection, LOGIN1, path, iface, name, Error(), &value.Value);
        return value.Get();
    }
    bool Flag(const char* path, const char* iface, const char* name) {
        // sd-bus stores a 'b' value as a full int, so a bool here would be overrun; a failed read
        // leaves 0, hence false.
        int value = 0;
        sd_bus_get_property_trivial(Connection, LOGIN1, path, iface, name, Error(), 'b', &value);
        return value != 0;
    }
    // The user object of a session, from its "User" (uo) property.
    std::string UserPath(const char* sessionPath) {
        Message reply;
        if (sd_bus_get_property(Connection, LOGIN1, sessionPath, SESSION, "User", Error(),
                                &reply.Value, "(uo)") < 0)
            return "";
        std::uint32_t uid = 0;
        const char* path = nullptr;
        if (sd_bus_message_read(reply.Value, "(uo)", &uid, &path) < 0 || !path) return "";
        // The path points into the reply, so it is copied into the returned string before the
        // reply is released.
        return path;
    }
};

namespace {

int SleepSignal(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* bus = static_cast<Logind::Bus*>(userdata);
    int start = 0;
    // An unreadable message is dropped; passing it on with start still 0 would look like a resume.
    if (sd_bus_message_read(m, "b", &start) >= 0 && bus->OnSleep) bus->OnSleep(start != 0);
    return 0;
}

int ShutdownSignal(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* bus = static_cast<Logind::Bus*>(userdata);
    int start = 0;
    // Once the metadata form has been seen the plain form is ignored, otherwise the handler would
    // run twice for one shutdown.
    if (bus->MetadataSeen || sd_bus_message_read(m, "b", &start) < 0) return 0;
    if (bus->OnShutdown) bus->OnShutdown(start != 0, "");
    return 0;
}

// The "type" entry of the metadata dictionary (a{sv}), empty when it has none.
std::string MetadataType(sd_bus_message* m) {
    std::string type;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return type;
    // Entering gives 0 at the end of the array and a negative value on an error, so either ends
    // the loop.
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        const char* value = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0) break;
        // An entry has to be consumed whole before it can be exited, so the variant of an unwanted
        // key is skipped.
        if (key && std::strcmp(key, "type") == 0 && sd_bus_message_read(m, "v", "s", &value) >= 0)
            type = value ? value : "";
        else if (sd_bus_message_skip(m, "v") < 0)
            break;
        sd_bus_message_exit_container(m);
    }
    return type;
}

int MetadataSignal(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* bus = static_cast<Logind::Bus*>(userdata);
    int start = 0;
    if (sd_bus_message_read(m, "b", &start) < 0) return 0;
    // Set even when no handler is stored, and before one runs, so that a plain form arriving later
    // is already suppressed.
    bus->MetadataSeen = true;
    std::string type = MetadataType(m);
    if (bus->OnShutdown) bus->OnShutdown(start != 0, type);
    return 0;
}

} // namespace

Logind::Logind(std::unique_ptr<Bus> bus) : bus(std::move(bus)) {}

Logind::~Logind() {
    ReleaseDelayInhibitor();
}

std::unique_ptr<Logind> Logind::Connect(int& error) {
    auto bus = std::make_unique<Bus>();
    // sd-bus returns negative errno values, so -EACCES is handed to the caller as EACCES.
    int r = sd_bus_open_system(&bus->Connection);
    if (r < 0) {
        error = -r;
        return nullptr;
    }
    error = 0;
    // The constructor is private, which rules out make_unique here.
    return std::unique_ptr<Logind>(new Logind(std::move(bus)));
}

int Logind::Failed(int r) {
    const sd_bus_error& e = bus->LastError.Value;
    // A local failure, such as an unreadable reply, carries no bus message, so the errno supplies
    // the text. With a bus error named N and message M the result is "N: M".
    errorText = e.message ? e.message : std::strerror(-r);
    if (e.name) errorText = std::string(e.name) + ": " + errorText;
    return -r;
}

int Logind::PowerAction(const char* method) {
    // Not interactive: the agent runs without a user to ask for authorisation.
    int r = sd_bus_call_method(bus->Connection, LOGIN1, MANAGER_PATH, MANAGER, method, bus->Error(),
                               nullptr, "b", 0);
    return r < 0 ? Failed(r) : 0;
}

int Logind::PowerOff() {
    return PowerAction("PowerOff");
}
int Logind::Reboot() {
    return PowerAction("Reboot");
}
int Logind::Hibernate() {
    return PowerAction("Hibernate");
}

int Logind::TerminateSession(const std::string& id) {
    int r = sd_bus_call_method(bus->Connection, LOGIN1, MANAGER_PATH, MANAGER, "TerminateSession",
                               bus->Error(), nullptr, "s", id.c_str());
    return r < 0 ? Failed(r) : 0;
}

int Logind::CanPowerOff(std::string& answer) {
    // Cleared first, so a failed call does not leave an earlier answer behind.
    answer.clear();
    Message reply;
    int r = sd_bus_call_method(bus->Connection, LOGIN1, MANAGER_PATH, MANAGER, "CanPowerOff",
                               bus->Error(), &reply.Value, "");
    if (r < 0) return Failed(r);
    const char* value = nullptr;
    r = sd_bus_message_read(reply.Value, "s", &value);
    if (r < 0) return Failed(r);
    answer = value ? value : "";
    return 0;
}

int Logind::ListSessions(std::vector<LOGIND_SESSION>& sessions) {
    sessions.clear();
    Message reply;
    int r = sd_bus_call_method(bus->Connection, LOGIN1, MANAGER_PATH, MANAGER, "ListSessions",
                               bus->Error(), &reply.Value, "");
    if (r < 0) return Failed(r);
    r = sd_bus_message_enter_container(reply.Value, 'a', "(susso)");
    if (r < 0) return Failed(r);
    // Object paths, matched to sessions by index, for the property calls of the second pass.
    std::vector<std::string> paths;
    for (;;) {
        LOGIND_SESSION s;
        const char *id = nullptr, *name = nullptr, *seat = nullptr, *path = nullptr;
        r = sd_bus_message_read(reply.Value, "(susso)", &id, &s.Uid, &name, &seat, &path);
        if (r < 0) return Failed(r);
        // Zero marks the end of the array, not an error.
        if (r == 0) break;
        s.Id = id;
        s.Name = name;
        s.Seat = seat;
        sessions.push_back(s);
        paths.push_back(path);
    }
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        LOGIND_SESSION& s = sessions[i];
        const char* path = paths[i].c_str();
        // Each property is its own call, so the fields are not one snapshot. A session that ends
        // after the listing stays in the list with empty or false fields.
        s.State = bus->Property(path, SESSION, "State");
        s.Class = bus->Property(path, SESSION, "Class");
        s.Type = bus->Property(path, SESSION, "Type");
        s.Display = bus->Property(path, SESSION, "Display");
        s.Active = bus->Flag(path, SESSION, "Active");
        s.Remote = bus->Flag(path, SESSION, "Remote");
        // The runtime folder belongs to the user object, so it takes two steps: session to user
        // path, then user path to property.
        std::string user = bus->UserPath(path);
        if (!user.empty()) s.RuntimePath = bus->Property(user.c_str(), USER, "RuntimePath");
    }
    return 0;
}

int Logind::TakeDelayInhibitor() {
    // Taking it twice would overwrite the first descriptor, which could then no longer be closed.
    if (inhibitor >= 0) return 0;
    Message reply;
    int r = sd_bus_call_method(bus->Connection, LOGIN1, MANAGER_PATH, MANAGER, "Inhibit",
                               bus->Error(), &reply.Value, "ssss", "shutdown:sleep", "Warden",
                               "UPS shutdown steps", "delay");
    if (r < 0) return Failed(r);
    int fd = -1;
    r = sd_bus_message_read(reply.Value, "h", &fd);
    if (r < 0) return Failed(r);
    // The descriptor belongs to the reply; keep a copy of our own.
    inhibitor = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // The copy is numbered 3 or higher, so it cannot land on a closed standard stream, and it
    // closes on exec, so a started program does not prolong the delay.
    return inhibitor < 0 ? errno : 0;
}

void Logind::ReleaseDelayInhibitor() {
    if (inhibitor >= 0) ::close(inhibitor);
    // Back to -1, so a second release cannot close a number that has been reused since.
    inhibitor = -1;
}

int Logind::WatchPowerSignals(SleepHandler sleep, ShutdownHandler shutdown) {
    // The handlers are in place before the first match exists. Calling again replaces them and
    // keeps the existing subscriptions.
    bus->OnSleep = std::move(sleep);
    bus->OnShutdown = std::move(shutdown);
    struct Match {
        sd_bus_slot** Slot;
        const char* Member;
        sd_bus_message_handler_t Handler;
    };
    for (const Match& m :
         {Match{&bus->SleepSlot, "PrepareForSleep", SleepSignal},
          Match{&bus->ShutdownSlot, "PrepareForShutdown", ShutdownSignal},
          Match{&bus->MetadataSlot, "PrepareForShutdownWithMetadata", MetadataSignal}}) {
        // A repeated call, or one after a partial failure, adds only the missing matches; a second
        // match would run the handler twice per signal.
        if (*m.Slot) continue;
        int r = sd_bus_match_signal(bus->Connection, m.Slot, LOGIN1, MANAGER_PATH, MANAGER,
                                    m.Member, m.Handler, bus.get());
        if (r < 0) return Failed(r);
    }
    return 0;
}

int Logind::ProcessSignals(int timeoutMs) {
    int handled = 0;
    bool waited = false;
    for (;;) {
        // One call processes at most one message, so the loop drains the queue before it considers
        // waiting.
        int r = sd_bus_process(bus->Connection, nullptr);
        if (r < 0) return r;
        if (r > 0) {
            ++handled;
            continue;
        }
        // It waits at most once. Two signals already queued return 2 without waiting; on a quiet
        // bus, 500 ms pass and the result is 0.
        if (handled || waited) return handled;
        // sd-bus counts microseconds, so 500 becomes 500,000, and UINT64_MAX means no limit.
        // Widening before the multiplication keeps long timeouts from overflowing an int.
        std::uint64_t timeout = timeoutMs < 0 ? UINT64_MAX : std::uint64_t(timeoutMs) * 1000;
        r = sd_bus_wait(bus->Connection, timeout);
        if (r < 0) return r;
        waited = true;
    }
}
