/*
 * Opens TCP connections without blocking for long, and moves bytes over them with results reduced
 * to a count, 0 for "would wait" and -1 for failure. TcpConnect resolves the host and tries the
 * addresses in order; each attempt starts a non-blocking connect and waits for it in short slices
 * through TcpWait, asking for cancellation between them. A failed attempt closes its own socket,
 * while a connected one passes to the caller, who ends it with TcpClose.
 */
#include "platform/tcp_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSliceMs = 250;

using Clock = std::chrono::steady_clock;

// Waits for the non-blocking connect on fd to finish; 0 when connected, else an errno.
int FinishConnect(int fd, int timeoutMs, const std::function<bool()>& cancelled) {
    // A fixed end time, so that slices and interrupted waits do not lengthen the limit.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (cancelled && cancelled()) return ECANCELED;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) return ETIMEDOUT;
        // A limit of 600 ms is waited out as about 250, 250 and 100 ms, with cancelled asked
        // before each slice.
        int ready = TcpWait(fd, true, std::min<int>(kSliceMs, static_cast<int>(left.count())));
        if (ready < 0) return errno;
        if (ready == 0) continue;
        int error = 0;
        socklen_t length = sizeof error;
        // Writable only means that the connect has ended. SO_ERROR tells how: 0 when connected,
        // else an errno such as ECONNREFUSED.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
        return error;
    }
}

// Connects one resolved address; the socket on success, else -1 with result filled in.
int ConnectAddress(const addrinfo& address, int timeoutMs, const std::function<bool()>& cancelled,
                   TcpConnectResult& result) {
    int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    address.ai_protocol);
    if (fd < 0) {
        result.Error = TcpConnectError::Socket;
        result.SysError = errno;
        return -1;
    }
    int error = 0;
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0)
        error = errno == EINPROGRESS ? FinishConnect(fd, timeoutMs, cancelled) : errno;
    if (error == 0) return fd;
    close(fd);
    result.Error = TcpConnectError::Connect;
    result.SysError = error;
    return -1;
}

} // namespace

bool IsIpAddress(const std::string& text) {
    // The 16 bytes of an IPv6 address also have room for the 4 of an IPv4 one, so one buffer
    // serves both tries.
    in6_addr address;
    return inet_pton(AF_INET, text.c_str(), &address) == 1 ||
           inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

TcpConnectResult TcpConnect(const std::string& host, std::uint16_t port, int timeoutMs,
                            const std::function<bool()>& cancelled) {
    TcpConnectResult result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = IsIpAddress(host) ? AI_NUMERICHOST : 0;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0 || !list) {
        result.Error = TcpConnectError::Resolve;
        // EAI_SYSTEM only says that errno holds the reason; other values are getaddrinfo's own
        // codes, not errnos.
        result.SysError = rc == EAI_SYSTEM ? errno : rc;
        return result;
    }
    // The time limit applies per address: three silent addresses at 5000 ms can take 15 seconds.
    // When none connects, result keeps the failure of the last one tried.
    for (addrinfo* entry = list; entry && result.Fd < 0; entry = entry->ai_next) {
        result.Fd = ConnectAddress(*entry, timeoutMs, cancelled, result);
        if (cancelled && cancelled()) break;
    }
    freeaddrinfo(list);
    if (result.Fd >= 0) {
        // Clears what an earlier address in the list may have left, such as a refused IPv6 attempt
        // before a working IPv4 one.
        result.Error = TcpConnectError::None;
        result.SysError = 0;
    }
    return result;
}

long TcpSend(int fd, const void* data, std::size_t size) {
    // With MSG_NOSIGNAL a closed peer gives an EPIPE error instead of raising SIGPIPE, which would
    // end the process by default.
    ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent >= 0) return sent;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

long TcpReceive(int fd, void* data, std::size_t size) {
    ssize_t got = recv(fd, data, size, 0);
    if (got > 0) return got;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    // recv's 0, the peer's orderly close, becomes -1 here because 0 already stands for "nothing
    // yet".
    return -1;
}

int TcpWait(int fd, bool forWrite, int timeoutMs) {
    pollfd entry{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    // poll takes a negative time as "wait forever", so it is raised to 0.
    int ready = poll(&entry, 1, std::max(timeoutMs, 0));
    if (ready < 0) return errno == EINTR ? 0 : -1;
    // An error or hang-up on the socket also counts as ready; the next socket call then reports
    // it.
    return ready > 0 ? 1 : 0;
}

void TcpClose(int fd) {
    if (fd >= 0) close(fd);
}
