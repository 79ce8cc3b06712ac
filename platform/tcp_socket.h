// TCP client sockets over BSD sockets: non-blocking, with waits that the caller slices so it
// can give up early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

enum class TcpConnectError {
    None,
    Resolve, // the host name did not resolve
    Socket,  // no socket could be created
    Connect, // no address accepted the connection within the time
};

struct TcpConnectResult {
    int Fd = -1; // a connected, non-blocking socket when Error is None
    TcpConnectError Error = TcpConnectError::None;
    int SysError = 0; // errno or getaddrinfo code of the failure
};

// Resolves host (a dotted or colon address is taken as it is, else the name is looked up) and
// connects to each address in turn, each for at most timeoutMs. cancelled is asked between
// waits of at most 250 ms; when it answers true the attempt ends as a connect failure.
TcpConnectResult TcpConnect(const std::string& host, std::uint16_t port, int timeoutMs,
                            const std::function<bool()>& cancelled);

// True when text is a numeric IPv4 or IPv6 address.
bool IsIpAddress(const std::string& text);

// Moves up to size bytes without waiting. Returns the count moved (above 0), 0 when the call
// would have to wait, -1 on an error or, for TcpReceive, when the peer has closed.
long TcpSend(int fd, const void* data, std::size_t size);
long TcpReceive(int fd, void* data, std::size_t size);

// Waits up to timeoutMs for the socket to become readable (or writable). 1 ready, 0 time-out,
// -1 error.
int TcpWait(int fd, bool forWrite, int timeoutMs);

void TcpClose(int fd);
