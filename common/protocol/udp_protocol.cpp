/*
 * Opens the UDP sockets and moves datagrams through them. UDP_SendRequest picks the body by type,
 * works out the destination, builds the datagram and notes what was asked, for UDP_MatchAnswer,
 * before handing over to UDP_SendDatagram; a datagram that is already built can go there directly.
 * UDP_ReceiveDatagram returns raw bytes and their sender, and the bytes still have to pass
 * UDP_ParseDatagram. The send and receive routines take a socket of 0 or less as none. The host
 * address text is shared state, kept under HostIPLock and refreshed by each successful
 * UDP_OpenSocket.
 */
#include "common/protocol/udp_protocol.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/debug_print.h"
#include "platform/udp_socket.h"

int UdpTraceLevel = 0;

namespace {

constexpr DWORD LIMITED_BROADCAST = 0xFFFFFFFF;

std::mutex HostIPLock;
std::string HostIPText;

void TraceBytes(const BYTE* data, std::size_t length) {
    // Below level 4 at most the first 30 bytes are shown: one line of 17 and one of 13.
    std::size_t shown = UdpTraceLevel >= 4 ? length : std::min<std::size_t>(length, 30);
    std::string line;
    for (std::size_t i = 0; i < shown; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", data[i]);
        line += hex;
        if (i % 17 == 16 || i + 1 == shown) line += '\n';
    }
    DebugPrint(line.c_str());
}

// The lookup runs before the lock is taken, so a slow resolver does not hold up UDP_HostIP. A
// failed lookup stores an empty text over the earlier address.
void RememberHostIP() {
    std::string name = UdpLocalHostName();
    auto addr = UDP_GetHost(name);
    std::string text = addr ? UDP_AddrToText(*addr) : "";
    if (UdpTraceLevel >= 2) DebugPrintf("%s [%s] ... ", name.c_str(), text.c_str());
    std::lock_guard lock(HostIPLock);
    HostIPText = text;
}

// Also true for an empty name, which is how UDP_GetHost skips the lookup for it.
bool OnlyDigitsAndDots(std::string_view name) {
    return name.find_first_not_of("0123456789.") == std::string_view::npos;
}

// The payload a request type carries, or nullptr when the given one does not fit it.
const void* RequestPayload(WORD type, const void* payload, std::size_t& length) {
    switch (type) {
    case GET_IDENTIF:
    case GET_STATUS:
    case GET_DEVDATA:
    case GET_BROWSEDATA:
    case GET_BROWSEDATA_TO:
        if (length != 0) return nullptr;
        // length works both ways: the caller passes 0 and gets back the marker's 6 bytes to send.
        length = UDP_MARKER_SIZE;
        return UDP_MARKER;
    case SET_RQ:
        return length == sizeof(UDP_RQ) ? payload : nullptr;
    case SET_UPSSHUTDOWN:
        return length == sizeof(UDP_SHUTDOWN) ? payload : nullptr;
    case SET_UPSCOMMAND:
        return length == sizeof(UDP_COMMAND) ? payload : nullptr;
    default:
        return nullptr;
    }
}

std::optional<DWORD> ResolveAddress(std::string_view address) {
    // Dotted text yields none here without a lookup and goes on to UdpParseDotted, as does a name
    // that did not resolve.
    if (auto host = UDP_GetHost(address)) return host;
    DWORD addr = 0;
    if (!UdpParseDotted(std::string(address), addr)) return std::nullopt;
    return addr;
}

// Where a request goes: address and port, or none when either is unusable.
std::optional<UDP_PEER> RequestPeer(WORD type, std::string_view address, BYTE kind, WORD port) {
    bool browse = type == GET_BROWSEDATA || type == GET_BROWSEDATA_TO;
    // Browse requests use port as given, and kind plays no part. The port is settled first so that
    // an unusable one costs no name lookup.
    WORD to = browse ? port : UDP_RequestPort(port, kind);
    if (to == 0) return std::nullopt;
    if (type == GET_BROWSEDATA) return UDP_PEER{LIMITED_BROADCAST, to};
    auto addr = ResolveAddress(address);
    if (!addr) return std::nullopt;
    return UDP_PEER{*addr, to};
}

} // namespace

WORD UDP_ClientPort(WORD port) {
    // 65533 gives 65535, the highest port; anything above would wrap in a WORD.
    return port <= 65533 ? WORD(port + 2) : 0;
}

WORD UDP_RequestPort(WORD port, BYTE kind) {
    int below = kind == CONN_TCPIP ? 0 : kind == CONN_TCPIP2 ? 2 : kind == CONN_TCPIP4 ? 4 : -1;
    // Port 5000 gives 5000, 4998 or 4996 by kind. With an offset of 4, port 4 is refused, since it
    // would leave 0.
    if (below < 0 || port <= below) return 0;
    return WORD(port - below);
}

int UDP_OpenSocket(WORD port) {
    int fd = UdpSocketCreate();
    if (fd < 0) {
        DebugPrintf("UDP socket: %s\n", std::strerror(-fd));
        return 0;
    }
    if (int error = UdpSocketBind(fd, port)) {
        DebugPrintf("\n\rBind UDP socket on port %u error %u [%X] !", port, error, error);
        // The descriptor stays open after a failed bind and would leak without this.
        UdpSocketClose(fd);
        return 0;
    }
    RememberHostIP();
    return fd;
}

void UDP_CloseSocket(int socket) {
    UdpSocketClose(socket);
}

WORD UDP_SocketPort(int socket) {
    int port = socket > 0 ? UdpSocketLocalPort(socket) : -1;
    return port > 0 ? WORD(port) : 0;
}

std::string UDP_HostIP() {
    std::lock_guard lock(HostIPLock);
    return HostIPText;
}

std::optional<DWORD> UDP_GetHost(std::string_view name) {
    if (OnlyDigitsAndDots(name)) return std::nullopt;
    DWORD addr = 0;
    if (!UdpResolveHost(std::string(name), addr)) return std::nullopt;
    return addr;
}

const char* UDP_AddrToText(DWORD addr) {
    thread_local char text[16];
    const auto* b = reinterpret_cast<const BYTE*>(&addr); // network order: first byte first
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

int UDP_SendRequest(int socket, WORD type, std::string_view address, WORD dev, const void* payload,
                    std::size_t length, BYTE kind, WORD password, WORD port, UDP_ASKED* asked) {
    if (socket <= 0) return UDP_SEND_NO_SOCKET;
    const void* body = RequestPayload(type, payload, length);
    if (!body) return UDP_SEND_BAD_PAYLOAD;
    auto to = RequestPeer(type, address, kind, port);
    if (!to) {
        if (UdpTraceLevel >= 2 || Debug.Log)
            DebugPrintf("ERROR  : Bad request IP address [%.*s] for device [%u] ",
                        int(address.size()), address.data(), dev);
        return UDP_SEND_BAD_ADDRESS;
    }
    bool browse = type == GET_BROWSEDATA || type == GET_BROWSEDATA_TO;
    WORD ident = browse ? WORD(GET_BROWSEDATA) : type;
    UDP_HEADER header = UDP_RequestHeader(ident, dev, browse ? 0 : password);
    UDP_BUFFER datagram;
    // The result needs no test: the largest body, a UDP_RQ of 286 bytes, makes 302 with the
    // header, far below the 2500 limit.
    UDP_BuildDatagram(header, body, length, datagram);
    UDP_TraceHeader(header);
    // Filled before the send, so it is set even when sending fails, but untouched on the early
    // returns above. For GET_BROWSEDATA_TO it holds 16, which leads UDP_MatchAnswer to its browse
    // branch.
    if (asked) *asked = UDP_ASKED{*to, ident, dev, WORD(header.Password)};
    if (UdpTraceLevel >= 2)
        DebugPrintf("UDP  : Send REQUEST packet type %u to [%s] ... OK ", type,
                    UDP_AddrToText(to->Addr));
    return UDP_SendDatagram(socket, *to, datagram);
}

int UDP_SendDatagram(int socket, const UDP_PEER& to, const UDP_BUFFER& datagram) {
    if (socket <= 0) return UDP_SEND_NO_SOCKET;
    if (UdpTraceLevel >= 3) {
        DebugPrintf("sent %d bytes to %s: \n", int(datagram.Length), UDP_AddrToText(to.Addr));
        TraceBytes(datagram.Data, datagram.Length);
    }
    int error = UdpSocketSendTo(socket, {to.Addr, to.Port}, datagram.Data, datagram.Length);
    if (error == 0) return UDP_SEND_OK;
    if (UdpTraceLevel >= 4) DebugPrintf(" Function: sendto Error: %u ", error);
    return UDP_SEND_FAILED;
}

int UDP_ReceiveDatagram(int socket, UDP_RECEIVED& received, int timeoutMs) {
    if (socket <= 0) return 9;
    UdpEndpoint from;
    int error = 0;
    UDP_BUFFER& d = received.Datagram;
    switch (UdpSocketReceive(socket, d.Data, sizeof d.Data, d.Length, from, timeoutMs, error)) {
    case UdpWait::Nothing:
        return 1;
    case UdpWait::Error:
        return 2;
    case UdpWait::Datagram:
        break;
    }
    // Set only for a taken datagram; after a result of 1 or 2 From keeps its old value.
    received.From = {from.Addr, from.Port};
    if (UdpTraceLevel >= 3) {
        DebugPrintf("received %d bytes from %s: \n", int(d.Length), UDP_AddrToText(from.Addr));
        TraceBytes(d.Data, d.Length);
    }
    return 0;
}

void UDP_TraceHeader(const UDP_HEADER& h) {
    if (UdpTraceLevel < 4) return;
    // Copied to plain integers because the header's fields are LE16 and LE32, while the format
    // expects unsigned values.
    unsigned ident = h.Ident, dev = h.Dev, actual = h.ActualPacket, total = h.TotalPackets;
    unsigned long size = h.Size;
    unsigned password = h.Password, rr = h.RR;
    DebugPrintf("\nUDP header:  \n  Ident: %u [%X]\n  Dev: %u [%X]\n  ActualPacket: %u [%X]"
                "\n  TotalPackets: %u [%X]\n  Size: %lu [%lX]\n  Password: %u [%X]\n  RR: %u [%X]",
                ident, ident, dev, dev, actual, actual, total, total, size, size, password,
                password, rr, rr);
}
