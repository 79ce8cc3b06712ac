// The viewer's UDP client against a scripted agent on loopback: which answers it takes, what
// malformed datagrams do to it, the request rotation, the command requests and the port it
// binds.
#include "viewer_rig.h"

#include "common/protocol/udp_protocol.h"
#include "viewer/network/browse_table.h"
#include "viewer/network/udp_client.h"

#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace viewer_test {
namespace {

using namespace std::chrono_literals;

// A UDP socket bound to one loopback address, speaking for a scripted agent.
class Peer {
  public:
    Peer(const char* address, WORD port) {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &at.sin_addr);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    ~Peer() { ::close(fd); }
    bool Bound() const { return bound; }

    // The next request, waiting up to 5 s; its header Ident, or 0 when none came.
    WORD NextRequest() {
        UDP_RECEIVED r;
        if (UDP_ReceiveDatagram(fd, r, 5000) != 0) return 0;
        UDP_DATAGRAM d;
        if (UDP_ParseDatagram(r.Datagram.Data, r.Datagram.Length, d) != UDP_PARSE_OK) return 0;
        last = d.Header;
        client = r.From;
        return last.Ident;
    }
    // Sends raw bytes to the viewer.
    void SendRaw(const void* data, std::size_t length) const {
        UDP_BUFFER b;
        std::memcpy(b.Data, data, length);
        b.Length = length;
        UDP_SendDatagram(fd, client, b);
    }
    // An answer to the last request with that payload; the header can be changed first.
    template <typename Change = void (*)(UDP_HEADER&)>
    void Answer(
        WORD ident, const void* payload, std::size_t length,
        Change change = [](UDP_HEADER&) {}) const {
        UDP_HEADER h = UDP_AnswerHeader(last, last.Password);
        h.Ident = ident;
        change(h);
        UDP_BUFFER b;
        UDP_BuildDatagram(h, payload, length, b);
        UDP_SendDatagram(fd, client, b);
    }
    UDP_HEADER last{};
    UDP_PEER client;

  private:
    int fd = -1;
    bool bound = false;
};

UDP_IDENTIF Identity(const char* name) {
    UDP_IDENTIF id{};
    UDP_SetText(id.Name, name);
    id.Device = 1;
    id.DeviceType = 14;
    return id;
}

struct ScriptedAgent : ::testing::Test {
    ViewerRig rig;
    WORD port = 0;
    std::unique_ptr<Peer> agent;

    void SetUp() override {
        port = FreeUdpPort();
        ASSERT_NE(port, 0);
        rig.Set("Network/Port", std::to_string(port));
        rig.Open();
        agent = std::make_unique<Peer>("127.0.0.1", port);
        ASSERT_TRUE(agent->Bound());
        UdpClientTiming.CheckRate = 1ms;
        // The window's poll thread would compete for the answers: the test drives the steps.
        rig.window->close();
        std::strcpy(RemoteHost, "127.0.0.1");
        RemoteDeviceNumber = 1;
        SelectedDevice = SELECT_DIRECT;
        ResetDirectPoll();
    }
    void TearDown() override { UdpClientTiming = UDP_CLIENT_TIMING{}; }

    // One direct poll step; the type of the request that reached the agent.
    WORD Poll() {
        std::this_thread::sleep_for(5ms);
        DirectPollStep();
        return agent->NextRequest();
    }
    // Receives until the socket has been quiet for a moment.
    static void Drain() {
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(10ms);
            ReceiveAll();
        }
    }
    static SM_DEV Record() { return CurrentDevice.Snapshot(); }
    // The answer to the agent's last request, from another address and from another port.
    void AnswerFromStrangers(WORD ident, const void* payload, std::size_t length) {
        Peer otherAddress("127.0.0.2", port), otherPort("127.0.0.1", FreeUdpPort());
        ASSERT_TRUE(otherAddress.Bound() && otherPort.Bound());
        for (Peer* stranger : {&otherAddress, &otherPort}) {
            stranger->last = agent->last;
            stranger->client = agent->client;
            stranger->Answer(ident, payload, length);
        }
    }
};

TEST_F(ScriptedAgent, OnlyTheAnswerToWhatWasAskedOfWhomFillsTheRecord) {
    ASSERT_EQ(Poll(), GET_IDENTIF);
    UDP_IDENTIF id = Identity("Served UPS");
    AnswerFromStrangers(GET_IDENTIF, &id, sizeof id);
    agent->Answer(GET_IDENTIF, &id, sizeof id, [](UDP_HEADER& h) { h.Dev = 2; });
    UDP_DEVDATA image{};
    agent->Answer(GET_DEVDATA, &image, sizeof image); // a type not asked for
    Drain();
    EXPECT_EQ(Record().Name[0], 0);
    EXPECT_EQ(Record().CommStatus, COMM_OK);

    // Another password echoed: the data is not taken, the link shows the refusal.
    agent->Answer(GET_IDENTIF, &id, sizeof id, [](UDP_HEADER& h) { h.Password = 77; });
    Drain();
    EXPECT_EQ(Record().Name[0], 0);
    EXPECT_EQ(Record().CommStatus, COMM_BAD_PASSWORD);

    // The refused answer closed the request; the next one is answered rightly.
    ASSERT_EQ(Poll(), GET_IDENTIF);
    agent->Answer(GET_IDENTIF, &id, sizeof id);
    Drain();
    EXPECT_EQ(std::string(Record().Name), "Served UPS");
    EXPECT_EQ(std::string(Record().IPAddress), "127.0.0.1");
}

TEST_F(ScriptedAgent, MalformedDatagramsOfEveryTypeLeaveItRunningWithTerminatedTexts) {
    ASSERT_EQ(Poll(), GET_IDENTIF);
    BYTE garbage[UDP_MAX_DATAGRAM];
    for (std::size_t i = 0; i < sizeof garbage; ++i) garbage[i] = BYTE(i * 37 + 11);
    for (WORD type : {1, 3, 4, 5, 14, 15, 16, 250, 77}) {
        int size = UDP_PayloadSize(type, true);
        std::size_t full = size > 0 ? std::size_t(size) : 10;
        UDP_HEADER h = UDP_AnswerHeader(agent->last, 0);
        h.Ident = type;
        BYTE datagram[UDP_MAX_DATAGRAM];
        std::memcpy(datagram, &h, sizeof h);
        std::memcpy(datagram + sizeof h, garbage, sizeof datagram - sizeof h);
        agent->SendRaw(datagram, sizeof h + full / 2);  // truncated
        agent->SendRaw(datagram, sizeof h + full + 10); // oversize
        agent->SendRaw(datagram, 7);                    // shorter than a header
        agent->SendRaw(garbage, 300);                   // not a datagram of ours
    }
    agent->SendRaw(garbage, 0);
    Drain();
    EXPECT_EQ(Record().Name[0], 0);

    // Full text fields arrive cut and terminated.
    UDP_IDENTIF id = Identity("");
    std::memset(id.Name, 'N', sizeof id.Name);
    std::memset(id.PRTK, 'P', sizeof id.PRTK);
    agent->Answer(GET_IDENTIF, &id, sizeof id);
    Drain();
    EXPECT_EQ(std::string(Record().Name), std::string(19, 'N'));
    EXPECT_EQ(std::string(Record().PRTK), std::string(19, 'P'));
}

TEST_F(ScriptedAgent, AskForIdentityUntilItComesThenTwiceForData) {
    EXPECT_EQ(Poll(), GET_IDENTIF);
    EXPECT_EQ(Poll(), GET_IDENTIF); // still no identity
    UDP_IDENTIF id = Identity("Served UPS");
    agent->Answer(GET_IDENTIF, &id, sizeof id);
    Drain();
    std::vector<WORD> sent;
    for (int i = 0; i < 6; ++i) sent.push_back(Poll());
    EXPECT_EQ(sent, (std::vector<WORD>{4, 4, 1, 4, 4, 1}));
}

TEST_F(ScriptedAgent, ThreeMissedAnswersLoseTheLinkAndTheNextAnswerBringsItBack) {
    UdpClientTiming.AnswerTimeout = 20ms;
    ASSERT_EQ(Poll(), GET_IDENTIF);
    for (int i = 0; i < 200 && Record().CommStatus != COMM_TIMEOUT; ++i) {
        std::this_thread::sleep_for(25ms);
        DirectPollStep();
    }
    ASSERT_EQ(Record().CommStatus, COMM_TIMEOUT);
    EXPECT_STREQ(Record().CurrentStateText, ::Text(379));
    EXPECT_STREQ(Record().CommText, ::Text(379));

    UdpClientTiming.AnswerTimeout = 60s;
    while (agent->NextRequest() != 0) {
    }
    ASSERT_EQ(Poll(), GET_IDENTIF);
    UDP_DEVDATA image{};
    UDP_IDENTIF id = Identity("Served UPS");
    agent->Answer(GET_IDENTIF, &id, sizeof id);
    Drain();
    ASSERT_EQ(Poll(), GET_DEVDATA);
    agent->Answer(GET_DEVDATA, &image, sizeof image);
    Drain();
    EXPECT_EQ(Record().CommStatus, COMM_OK);
    EXPECT_EQ(Record().DataValid, 1);
}

TEST_F(ScriptedAgent, AnErrorFourOrARefusedEchoMarksTheLinkRefused) {
    ASSERT_EQ(Poll(), GET_IDENTIF);
    UDP_BUFFER error;
    UDP_BuildError(agent->last, UDP_ERR_WRONG_PASSWORD, error);
    agent->SendRaw(error.Data, error.Length);
    Drain();
    EXPECT_EQ(Record().CommStatus, COMM_BAD_PASSWORD);
    DirectPollStep();
    EXPECT_STREQ(Record().CurrentStateText, ::Text(380));
}

TEST_F(ScriptedAgent, BrowseAnswersOutsideABrowseAndFloodsBeyondOnePassAreLeft) {
    BrowseTiming = {0, {}, {}};
    RunBrowse(); // an empty table, and no browse running after it
    BrowseTiming = BROWSE_TIMING{};
    ASSERT_EQ(Poll(), GET_IDENTIF);
    UDP_BROWSEDATA entry{};
    UDP_SetText(entry.Name, "Stray");
    entry.DeviceType = 14;
    entry.Device = 1;
    agent->Answer(GET_BROWSEDATA, &entry, sizeof entry);
    Drain();
    EXPECT_TRUE(BrowseEntries().empty());

    // One pass takes a bounded number; the rest waits for the next.
    for (int i = 0; i < 3 * RECEIVE_BATCH; ++i) agent->SendRaw("flood", 5);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ReceiveAll(), RECEIVE_BATCH);
    Drain();
    EXPECT_EQ(ReceiveAll(), 0);
}

// A UPS-off request on its own thread, as the command page runs it.
std::future<COMMAND_ANSWER> SendOff(WORD password) {
    return std::async(std::launch::async, [password] {
        UDP_SHUTDOWN off;
        off.Delay = 1;
        off.Reboot = 0xFFFF;
        return SendCommandRequest(SET_UPSSHUTDOWN, "127.0.0.1", 1, CONN_TCPIP, password, &off,
                                  sizeof off);
    });
}

UDP_ERROR_DATA ErrorTo(WORD ident, WORD code) {
    UDP_ERROR_DATA error{};
    error.Ident = BYTE(ident);
    error.Code = code;
    return error;
}

TEST_F(ScriptedAgent, ACommandTakesOnlyTheAnswersToItselfAndTellsASilentAgent) {
    UdpClientTiming.CommandErrorGrace = 300ms;
    UdpClientTiming.CommandAnswerLimit = 30s;
    UDP_STATUS status{};

    // Error answers from strangers, for another device or to another request are not the
    // command's; the status answer shows that the agent took it.
    std::future<COMMAND_ANSWER> pending = SendOff(0x1234);
    ASSERT_EQ(agent->NextRequest(), GET_STATUS);
    const UDP_HEADER statusRequest = agent->last;
    EXPECT_EQ(statusRequest.Password, 0x1234);
    ASSERT_EQ(agent->NextRequest(), SET_UPSSHUTDOWN);
    EXPECT_EQ(agent->last.Password, 0x1234);
    EXPECT_EQ(agent->last.Dev, 1);
    UDP_ERROR_DATA refused = ErrorTo(SET_UPSSHUTDOWN, UDP_ERR_BAD_DEVICE);
    AnswerFromStrangers(UDP_ERROR, &refused, sizeof refused);
    agent->Answer(UDP_ERROR, &refused, sizeof refused, [](UDP_HEADER& h) { h.Dev = 2; });
    UDP_ERROR_DATA other = ErrorTo(GET_DEVDATA, UDP_ERR_BAD_DEVICE);
    agent->Answer(UDP_ERROR, &other, sizeof other);
    agent->last = statusRequest;
    agent->Answer(GET_STATUS, &status, sizeof status);
    COMMAND_ANSWER answer = pending.get();
    EXPECT_EQ(answer.Sent, UDP_SEND_OK);
    EXPECT_TRUE(answer.Answered);
    EXPECT_EQ(answer.Error, UDP_ERR_NONE);

    // The command's own error answer ends the wait at once.
    pending = SendOff(0x1234);
    ASSERT_EQ(agent->NextRequest(), GET_STATUS);
    ASSERT_EQ(agent->NextRequest(), SET_UPSSHUTDOWN);
    agent->Answer(UDP_ERROR, &refused, sizeof refused);
    answer = pending.get();
    EXPECT_TRUE(answer.Answered);
    EXPECT_EQ(answer.Error, UDP_ERR_BAD_DEVICE);

    // A status answer echoing another password is a refusal of ours.
    pending = SendOff(0x1234);
    ASSERT_EQ(agent->NextRequest(), GET_STATUS);
    agent->Answer(GET_STATUS, &status, sizeof status, [](UDP_HEADER& h) { h.Password = 77; });
    answer = pending.get();
    EXPECT_TRUE(answer.Answered);
    EXPECT_EQ(answer.Error, UDP_ERR_WRONG_PASSWORD);

    // Nobody answers.
    UdpClientTiming.CommandAnswerLimit = 300ms;
    answer = SendOff(0).get();
    EXPECT_EQ(answer.Sent, UDP_SEND_OK);
    EXPECT_FALSE(answer.Answered);
    EXPECT_EQ(answer.Error, UDP_ERR_NONE);

    // Without a usable address nothing goes out.
    UDP_COMMAND test;
    test.Command = 4;
    test.Delay = 0;
    EXPECT_EQ(
        SendCommandRequest(SET_UPSCOMMAND, "300.0.0.1", 1, CONN_TCPIP, 0, &test, sizeof test).Sent,
        UDP_SEND_BAD_ADDRESS);
}

TEST(ViewerPort, TakesTheNextPortWhenPortPlusTwoIsTakenAndWritesIt) {
    ViewerRig rig;
    WORD port = FreeUdpPort();
    ASSERT_NE(port, 0);
    rig.Set("Network/Port", std::to_string(port));
    int taken = UDP_OpenSocket(WORD(port + 2));
    ASSERT_NE(taken, 0);
    rig.MakeAgentBlock();
    rig.Open();
    EXPECT_EQ(UDP_SocketPort(ViewerSocket), port + 3);
    EXPECT_EQ(rig.Header().UdpActivePort, port + 3);
    EXPECT_EQ(rig.Header().UdpPassivePort, port);
    UDP_CloseSocket(taken);
}

TEST(ViewerPort, LeavesPortPlusTwoToTheLocalAgentWithRemoteDevices) {
    ViewerRig rig;
    WORD port = FreeUdpPort();
    ASSERT_NE(port, 0);
    rig.Set("Network/Port", std::to_string(port));
    rig.Set("UPS_00/Connection", "3");
    rig.Open();
    EXPECT_EQ(UDP_SocketPort(ViewerSocket), port + 3);
    // An agent started now still gets its client port.
    int agentClient = UDP_OpenSocket(WORD(port + 2));
    EXPECT_NE(agentClient, 0);
    if (agentClient) UDP_CloseSocket(agentClient);
}

} // namespace
} // namespace viewer_test
