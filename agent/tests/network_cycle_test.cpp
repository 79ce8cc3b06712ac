#include "udp_rig.h"

#include "common/device_type.h"

#include <vector>

namespace {

class NetworkStep : public UdpRig {
  protected:
    void SetUp() override {
        UdpRig::SetUp();
        OpenServer();
        Configure(0, "Main UPS", DEVTYPE_KAVOR);
    }

    // Sends n good requests and waits until the server socket holds them all.
    void AskGood(int n) {
        for (int i = 0; i < n; ++i) Ask(GET_STATUS, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int Answers() {
        int count = 0;
        UDP_DATAGRAM answer;
        while (Take(peer, answer, nullptr, RIG_QUIET_MS)) {
            EXPECT_EQ(answer.Header.Ident, GET_STATUS);
            ++count;
        }
        return count;
    }
};

TEST_F(NetworkStep, BadDatagramsAreDroppedWhileGoodRequestsAreAnswered) {
    UDP_BUFFER good;
    ASSERT_TRUE(
        UDP_BuildDatagram(UDP_RequestHeader(GET_DEVDATA, 1, 0), UDP_MARKER, UDP_MARKER_SIZE, good));
    std::vector<BYTE> oversized(UDP_MAX_DATAGRAM + 500, 0);
    std::memcpy(oversized.data(), good.Data, good.Length);
    UDP_HEADER badRR = UDP_RequestHeader(GET_DEVDATA, 1, 0);
    badRR.RR = 7;
    UDP_BUFFER truncatedRQ;
    UDP_RQ rq{};
    ASSERT_TRUE(UDP_BuildDatagram(UDP_RequestHeader(SET_RQ, 1, 0), &rq, 100, truncatedRQ));
    UDP_BUFFER spoofedAnswer; // an answer nobody asked for, for a device with no record
    UDP_DEVDATA image{};
    ASSERT_TRUE(UDP_BuildDatagram(UDP_AnswerHeader(UDP_RequestHeader(GET_DEVDATA, 1, 0), 0), &image,
                                  sizeof image, spoofedAnswer));
    std::vector<BYTE> noise(300);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = BYTE(i * 37 + 11);

    struct Bad {
        const char* Name;
        const void* Data;
        std::size_t Length;
    };
    const Bad bad[] = {
        {"empty", good.Data, 0},
        {"shorter than a header", good.Data, 5},
        {"header only", good.Data, UDP_HEADER_SIZE},
        {"one byte too long", good.Data, good.Length + 1},
        {"oversized", oversized.data(), oversized.size()},
        {"neither request nor answer", &badRR, sizeof badRR},
        {"truncated raw request", truncatedRQ.Data, truncatedRQ.Length},
        {"unasked answer", spoofedAnswer.Data, spoofedAnswer.Length},
        {"noise", noise.data(), noise.size()},
    };
    const SM_DEV before = Record(0);
    for (int round = 0; round < 3; ++round) {
        for (const Bad& b : bad) {
            SCOPED_TRACE(b.Name);
            SendRaw(b.Data, b.Length, serverPort);
            SendRaw(good.Data, good.Length, serverPort);
            for (int i = 0; i < 2; ++i) ReceiveOne(PassiveSocket);
            UDP_DATAGRAM answer;
            ASSERT_TRUE(Take(peer, answer));
            EXPECT_EQ(answer.Header.Ident, GET_DEVDATA);
        }
    }
    EXPECT_TRUE(Quiet(peer));
    EXPECT_EQ(std::memcmp(&before, &Record(0), sizeof before), 0);
}

TEST_F(NetworkStep, SixDatagramsPerSocketAndStep) {
    AskGood(8);
    NetworkCycle();
    EXPECT_EQ(Answers(), 6);
    NetworkCycle();
    EXPECT_EQ(Answers(), 2);
}

TEST_F(NetworkStep, ServesOnTheClientSocketToo) {
    ActiveSocket = PassiveSocket;
    PassiveSocket = 0;
    AskGood(1);
    NetworkCycle();
    EXPECT_EQ(Answers(), 1);
}

// The SNMP library's UPS-off for a device with no frames: the slot is only cleared.
TEST_F(NetworkStep, SnmpSlotHasItsTurnWhenEnabledAndCommunicating) {
    auto waiting = [] {
        SM_SNMP_CMD& slot = SMHeader->SNMP;
        slot.SnmpDevice = 1;
        slot.SnmpDelay = 30;
        slot.SnmpCommand = 1;
    };
    waiting();
    NetworkCycle();
    EXPECT_EQ(SMHeader->SNMP.SnmpCommand, 1);
    INI.Network.SNMP = 1;
    NetworkCycle();
    EXPECT_EQ(SMHeader->SNMP.SnmpCommand, 0);
    waiting();
    NoComm = true;
    AskGood(1);
    NetworkCycle();
    EXPECT_EQ(SMHeader->SNMP.SnmpCommand, 1);
    EXPECT_EQ(Answers(), 1); // peers are still served
}

// Ports the kernel hands out and that are free again.
WORD FreePort() {
    int socket = UDP_OpenSocket(0);
    WORD port = UDP_SocketPort(socket);
    UDP_CloseSocket(socket);
    return port;
}

class OpenPorts : public UdpRig {};

TEST_F(OpenPorts, OpensWhatIsConfiguredAndTellsWhichFailed) {
    Configure(0, "Far UPS", DEVTYPE_KAVOR, CONN_TCPIP4);
    Configure(1, "Near UPS", DEVTYPE_KAVOR, CONN_SERIAL);
    INI.Network.Server = 1;
    int taken = UDP_OpenSocket(0);
    WORD takenPort = UDP_SocketPort(taken);
    struct Case {
        const char* Name;
        WORD Active, Passive;
        BYTE Server;
        int Result;
        bool ActiveOpen, PassiveOpen;
    };
    const Case cases[] = {
        {"both", FreePort(), FreePort(), 1, 0, true, true},
        {"no server", FreePort(), 0, 0, 0, true, false},
        {"no client port", 0, FreePort(), 1, 0, false, true},
        {"client port taken", takenPort, FreePort(), 1, 1, false, false},
        {"server port taken", FreePort(), takenPort, 1, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SMHeader->UdpActivePort = c.Active;
        SMHeader->UdpPassivePort = c.Passive;
        INI.Network.Server = c.Server;
        EXPECT_EQ(UDP_OpenPorts(), c.Result);
        EXPECT_EQ(RemoteDeviceCount, 1);
        EXPECT_EQ(ActiveSocket != 0, c.ActiveOpen);
        EXPECT_EQ(PassiveSocket != 0, c.PassiveOpen);
        if (c.ActiveOpen) {
            EXPECT_EQ(UDP_SocketPort(ActiveSocket), c.Active);
        }
        UDP_ClosePorts();
        EXPECT_EQ(ActiveSocket, 0);
        EXPECT_EQ(PassiveSocket, 0);
    }
    UDP_CloseSocket(taken);
}

} // namespace
