/*
 * Exercises the UDP layer over real loopback sockets, from port rules and host names to full
 * request and answer trips. The fixture opens a client and a server on ports chosen by the kernel;
 * a test sends with UDP_SendRequest, takes the datagram at the other end, parses it and may answer
 * to the sender's address. The UDP_ASKED filled in while sending is later compared with the
 * answer's origin and header. Refused requests are checked both by their result and by silence at
 * the server.
 */
#include "common/protocol/udp_protocol.h"

#include <cstring>
#include <gtest/gtest.h>

#include "platform/udp_socket.h"

namespace {

constexpr int WAIT_MS = 2000; // every wait for a datagram on loopback ends by then

// Copying the bytes gives network order on a host of either byte order.
DWORD Loopback() {
    const BYTE bytes[4] = {127, 0, 0, 1};
    DWORD addr;
    std::memcpy(&addr, bytes, 4);
    return addr;
}

TEST(UdpPorts, FollowTheConnectionKind) {
    // The client port is two above the given one: 65533 gives 65535, but 65534 would pass the top
    // of the range and gives 0, meaning no port.
    EXPECT_EQ(UDP_ClientPort(33000), 33002);
    EXPECT_EQ(UDP_ClientPort(65533), 65535);
    EXPECT_EQ(UDP_ClientPort(65534), 0);
    struct Case {
        WORD Port;
        BYTE Kind;
        WORD To;
    };
    // CONN_TCPIP keeps the port, CONN_TCPIP2 takes off 2 and CONN_TCPIP4 takes off 4. Other kinds
    // give 0, and so does a subtraction that leaves nothing: 2 - 2 is 0, whereas 5 - 4 leaves the
    // usable port 1.
    const Case cases[] = {
        {33000, CONN_TCPIP, 33000}, {33000, CONN_TCPIP2, 32998}, {33000, CONN_TCPIP4, 32996},
        {33000, CONN_SERIAL, 0},    {33000, CONN_SNMP, 0},       {33000, 6, 0},
        {0, CONN_TCPIP, 0},         {2, CONN_TCPIP2, 0},         {5, CONN_TCPIP4, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UDP_RequestPort(c.Port, c.Kind), c.To) << c.Port << " kind " << int(c.Kind);
}

TEST(UdpNames, DigitsAndDotsAreNeverLookedUp) {
    EXPECT_FALSE(UDP_GetHost(""));
    EXPECT_FALSE(UDP_GetHost("127.0.0.1")); // the resolver would have answered this one
    EXPECT_FALSE(UDP_GetHost("1.2.3.256"));
    auto local = UDP_GetHost("localhost");
    ASSERT_TRUE(local);
    EXPECT_STREQ(UDP_AddrToText(*local), "127.0.0.1");
    EXPECT_STREQ(UDP_AddrToText(0xFFFFFFFF), "255.255.255.255");
}

// Two sockets on ports the kernel picks: the client asks, the server answers.
class UdpLoopback : public ::testing::Test {
  protected:
    void SetUp() override {
        // Port 0 asks the kernel for a free port, so test runs don't collide. A result of 0 would
        // mean that no socket was opened.
        client = UDP_OpenSocket(0);
        server = UDP_OpenSocket(0);
        ASSERT_GT(client, 0);
        ASSERT_GT(server, 0);
        serverPort = UDP_SocketPort(server);
        ASSERT_GT(serverPort, 4);
    }
    void TearDown() override {
        UDP_CloseSocket(client);
        UDP_CloseSocket(server);
    }

    // The next datagram on socket, parsed.
    UDP_PARSE_RESULT Take(int socket, UDP_RECEIVED& received, UDP_DATAGRAM& parsed) {
        EXPECT_EQ(UDP_ReceiveDatagram(socket, received, WAIT_MS), 0);
        return UDP_ParseDatagram(received.Datagram.Data, received.Datagram.Length, parsed);
    }

    // The server's answer to a parsed request, echoing its password.
    void AnswerDevData(const UDP_RECEIVED& request, const UDP_DATAGRAM& parsed) {
        UDP_DEVDATA image{};
        std::memcpy(image.Image + 2, "OK", 2);
        UDP_BUFFER answer;
        ASSERT_TRUE(UDP_BuildDatagram(UDP_AnswerHeader(parsed.Header, parsed.Header.Password),
                                      &image, sizeof image, answer));
        EXPECT_EQ(answer.Length, 692u);
        EXPECT_EQ(UDP_SendDatagram(server, request.From, answer), UDP_SEND_OK);
    }

    int client = 0;
    int server = 0;
    WORD serverPort = 0;
};

TEST_F(UdpLoopback, DeviceDataRoundTripForEachConnectionKind) {
    struct Case {
        BYTE Kind;
        int Above; // the sender's own Port lies this far above the server's
        const char* Address;
    };
    const Case cases[] = {
        {CONN_TCPIP, 0, "127.0.0.1"}, {CONN_TCPIP2, 2, "127.0.0.1"}, {CONN_TCPIP4, 4, "localhost"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Kind));
        // The kernel may pick a port near the top; 65533 + 4 would wrap around in a WORD, so such
        // a case is skipped.
        if (serverPort + c.Above > 65535) continue;
        UDP_ASKED asked;
        // The port passed is raised by what the kind takes off again. With the server on 40000,
        // CONN_TCPIP4 is given 40004 and the datagram still goes to 40000, which is also the port
        // that asked must record.
        ASSERT_EQ(UDP_SendRequest(client, GET_DEVDATA, c.Address, 3, nullptr, 0, c.Kind, 0x1234,
                                  WORD(serverPort + c.Above), &asked),
                  UDP_SEND_OK);
        EXPECT_EQ(asked.Peer, (UDP_PEER{Loopback(), serverPort}));

        UDP_RECEIVED request;
        UDP_DATAGRAM parsed;
        ASSERT_EQ(Take(server, request, parsed), UDP_PARSE_OK);
        EXPECT_EQ(request.Datagram.Length, 22u);
        // In a request Size counts the whole datagram, 16 + 6 = 22; in the answer below it counts
        // the payload alone, 676.
        EXPECT_EQ(parsed.Header.Size, 22u);
        EXPECT_EQ(parsed.Header.Ident, GET_DEVDATA);
        EXPECT_EQ(parsed.Header.Dev, 3);
        EXPECT_EQ(parsed.Header.Password, 0x1234);
        EXPECT_EQ(std::memcmp(parsed.Payload.Marker, "**0200", 6), 0);
        AnswerDevData(request, parsed);

        UDP_RECEIVED answer;
        ASSERT_EQ(Take(client, answer, parsed), UDP_PARSE_OK);
        EXPECT_EQ(parsed.Header.Size, 676u);
        EXPECT_EQ(UDP_MatchAnswer(asked, answer.From, parsed), UDP_MATCH_DATA);
        EXPECT_STREQ(reinterpret_cast<const char*>(parsed.Payload.DevData.Image + 2), "OK");
    }
}

TEST_F(UdpLoopback, ForgedAnswerFromAnotherPortIsNotMatched) {
    UDP_ASKED asked;
    ASSERT_EQ(UDP_SendRequest(client, GET_DEVDATA, "127.0.0.1", 1, nullptr, 0, CONN_TCPIP, 7,
                              serverPort, &asked),
              UDP_SEND_OK);
    UDP_RECEIVED request;
    UDP_DATAGRAM parsed;
    ASSERT_EQ(Take(server, request, parsed), UDP_PARSE_OK);

    // This third socket copies everything right: address, type, device and password. The datagram
    // therefore parses, and only its source port tells it apart from the server's answer.
    int forger = UDP_OpenSocket(0);
    ASSERT_GT(forger, 0);
    UDP_DEVDATA image{};
    UDP_BUFFER forged;
    UDP_BuildDatagram(UDP_AnswerHeader(parsed.Header, 7), &image, sizeof image, forged);
    EXPECT_EQ(UDP_SendDatagram(forger, request.From, forged), UDP_SEND_OK);
    UDP_CloseSocket(forger);

    UDP_RECEIVED answer;
    ASSERT_EQ(Take(client, answer, parsed), UDP_PARSE_OK);
    EXPECT_EQ(UDP_MatchAnswer(asked, answer.From, parsed), UDP_MATCH_WRONG_PORT);
}

TEST_F(UdpLoopback, CommandRequestsCarryTheirRecord) {
    UDP_SHUTDOWN shutdown{};
    shutdown.Delay = 1;
    shutdown.Reboot = UDP_NO_REBOOT;
    ASSERT_EQ(UDP_SendRequest(client, SET_UPSSHUTDOWN, "127.0.0.1", 2, &shutdown, sizeof shutdown,
                              CONN_TCPIP, 0x55, serverPort),
              UDP_SEND_OK);
    UDP_RQ rq{};
    rq.Busy = 1;
    rq.RQCode = 3002;
    rq.RQLength = 5;
    ASSERT_EQ(UDP_SendRequest(client, SET_RQ, "127.0.0.1", 2, &rq, sizeof rq, CONN_TCPIP, 0x55,
                              serverPort),
              UDP_SEND_OK);

    // Both requests are already waiting at the server and are taken in the order sent: 16 + 4 = 20
    // bytes for the shutdown, 16 + 286 = 302 for the SET_RQ record.
    UDP_RECEIVED received;
    UDP_DATAGRAM parsed;
    ASSERT_EQ(Take(server, received, parsed), UDP_PARSE_OK);
    EXPECT_EQ(received.Datagram.Length, 20u);
    EXPECT_EQ(parsed.Payload.Shutdown.Reboot, 0xFFFF);
    ASSERT_EQ(Take(server, received, parsed), UDP_PARSE_OK);
    EXPECT_EQ(received.Datagram.Length, 302u);
    EXPECT_EQ(parsed.Header.Size, 302u);
    EXPECT_EQ(parsed.Payload.Rq.RQCode, 3002);
}

TEST_F(UdpLoopback, RefusedRequestsSendNothing) {
    UDP_SHUTDOWN shutdown{};
    struct Case {
        const char* Name;
        int Socket;
        WORD Type;
        const char* Address;
        const void* Payload;
        std::size_t Length;
        BYTE Kind;
        int Result;
    };
    // Each row has one thing wrong. A GET_DEVDATA request gets its marker from the sending code,
    // so a payload from the caller is refused.
    const Case cases[] = {
        {"no socket", 0, GET_DEVDATA, "127.0.0.1", nullptr, 0, CONN_TCPIP, UDP_SEND_NO_SOCKET},
        {"part above 255", client, GET_DEVDATA, "127.0.0.256", nullptr, 0, CONN_TCPIP,
         UDP_SEND_BAD_ADDRESS},
        {"empty address", client, GET_DEVDATA, "", nullptr, 0, CONN_TCPIP, UDP_SEND_BAD_ADDRESS},
        {"serial kind", client, GET_DEVDATA, "127.0.0.1", nullptr, 0, CONN_SERIAL,
         UDP_SEND_BAD_ADDRESS},
        {"payload on a marker request", client, GET_DEVDATA, "127.0.0.1", &shutdown, 4, CONN_TCPIP,
         UDP_SEND_BAD_PAYLOAD},
        {"short shutdown record", client, SET_UPSSHUTDOWN, "127.0.0.1", &shutdown, 3, CONN_TCPIP,
         UDP_SEND_BAD_PAYLOAD},
        {"type with no request", client, UDP_ERROR, "127.0.0.1", nullptr, 0, CONN_TCPIP,
         UDP_SEND_BAD_PAYLOAD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UDP_SendRequest(c.Socket, c.Type, c.Address, 1, c.Payload, c.Length, c.Kind, 0,
                                  serverPort),
                  c.Result)
            << c.Name;
    UDP_RECEIVED received;
    // A result of 1 means nothing came within the wait, here 200 ms, so none of the rows above
    // reached the server.
    EXPECT_EQ(UDP_ReceiveDatagram(server, received, 200), 1);
}

TEST_F(UdpLoopback, ZeroLengthDatagramIsTakenAndDoesNotBlockTheNext) {
    // Goes straight to the socket layer, since a request built by UDP_SendRequest has at least a
    // header. The empty datagram must count as received, or the request behind it would not be
    // reached.
    ASSERT_EQ(UdpSocketSendTo(client, {Loopback(), serverPort}, "", 0), 0);
    ASSERT_EQ(
        UDP_SendRequest(client, GET_IDENTIF, "127.0.0.1", 1, nullptr, 0, CONN_TCPIP, 0, serverPort),
        UDP_SEND_OK);
    UDP_RECEIVED received;
    UDP_DATAGRAM parsed;
    EXPECT_EQ(Take(server, received, parsed), UDP_PARSE_EMPTY);
    EXPECT_EQ(received.Datagram.Length, 0u);
    EXPECT_EQ(Take(server, received, parsed), UDP_PARSE_OK);
    EXPECT_EQ(parsed.Header.Ident, GET_IDENTIF);
    EXPECT_EQ(UDP_ReceiveDatagram(server, received, 0), 1);
}

TEST_F(UdpLoopback, PortInUseIsRefused) {
    EXPECT_EQ(UDP_OpenSocket(serverPort), 0);
    UDP_RECEIVED received;
    // Without a socket the result differs from the 1 that means no datagram, so a caller can tell
    // the two apart.
    EXPECT_EQ(UDP_ReceiveDatagram(0, received, 0), 9);
    EXPECT_EQ(UDP_SendDatagram(0, {Loopback(), serverPort}, UDP_BUFFER{}), UDP_SEND_NO_SOCKET);
}

} // namespace
