/*
 * Wraps the system's socket, poll and resolver calls for IPv4 datagrams. Errors come back as
 * values: -errno where the result is a descriptor or a port, and a plain errno where it is only a
 * status. Receiving is done in two steps, a poll with the time limit and then a read that cannot
 * block. Addresses stay in network byte order throughout, so only ports are converted.
 */
#include "platform/udp_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in ToSockaddr(const UdpEndpoint& endpoint) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = endpoint.Addr;
    sa.sin_port = htons(endpoint.Port);
    return sa;
}

// Descriptor 0 is free when standard input was closed; move the socket off it.
int AvoidZero(int fd) {
    if (fd != 0) return fd;
    // Takes the lowest free number from 1 up and sets close-on-exec on it, which a plain dup would
    // not do. The duplicate is the same socket and stays non-blocking.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
    // Saved because close can change errno.
    int error = errno;
    ::close(fd);
    return moved < 0 ? -error : moved;
}

bool WaitReadable(int fd, int timeoutMs, int& error) {
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, timeoutMs);
    // An interrupted wait is not resumed and sets no error, so UdpSocketReceive reports Nothing,
    // perhaps before the time is up.
    if (n < 0 && errno != EINTR) error = errno;
    return n > 0;
}

} // namespace

bool UdpSocketsWait(const int* fds, std::size_t count, int timeoutMs) {
    constexpr std::size_t MAX_SOCKETS = 4;
    pollfd p[MAX_SOCKETS] = {};
    // Only the first four descriptors are watched.
    count = std::min(count, MAX_SOCKETS);
    // poll skips negative descriptors, so an unused slot becomes -1. Left at 0 it would watch
    // standard input.
    for (std::size_t i = 0; i < count; ++i) p[i] = {fds[i] > 0 ? fds[i] : -1, POLLIN, 0};
    return ::poll(p, count, timeoutMs) > 0;
}

int UdpSocketCreate() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    fd = AvoidZero(fd);
    if (fd < 0) return fd;
    int on = 1;
    // Without this option the system refuses to send to a broadcast address.
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

int UdpSocketBind(int fd, std::uint16_t port) {
    // ToSockaddr copies the address as it is, so it has to be in network order already; the port
    // is converted there.
    sockaddr_in sa = ToSockaddr({htonl(INADDR_ANY), port});
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
}

void UdpSocketClose(int fd) {
    // Ignoring 0 and below lets a caller pass on "no socket" or the -errno of a failed create.
    if (fd > 0) ::close(fd);
}

int UdpSocketLocalPort(int fd) {
    sockaddr_in sa{};
    socklen_t size = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &size) != 0) return -errno;
    return ntohs(sa.sin_port);
}

int UdpSocketSendTo(int fd, const UdpEndpoint& to, const void* data, std::size_t length) {
    sockaddr_in sa = ToSockaddr(to);
    ssize_t n;
    do {
        n = ::sendto(fd, data, length, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (n < 0 && errno == EINTR);
    // The socket does not block, so a full send buffer shows up here as EAGAIN.
    return n < 0 ? errno : 0;
}

UdpWait UdpSocketReceive(int fd, void* buffer, std::size_t capacity, std::size_t& length,
                         UdpEndpoint& from, int timeoutMs, int& error) {
    error = 0;
    if (!WaitReadable(fd, timeoutMs, error)) return error ? UdpWait::Error : UdpWait::Nothing;
    sockaddr_in sa{};
    socklen_t size = sizeof sa;
    ssize_t n;
    do {
        // A datagram that poll announced can be gone by now, for example after a bad checksum, so
        // the read must not block, and EAGAIN counts as Nothing. The result is the number of bytes
        // stored: 10 bytes sent into a buffer of 4 give 4.
        n = ::recvfrom(fd, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return UdpWait::Nothing;
        error = errno;
        return UdpWait::Error;
    }
    length = static_cast<std::size_t>(n);
    from.Addr = sa.sin_addr.s_addr;
    from.Port = ntohs(sa.sin_port);
    return UdpWait::Datagram;
}

bool UdpResolveHost(const std::string& name, std::uint32_t& addr) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    // The cast holds because the hints ask for AF_INET results only.
    addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

bool UdpParseDotted(const std::string& text, std::uint32_t& addr) {
    in_addr_t value = ::inet_addr(text.c_str());
    if (value == INADDR_NONE) return false;
    addr = value;
    return true;
}

std::string UdpLocalHostName() {
    // The last byte is kept out of the call and stays zero, so the name is terminated even if it
    // was cut.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}
