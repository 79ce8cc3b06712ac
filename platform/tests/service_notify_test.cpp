/*
 * Checks the two functions that talk to a service manager through environment variables:
 * NotifyServiceManager reads NOTIFY_SOCKET, and ServiceWatchdogInterval reads WATCHDOG_USEC and
 * WATCHDOG_PID. NotifyListener binds a datagram socket and sets NOTIFY_SOCKET for as long as it
 * lives, so it must exist before the send. The environment is shared by the whole process, so the
 * tests clear their variables at the end.
 */
#include "platform/service_notify.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A datagram socket standing in for the service manager's notify socket.
struct NotifyListener {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    explicit NotifyListener(const std::string& name) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        name.copy(address.sun_path, name.size());
        // A leading @ means an abstract address, whose first byte is zero and which has no file.
        // The length given to bind counts just the name, because further zero bytes would be part
        // of an abstract name.
        if (name[0] == '@') address.sun_path[0] = '\0';
        ::bind(fd, reinterpret_cast<sockaddr*>(&address),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size()));
        ::setenv("NOTIFY_SOCKET", name.c_str(), 1);
    }
    ~NotifyListener() {
        ::close(fd);
        ::unsetenv("NOTIFY_SOCKET");
    }
    std::string Receive() {
        char buffer[256];
        // A datagram sent within the machine is queued once the send returns, so a lost one gives
        // an empty string instead of a hang.
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
};

} // namespace

TEST(ServiceNotifyTest, SendsStateToPathAndAbstractSockets) {
    fs::path path = fs::temp_directory_path() / ("kestrel-notify-" + std::to_string(getpid()));
    for (const std::string& name : {path.string(), "@kestrel-notify-" + std::to_string(getpid())}) {
        NotifyListener listener(name);
        EXPECT_EQ(NotifyServiceManager("READY=1"), 0) << name;
        EXPECT_EQ(listener.Receive(), "READY=1") << name;
    }
    // Closing a socket leaves its file in place; the abstract one needs no removal.
    fs::remove(path);
}

TEST(ServiceNotifyTest, WithoutManagerOrWithBadAddressNothingIsSent) {
    ::unsetenv("NOTIFY_SOCKET");
    // -1 says that no manager is set, while a failed send gives a positive errno value.
    EXPECT_EQ(NotifyServiceManager("READY=1"), -1);
    ::setenv("NOTIFY_SOCKET", "relative/socket", 1);
    EXPECT_EQ(NotifyServiceManager("READY=1"), EINVAL);
    ::setenv("NOTIFY_SOCKET", "/nonexistent/kestrel/notify", 1);
    EXPECT_EQ(NotifyServiceManager("READY=1"), ENOENT);
    ::unsetenv("NOTIFY_SOCKET");
}

TEST(ServiceNotifyTest, WatchdogIntervalOnlyForThisProcess) {
    // The interval is in microseconds, so 30000000 is 30 seconds. An empty process ID counts as no
    // restriction, another process's ID gives 0, and "30s" is refused whole instead of being read
    // as 30.
    struct Case {
        const char* usec;
        std::string pid;
        unsigned long long expected;
    } cases[] = {
        {"30000000", "", 30000000},
        {"30000000", std::to_string(getpid()), 30000000},
        {"30000000", std::to_string(getpid() + 1), 0},
        {"30s", "", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        ::setenv("WATCHDOG_USEC", c.usec, 1);
        ::setenv("WATCHDOG_PID", c.pid.c_str(), 1);
        EXPECT_EQ(ServiceWatchdogInterval(), c.expected) << c.usec << " pid " << c.pid;
    }
    ::unsetenv("WATCHDOG_USEC");
    ::unsetenv("WATCHDOG_PID");
}
