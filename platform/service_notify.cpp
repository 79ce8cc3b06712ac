/*
 * Talks to the service manager through environment variables and a datagram socket. Each report
 * opens its own socket, sends one message and closes it, so no state is kept between calls.
 */
#include "platform/service_notify.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// "@name" is a socket in the abstract namespace; anything else must be an absolute path.
bool SocketAddress(const char* name, sockaddr_un& address, socklen_t& length) {
    size_t size = std::strlen(name);
    if (size < 2 || size >= sizeof(address.sun_path) || (name[0] != '/' && name[0] != '@'))
        return false;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name, size);
    // The kernel marks an abstract name by a leading zero byte, written here over the '@'.
    if (name[0] == '@') address.sun_path[0] = '\0';
    // Every byte within the length belongs to an abstract name, so the terminating zero is left
    // out: "@abc" counts 4 bytes.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size);
    return true;
}

} // namespace

int NotifyServiceManager(const char* state) {
    const char* name = std::getenv("NOTIFY_SOCKET");
    if (!name || !*name) return -1;
    sockaddr_un address;
    socklen_t length;
    if (!SocketAddress(name, address, length)) return EINVAL;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    ssize_t sent = ::sendto(fd, state, std::strlen(state), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&address), length);
    int error = sent < 0 ? errno : 0;
    ::close(fd);
    return error;
}

unsigned long long ServiceWatchdogInterval() {
    const char* usec = std::getenv("WATCHDOG_USEC");
    if (!usec || !*usec) return 0;
    const char* pid = std::getenv("WATCHDOG_PID");
    // A child process can inherit these variables; a pid other than ours means the watchdog is not
    // meant for us.
    if (pid && *pid && std::strtoll(pid, nullptr, 10) != ::getpid()) return 0;
    char* end = nullptr;
    unsigned long long interval = std::strtoull(usec, &end, 10);
    // Trailing text voids the value: "5000" gives 5000, "5000x" gives 0.
    return (*end == '\0') ? interval : 0;
}
