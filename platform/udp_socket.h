// IPv4 datagram sockets and name lookups: the thin layer under the agent protocol's routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An IPv4 address in network byte order and a port in host order.
struct UdpEndpoint {
    std::uint32_t Addr = 0;
    std::uint16_t Port = 0;
};

// A non-blocking, close-on-exec UDP socket with SO_BROADCAST set. Returns the descriptor
// (never 0, so that 0 can stand for "no socket") or -errno.
int UdpSocketCreate();
// Binds to INADDR_ANY:port (0 lets the kernel pick). Returns 0 or errno.
int UdpSocketBind(int fd, std::uint16_t port);
void UdpSocketClose(int fd);
// The port the socket is bound to, or -errno.
int UdpSocketLocalPort(int fd);
// Sends one datagram. Returns 0 or errno.
int UdpSocketSendTo(int fd, const UdpEndpoint& to, const void* data, std::size_t length);

// Waits up to timeoutMs for a datagram on any of the sockets (a descriptor of 0 or less is left
// out). True when one has one waiting; false on a time-out or an interrupted wait.
bool UdpSocketsWait(const int* fds, std::size_t count, int timeoutMs);

enum class UdpWait { Datagram, Nothing, Error };
// Waits up to timeoutMs (0: only looks) for one datagram and takes it. A datagram longer than
// capacity is cut to capacity. Datagram: length and from are set (length 0 for an empty
// datagram); Nothing: none arrived in time; Error: error holds errno.
UdpWait UdpSocketReceive(int fd, void* buffer, std::size_t capacity, std::size_t& length,
                         UdpEndpoint& from, int timeoutMs, int& error);

// The first IPv4 address of a host name, looked up through the system resolver.
bool UdpResolveHost(const std::string& name, std::uint32_t& addr);
// Dotted text as inet_addr reads it; false for text it refuses (INADDR_NONE).
bool UdpParseDotted(const std::string& text, std::uint32_t& addr);
// This machine's host name, empty when it cannot be read.
std::string UdpLocalHostName();
