/*
 * Carries whole messages between local processes and turns each system call's outcome into a
 * return value. A server listens, accepts and may ask who the peer is; a client connects, and from
 * then on both ends use the same send, receive and wait functions. Sending and receiving pass
 * MSG_DONTWAIT, so they return at once even on the blocking descriptors that connecting and
 * pairing give.
 */
#include "platform/seqpacket_socket.h"

#include "platform/object_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool Address(const std::string& path, sockaddr_un& sa) {
    sa = {};
    sa.sun_family = AF_UNIX;
    // The path needs room for its terminating zero: where sun_path has 108 bytes, 107 characters
    // still fit and 108 are refused.
    if (path.empty() || path.size() >= sizeof sa.sun_path) return false;
    std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// recv gives 0 both for an empty message and at the end; only the end sets the hang-up flags.
bool HungUp(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP));
}

int Fail(int fd) {
    int error = errno;
    if (fd >= 0) ::close(fd);
    return -error;
}

} // namespace

int SeqpacketListen(const std::string& path, int backlog, const char* group) {
    // The temporary name lies in the same directory, so the rename stays within one file system
    // and replaces the old entry atomically. With pid 42, "/run/a" is first bound as
    // "/run/a.new-42".
    std::string temporary = path + ".new-" + std::to_string(::getpid());
    sockaddr_un sa{};
    if (!Address(temporary, sa)) return -ENAMETOOLONG;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    ::unlink(temporary.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return Fail(fd);
    // Access is narrowed before listen and rename, so no client can connect while the mode is
    // still the one bind gave.
    int error = RestrictPathToGroup(temporary, group);
    if (!error && ::listen(fd, backlog) != 0) error = errno;
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        ::close(fd);
        return -error;
    }
    return fd;
}

int SeqpacketAccept(int listenFd) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return fd < 0 ? -errno : fd;
}

int SeqpacketConnect(const std::string& path) {
    sockaddr_un sa{};
    if (!Address(path, sa)) return -ENAMETOOLONG;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return Fail(fd);
    return fd;
}

int SeqpacketPair(int fds[2]) {
    return ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0 ? 0 : errno;
}

bool SeqpacketPeer(int fd, PEER_CREDENTIALS& peer) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
    peer = {cred.pid, cred.uid, cred.gid};
    return true;
}

int SeqpacketSend(int fd, const void* data, std::size_t length) {
    ssize_t sent = ::send(fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent < 0 ? errno : 0;
}

SeqpacketRead SeqpacketReceive(int fd, void* buffer, std::size_t capacity, std::size_t& length,
                               int& error) {
    // MSG_TRUNC makes recv return the message's full size: 300 bytes sent into a 256-byte buffer
    // give length 300, with 256 stored and the rest dropped.
    ssize_t got = ::recv(fd, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC);
    length = got > 0 ? static_cast<std::size_t>(got) : 0;
    if (got > 0) return SeqpacketRead::Message;
    if (got == 0) return HungUp(fd) ? SeqpacketRead::Closed : SeqpacketRead::Message;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return SeqpacketRead::Nothing;
    error = errno;
    return errno == ECONNRESET ? SeqpacketRead::Closed : SeqpacketRead::Error;
}

int SeqpacketWait(const std::vector<int>& fds, std::vector<char>& ready, int timeoutMs) {
    std::vector<pollfd> polls;
    for (int fd : fds) polls.push_back({fd, POLLIN, 0});
    int n = ::poll(polls.data(), polls.size(), timeoutMs);
    // Sized before the error check, so ready matches fds, all zero, even when poll fails.
    ready.assign(fds.size(), 0);
    if (n < 0) return errno == EINTR ? 0 : -errno;
    for (std::size_t i = 0; i < polls.size(); ++i) ready[i] = polls[i].revents != 0;
    return n;
}

bool SeqpacketClosedWithin(int fd, int timeoutMs) {
    // POLLIN is not asked for, so a waiting message does not end the wait early.
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & (POLLHUP | POLLRDHUP));
}

void SeqpacketClose(int fd) {
    if (fd >= 0) ::close(fd);
}
