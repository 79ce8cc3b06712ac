/*
 * Exercises the agent's UDP side through real sockets: how much one network step takes, the
 * network thread, the opening of ports, and the receive path under malformed datagrams. A test
 * puts datagrams on a socket, runs a step or receives by hand, then counts or parses what comes
 * back to the sender. Sockets, device records, settings and wait times are globals shared with the
 * code under test, so fixtures set them before a test and put back the waits they shorten. UDP
 * reports nothing about a dropped datagram, so a drop is shown by silence, by unchanged records,
 * or by a later good request that still gets its answer.
 */
#include "udp_rig.h"

#include "agent/shutdown/ups_commands.h"
#include "common/config/device_type.h"

#include <atomic>
#include <random>
#include <utility>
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
        // Without the pause a step run straight after the sends could find fewer than n requests,
        // and the exact counts the tests expect would vary.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Takes answers from the peer socket until none arrives for RIG_QUIET_MS. It therefore empties
    // the socket, so the next count starts from zero, and each call costs one quiet period.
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

// Each bad datagram is followed at once by a good one, and just one answer may come back. Three
// rounds show that no earlier bad datagram leaves the receive path in a worse state.
TEST_F(NetworkStep, BadDatagramsAreDroppedWhileGoodRequestsAreAnswered) {
    UDP_BUFFER good;
    ASSERT_TRUE(
        UDP_BuildDatagram(UDP_RequestHeader(GET_DEVDATA, 1, 0), UDP_MARKER, UDP_MARKER_SIZE, good));
    // Starts with a complete good datagram, so its header is valid and the length alone is wrong.
    std::vector<BYTE> oversized(UDP_MAX_DATAGRAM + 500, 0);
    std::memcpy(oversized.data(), good.Data, good.Length);
    UDP_HEADER badRR = UDP_RequestHeader(GET_DEVDATA, 1, 0);
    badRR.RR = 7;
    UDP_BUFFER truncatedRQ;
    UDP_RQ rq{};
    // Only the first 100 bytes of the record go in: the header is a proper SET_RQ request, but the
    // payload stops early.
    ASSERT_TRUE(UDP_BuildDatagram(UDP_RequestHeader(SET_RQ, 1, 0), &rq, 100, truncatedRQ));
    UDP_BUFFER spoofedAnswer; // an answer nobody asked for, for a device with no record
    UDP_DEVDATA image{};
    ASSERT_TRUE(UDP_BuildDatagram(UDP_AnswerHeader(UDP_RequestHeader(GET_DEVDATA, 1, 0), 0), &image,
                                  sizeof image, spoofedAnswer));
    std::vector<BYTE> noise(300);
    // A fixed pattern instead of random bytes, so each run sends the same data: 11, 48, 85 and so
    // on, and at i = 7 the sum 270 folds to 14.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = BYTE(i * 37 + 11);

    // Data points into the buffers above and owns nothing. Length is what gets sent, so the one
    // good buffer serves several cases: 0 bytes, 5 bytes, the header alone, and one byte more than
    // the datagram has.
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
    // A copy, because a reference would follow the record and compare equal whatever the datagrams
    // did to it.
    const SM_DEV before = Record(0);
    for (int round = 0; round < 3; ++round) {
        for (const Bad& b : bad) {
            SCOPED_TRACE(b.Name);
            SendRaw(b.Data, b.Length, serverPort);
            SendRaw(good.Data, good.Length, serverPort);
            // Two receives for the two datagrams just sent, the bad one first. If the bad one
            // stayed in the way, the Take below would find no answer.
            for (int i = 0; i < 2; ++i) ReceiveOne(PassiveSocket);
            UDP_DATAGRAM answer;
            ASSERT_TRUE(Take(peer, answer));
            EXPECT_EQ(answer.Header.Ident, GET_DEVDATA);
        }
    }
    // The answer to each good request has been taken by now, so anything still arriving would be
    // an answer to a bad datagram.
    EXPECT_TRUE(Quiet(peer));
    EXPECT_EQ(std::memcmp(&before, &Record(0), sizeof before), 0);
}

// Eight requests wait and one step answers six. The other two stay in the socket for the next step
// and are not lost. The first count empties the peer before the second step, so the two steps are
// told apart.
TEST_F(NetworkStep, SixDatagramsPerSocketAndStep) {
    AskGood(8);
    NetworkCycle();
    EXPECT_EQ(Answers(), 6);
    NetworkCycle();
    EXPECT_EQ(Answers(), 2);
}

// Forty junk datagrams stand in the queue before the two requests. If junk counted towards the six
// of a step, this single step would end long before it reached them.
TEST_F(NetworkStep, JunkIsDrainedWithoutTakingTheTurnOfRequests) {
    UDP_BUFFER unasked; // a stranger's answer
    UDP_DEVDATA image{};
    ASSERT_TRUE(UDP_BuildDatagram(UDP_AnswerHeader(UDP_RequestHeader(GET_DEVDATA, 1, 0), 0), &image,
                                  sizeof image, unasked));
    // Too short to hold a header, while the other junk is a complete, well-formed answer. Neither
    // kind may use up the step's allowance.
    const BYTE noise[] = {0x4B, 0x45, 0x53, 0x54, 0x01};
    for (int i = 0; i < 20; ++i) { // few enough for the socket's buffer to hold them all
        SendRaw(noise, sizeof noise, serverPort);
        SendRaw(unasked.Data, unasked.Length, serverPort);
    }
    AskGood(2);
    NetworkCycle();
    EXPECT_EQ(Answers(), 2);
}

TEST_F(NetworkStep, ServesOnTheClientSocketToo) {
    // The same open socket changes roles, so requests to serverPort still arrive, but the step can
    // find them only by reading the client socket.
    ActiveSocket = PassiveSocket;
    PassiveSocket = 0;
    AskGood(1);
    NetworkCycle();
    EXPECT_EQ(Answers(), 1);
}

// The SNMP library's UPS-off for a device with no frames: the slot is only cleared.
// The network thread with a step that only counts: a request is answered as it arrives, not at
// the next step. Under load a step can fall between request and answer, so of several requests
// one answered between two steps shows it (a receive done only by the step never is).
TEST_F(NetworkStep, TheThreadAnswersARequestBetweenItsSteps) {
    // Atomic because the network thread counts while the test thread reads.
    std::atomic<int> steps{0};
    SetThreadStepForTest(THREAD_NETWORK, [&] { ++steps; });
    CommunicationStarted = true;
    StartThreads(THREAD_NETWORK);
    bool betweenSteps = false;
    for (int attempt = 0; attempt < 5 && !betweenSteps; ++attempt) {
        // Read before the request goes out. Read afterwards, a step that fell in between would go
        // unnoticed and the comparison below would prove too much.
        int before = steps;
        Ask(GET_STATUS, 1);
        UDP_DATAGRAM answer;
        ASSERT_TRUE(Take(peer, answer)) << "the thread did not answer";
        EXPECT_EQ(answer.Header.Ident, GET_STATUS);
        // With 12 steps before and 12 after, the answer cannot have come from a step. With 13 it
        // may have, so the attempt proves nothing and another follows.
        betweenSteps = steps == before;
    }
    // The thread ends before its step is taken away, since the step runs on that thread and writes
    // to this test's local counter.
    StopThreads(THREAD_ALL);
    SetThreadStepForTest(THREAD_NETWORK, nullptr);
    CommunicationStarted = false;
    EXPECT_TRUE(betweenSteps);
}

TEST_F(NetworkStep, SnmpSlotHasItsTurnWhenEnabledAndCommunicating) {
    // Fills the slot as a client would. It is needed again before the last part because the step
    // with SNMP enabled clears the command.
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
    // SNMP stays enabled here, so it is NoComm alone that keeps the command in its slot.
    NoComm = true;
    AskGood(1);
    NetworkCycle();
    EXPECT_EQ(SMHeader->SNMP.SnmpCommand, 1);
    EXPECT_EQ(Answers(), 1); // peers are still served
}

// Ports the kernel hands out and that are free again.
WORD FreePort() {
    // Port 0 lets the kernel choose. The number has to be read while the socket is open, and the
    // close is what lets UDP_OpenPorts bind the port afterwards.
    int socket = UDP_OpenSocket(0);
    WORD port = UDP_SocketPort(socket);
    UDP_CloseSocket(socket);
    return port;
}

// Unlike NetworkStep it does not call OpenServer, so opening the ports is left to the code under
// test.
class OpenPorts : public UdpRig {};

TEST_F(OpenPorts, OpensWhatIsConfiguredAndTellsWhichFailed) {
    // One remote and one serial device: the remote count must be 1 after each of the five calls,
    // so it is worked out afresh and not added up.
    Configure(0, "Far UPS", DEVTYPE_KAVOR, CONN_TCPIP4);
    Configure(1, "Near UPS", DEVTYPE_KAVOR, CONN_SERIAL);
    INI.Network.Server = 1;
    // Held open through the whole loop, so that binding its port fails in the two "taken" cases.
    int taken = UDP_OpenSocket(0);
    WORD takenPort = UDP_SocketPort(taken);
    // Result is 0 for success, 1 when the client port fails and 2 when the server port fails. A
    // failed client port leaves the server port closed too, while a failed server port leaves the
    // client socket open. A port of 0 is simply not opened and is no failure.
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
        // Closing sets both sockets back to 0, so the next case cannot mistake a socket of this
        // one for its own.
        UDP_ClosePorts();
        EXPECT_EQ(ActiveSocket, 0);
        EXPECT_EQ(PassiveSocket, 0);
    }
    UDP_CloseSocket(taken);
}

} // namespace

// Every packet type in both directions, at every telling length and with garbage in its
// header fields and payload, through the real receive path of both sockets.
class GarbageDatagrams : public UdpRig {
  protected:
    // Marks the request that Deliver adds. RunAll changes a random password of this value to 1, so
    // no answer to a garbage case can pass for the sentinel's.
    static constexpr WORD SENTINEL_PASSWORD = 0x5A5A;
    static constexpr int REMOTE[] = {4, 5};

    void SetUp() override {
        UdpRig::SetUp();
        OpenServer();
        ActiveSocket = UDP_OpenSocket(0);
        ASSERT_GT(ActiveSocket, 0);
        stranger = UDP_OpenSocket(0);
        ASSERT_GT(stranger, 0);
        // These waits are globals read by the receive path. At least 336 cases (14 types, 3 RR
        // values, 8 lengths) go to two sockets each, so a case that runs into a wait must get past
        // it in milliseconds.
        RequestWait = REQUEST_WAIT{std::chrono::milliseconds(1), std::chrono::milliseconds(5)};
        UdpLockWait.Poll = std::chrono::milliseconds(1);
        UdpLockWait.Limit = std::chrono::milliseconds(5);
        RemoteRequestWait =
            REMOTE_REQUEST_WAIT{std::chrono::milliseconds(1), std::chrono::milliseconds(10)};
        INI.System.IgnoreRemoteUPSCommands = 1;
        SMHeader->UdpPassivePort = peerPort; // the remote records' agent is the peer
        SMHeader->CheckRate = 10;
        Configure(0, "Main UPS", DEVTYPE_KAVOR);
        Configure(1, "Cabinet", DEVTYPE_CBX);
        Configure(2, "Modem UPS", DEVTYPE_KAVOR, CONN_MODEM);
        for (int i = 0; i < 2; ++i) {
            Configure(REMOTE[i], "Far UPS", DEVTYPE_KAVOR, CONN_TCPIP);
            UDP_SetText(Record(REMOTE[i]).IPAddress, "127.0.0.1");
            // Record 4 stands for device 1 at the peer and record 5 for device 2, the two numbers
            // that RunAll picks most often.
            Record(REMOTE[i]).Device = WORD(i + 1);
        }
        // Set by hand, because UDP_OpenPorts, which would count the remote devices, is not called
        // here.
        RemoteDeviceCount = 2;
    }
    void TearDown() override {
        // Default-constructed values bring the normal waits back for the tests that follow in the
        // same process.
        RequestWait = REQUEST_WAIT{};
        UdpLockWait = UDP_LOCK_WAIT{};
        RemoteRequestWait = REMOTE_REQUEST_WAIT{};
        UDP_CloseSocket(stranger);
        UdpRig::TearDown();
    }

    // Every remote record has a request of each kind open at the peer.
    void AskEverything() {
        // Each case sends the peer eight requests that nobody reads. They are taken out here, or
        // they would pile up and could crowd out the sentinel's answer.
        for (UDP_RECEIVED old; UDP_ReceiveDatagram(peer, old, 0) == 0;) {
        }
        UDP_RQ rq{};
        UDP_SHUTDOWN shutdown{};
        UDP_COMMAND command{};
        for (int index : REMOTE) {
            ASSERT_EQ(UDP_SendDeviceRequest(index, GET_DEVDATA, nullptr, 0), UDP_SEND_OK);
            ASSERT_EQ(UDP_SendDeviceRequest(index, SET_RQ, &rq, sizeof rq), UDP_SEND_OK);
            ASSERT_EQ(UDP_SendDeviceRequest(index, SET_UPSSHUTDOWN, &shutdown, sizeof shutdown),
                      UDP_SEND_OK);
            ASSERT_EQ(UDP_SendDeviceRequest(index, SET_UPSCOMMAND, &command, sizeof command),
                      UDP_SEND_OK);
        }
        // A raw request also counts as sent to the first remote record, so a SET_RQ answer finds
        // one waiting and gets further than an unasked one would.
        RemoteTarget = WORD(REMOTE[0]);
        WriteFlag(SMHeader->RemoteRQ.RQStatus, RQSTATUS_SENT);
    }

    // Sends data from `from` to socket, then a request whose answer tells that the socket has
    // taken in everything before it; drains what came back to `from`.
    void Deliver(int from, int socket, const void* data, std::size_t length) {
        WORD port = UDP_SocketPort(socket);
        ASSERT_EQ(UdpSocketSendTo(from, {Loopback(), port}, data, length), 0);
        UDP_BUFFER sentinel;
        UDP_BuildDatagram(UDP_RequestHeader(GET_STATUS, 1, SENTINEL_PASSWORD), UDP_MARKER,
                          UDP_MARKER_SIZE, sentinel);
        ASSERT_EQ(UdpSocketSendTo(from, {Loopback(), port}, sentinel.Data, sentinel.Length), 0);
        // Turns a lost sentinel into a failure instead of an endless loop.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(RIG_WAIT_MS);
        for (bool seen = false; !seen;) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the sentinel got no answer";
            // No network thread runs in these tests, so the socket is read only when this loop
            // calls for it.
            UDP_Receive(socket);
            UDP_RECEIVED back;
            while (!seen && UDP_ReceiveDatagram(from, back, 1) == 0) {
                UDP_DATAGRAM parsed;
                // The garbage may draw answers of its own, and the peer also gets the agent's
                // requests, so type, direction and password must all fit before the wait ends.
                seen = UDP_ParseDatagram(back.Datagram.Data, back.Datagram.Length, parsed) ==
                           UDP_PARSE_OK &&
                       parsed.Header.Ident == GET_STATUS && parsed.Header.RR == UDP_RR_ANSWER &&
                       parsed.Header.Password == SENTINEL_PASSWORD;
            }
        }
    }

    // Runs every case from `from`, asking everything again before each; `check` after each.
    template <class Check> void RunAll(int from, Check check) {
        // The fixed seed gives the same cases in the same order each run, so a failure can be
        // repeated.
        std::mt19937 random(1234);
        auto byte = [&] { return BYTE(random()); };
        const WORD types[] = {0,  GET_IDENTIF, 2,  GET_STATUS, GET_DEVDATA, SET_RQ, 6,
                              14, 15,          16, 17,         200,         250,    0xFFFF};
        const WORD rrs[] = {UDP_RR_REQUEST, UDP_RR_ANSWER, 2};
        // Repeats are weights: 1 and 2 come up in 6 of 13 draws, to reach configured devices
        // often. The rest are gaps and edge numbers.
        const WORD devs[] = {0, 1, 1, 1, 2, 2, 2, 3, 5, 6, 32, 33, 0xFFFF};
        for (WORD type : types) {
            for (WORD rr : rrs) {
                // Negative for a type that has no record in this direction; such a type keeps the
                // eight general lengths. A record of more than 0 bytes brings it to 34: one byte
                // over, one under, and 24 times the exact length.
                int record = UDP_PayloadSize(type, rr == UDP_RR_ANSWER);
                std::vector<std::size_t> lengths = {
                    0, 1, 15, 16, 17, 300, UDP_MAX_DATAGRAM, UDP_MAX_DATAGRAM + 100};
                if (record >= 0) {
                    lengths.push_back(UDP_HEADER_SIZE + record + 1);
                    if (record > 0) lengths.push_back(UDP_HEADER_SIZE + record - 1);
                    // The exact length is repeated because it is the one that can get past the
                    // length check, and each repeat carries fresh garbage.
                    lengths.insert(lengths.end(), 24, UDP_HEADER_SIZE + record);
                }
                for (std::size_t length : lengths) {
                    // Never smaller than a header, even for a length of 0 or 1, because a whole
                    // header is copied out and back below. Only `length` bytes are sent.
                    std::vector<BYTE> data(std::max<std::size_t>(length, UDP_HEADER_SIZE));
                    for (BYTE& b : data) b = byte();
                    UDP_HEADER header{};
                    std::memcpy(&header, data.data(), UDP_HEADER_SIZE);
                    header.Ident = type;
                    header.RR = rr;
                    header.Dev = devs[random() % std::size(devs)];
                    // Three cases in four get password 0, as the good requests in this file have;
                    // the others keep a random one.
                    if (random() % 4) header.Password = 0;
                    if (header.Password == SENTINEL_PASSWORD) header.Password = 1;
                    std::memcpy(data.data(), &header, UDP_HEADER_SIZE);
                    // Half of the frame lengths inside the frame area, to get past the parse.
                    if (type == SET_RQ && length == UDP_HEADER_SIZE + std::size_t(record) &&
                        random() % 2) {
                        // Requests and answers keep the frame length at different offsets. The low
                        // byte is free and the high byte is 0 or 1, which gives 0 to 511: bytes 44
                        // and 1 make 300.
                        std::size_t at = UDP_HEADER_SIZE + (rr == UDP_RR_ANSWER
                                                                ? offsetof(UDP_RQ_ANSWER, RSLength)
                                                                : offsetof(UDP_RQ, RQLength));
                        data[at] = BYTE(random() % 256);
                        data[at + 1] = BYTE(random() % 2);
                    }
                    // Device data mostly with a status that the record takes as good or lost.
                    if (type == GET_DEVDATA && rr == UDP_RR_ANSWER && length > UDP_HEADER_SIZE &&
                        random() % 4)
                        data[UDP_HEADER_SIZE] = BYTE(random() % 2 ? 0 : 201 + random() % 55);
                    SCOPED_TRACE(testing::Message() << "type " << type << " rr " << rr << " dev "
                                                    << WORD(header.Dev) << " length " << length);
                    AskEverything();
                    // The same bytes go to both sockets, with a check after each, so a failure
                    // shows up before the next delivery can cover it.
                    for (int socket : {PassiveSocket, ActiveSocket}) {
                        Deliver(from, socket, data.data(), length);
                        check();
                    }
                }
            }
        }
    }

    // Every text of every record is terminated within its field.
    static void TextsTerminated() {
        for (int i = 0; i < SM_DEV_COUNT; ++i) {
            const SM_DEV& d = *SMDevices[i];
            // An array put into a pair becomes a pointer and loses its size, so sizeof is taken
            // next to it. memchr stays within that size, where strlen would run on past a missing
            // terminator.
            for (auto [text, size] : {std::pair{d.StatusText, sizeof d.StatusText},
                                      {d.StatusTimeText, sizeof d.StatusTimeText},
                                      {d.StateText, sizeof d.StateText},
                                      {d.Name, sizeof d.Name},
                                      {d.IPAddress, sizeof d.IPAddress},
                                      {d.Serial, sizeof d.Serial},
                                      {d.CommText, sizeof d.CommText},
                                      {d.AnswerTimeText, sizeof d.AnswerTimeText},
                                      {d.CurrentStateText, sizeof d.CurrentStateText},
                                      {d.PRTK, sizeof d.PRTK}})
                ASSERT_NE(std::memchr(text, 0, size), nullptr) << "record " << i;
        }
    }

    int stranger = 0;
};

// The stranger sends from the same address as the peer and differs only in its port. That must be
// enough to keep its answers out of all records, although matching requests are open.
TEST_F(GarbageDatagrams, FromAnotherPortNoRecordChanges) {
    std::vector<BYTE> before(sizeof(SM_DEV) * SM_DEV_COUNT);
    for (int i = 0; i < SM_DEV_COUNT; ++i)
        std::memcpy(&before[i * sizeof(SM_DEV)], SMDevices[i], sizeof(SM_DEV));
    RunAll(stranger, [&] {
        for (int i = 0; i < SM_DEV_COUNT; ++i)
            ASSERT_EQ(std::memcmp(&before[i * sizeof(SM_DEV)], SMDevices[i], sizeof(SM_DEV)), 0)
                << "record " << i;
    });
}

// Answers from the peer may change the remote records, so their bytes cannot be compared. What
// must hold is that no garbage text leaves a field without its terminator.
TEST_F(GarbageDatagrams, FromTheServingAgentTextsStayTerminated) {
    RunAll(peer, [] { TextsTerminated(); });
}
