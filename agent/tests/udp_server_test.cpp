/*
 * Drives the agent's UDP server over loopback and checks three results: the datagram that comes
 * back, its absence, and what the request left in the shared request slot. The peer sends a
 * request, ReceiveOne runs the server on the test's own thread until it has taken that request in,
 * and then the peer's socket is read. A request that needs the polling engine blocks that thread,
 * so a second thread must already be waiting to answer through the slot. Device numbers in
 * requests count from 1 and records from 0, so device 1 is Record(0). Timing settings are globals
 * that outlive a test and have to be put back.
 */
#include "udp_rig.h"

#include "agent/shutdown/ups_commands.h"
#include "common/config/device_type.h"

#include <string>
#include <vector>

namespace {

// The local polling engine as the request slot sees it: takes the next new request, keeps a
// copy of the slot as it found it and answers with the request's bytes reversed.
class EngineStandIn {
  public:
    EngineStandIn() : thread([this] { Run(); }) {}
    // Joining keeps the thread from outliving the block it polls. Run gives up after RIG_WAIT_MS
    // without a request, so the join ends even when a test fails early.
    ~EngineStandIn() { thread.join(); }
    SM_RQ Seen{};

  private:
    void Run() {
        SM_RQ& slot = SMHeader->RQ;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(RIG_WAIT_MS);
        while (ReadFlag(slot.RQStatus) != RQSTATUS_NEW) {
            if (std::chrono::steady_clock::now() >= end) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Copied before the answer is announced, so a test that has received the server's answer
        // can read Seen although the thread is not joined yet.
        Seen = slot;
        // The frame 02 20 21 47 comes back as 47 21 20 02, which shows that the answer was made
        // from this request and is not the request sent back.
        for (int i = 0; i < slot.RQLength; ++i) slot.RSData[i] = slot.RQData[slot.RQLength - 1 - i];
        slot.RSLength = slot.RQLength;
        // Written last: the status tells the waiting server that the data and length are complete.
        WriteFlag(slot.RQStatus, RQSTATUS_ANSWERED);
    }
    // Declared after Seen because members are initialised in declaration order; the other way
    // round, Run could write Seen before its initialiser clears it.
    std::thread thread;
};

class UdpServer : public UdpRig {
  protected:
    void SetUp() override {
        // The base comes first, since it creates the block behind SMHeader and the records and
        // clears INI.
        UdpRig::SetUp();
        OpenServer();
        // A short poll interval lets the server notice the engine's answer soon after it is
        // written.
        RequestWait.Poll = std::chrono::milliseconds(5);
        SMHeader->Countdown = 17;
        Configure(0, "Main UPS", DEVTYPE_KAVOR);
        SM_DEV& dev = Record(0);
        UDP_SetText(dev.IPAddress, "10.0.0.9");
        UDP_SetText(dev.PRTK, "PRTK-TEXT");
        UDP_SetText(dev.StateText, "On battery");
        UDP_SetText(dev.CurrentStateText, "On battery");
        UDP_SetText(dev.CommText, "OK");
        // A field of the record that the identity answer passes on. It differs from device number
        // 1, by which the tests address this record, so the two cannot be confused.
        dev.Device = 7;
        dev.Address = 3;
        dev.DataValid = 1;
        dev.PendingStatusBits = SB_ON_BATTERY;
        dev.Vin1 = 231;
    }
    void TearDown() override {
        // Puts back both the poll interval from SetUp and any limit a test has set.
        RequestWait = REQUEST_WAIT{};
        UdpRig::TearDown();
    }

    // Sends a request, lets the server take it in and returns its answer.
    bool Exchange(WORD type, WORD dev, WORD password, UDP_DATAGRAM& answer,
                  UDP_RECEIVED* received = nullptr, const void* payload = nullptr,
                  std::size_t length = 0) {
        Ask(type, dev, password, payload, length);
        // The request is handled inside this call, so any wait for the engine happens here and not
        // in Take.
        ReceiveOne(PassiveSocket);
        return Take(peer, answer, received);
    }
};

TEST_F(UdpServer, AnswersDataRequestsFromTheRecordEchoingThePassword) {
    INI.System.PasswordProtection = 0x2222;
    UDP_DATAGRAM answer;
    UDP_RECEIVED received;

    ASSERT_TRUE(Exchange(GET_IDENTIF, 1, 0x2222, answer, &received));
    // The header takes 16 bytes: 16 + 127 of payload make 143. The other lengths follow the same
    // sum, such as 16 + 676 = 692 for the device data.
    EXPECT_EQ(received.Datagram.Length, 143u);
    EXPECT_EQ(received.From.Port, serverPort);
    EXPECT_EQ(answer.Header.Ident, GET_IDENTIF);
    EXPECT_EQ(answer.Header.Dev, 1);
    EXPECT_EQ(answer.Header.Size, 127u);
    EXPECT_EQ(answer.Header.Password, 0x2222);
    const UDP_IDENTIF& id = answer.Payload.Identif;
    EXPECT_EQ(UDP_GetText(id.Name), "Main UPS");
    EXPECT_EQ(UDP_GetText(id.IPAddress), "10.0.0.9");
    EXPECT_EQ(id.Device, 7);
    EXPECT_EQ(id.Address, 3);
    EXPECT_EQ(id.DeviceType, DEVTYPE_KAVOR);
    EXPECT_EQ(UDP_GetText(id.VersionText), "KESTREL - 6.3");
    // The countdown comes from the block's header, not from the device's record.
    EXPECT_EQ(id.Countdown, 17);
    EXPECT_EQ(UDP_GetText(id.PRTK), "PRTK-TEXT");

    ASSERT_TRUE(Exchange(GET_STATUS, 1, 0x2222, answer, &received));
    EXPECT_EQ(received.Datagram.Length, 97u);
    EXPECT_EQ(answer.Payload.Status.DataValid, 1);
    EXPECT_EQ(answer.Payload.Status.PendingStatusBits, SB_ON_BATTERY);
    EXPECT_EQ(UDP_GetText(answer.Payload.Status.CurrentStateText), "On battery");
    EXPECT_EQ(UDP_GetText(answer.Payload.Status.CommText), "OK");
    EXPECT_EQ(answer.Payload.Status.Countdown, 17);

    ASSERT_TRUE(Exchange(GET_DEVDATA, 1, 0x2222, answer, &received));
    EXPECT_EQ(received.Datagram.Length, 692u);
    EXPECT_EQ(answer.Header.Size, 676u);
    EXPECT_EQ(answer.Header.Password, 0x2222);
    // The payload is a byte image of the start of the record, so changing the layout of that part
    // of SM_DEV changes what goes over the network.
    EXPECT_EQ(std::memcmp(answer.Payload.DevData.Image, &Record(0), SM_DEVICE_DATA_SIZE), 0);
}

// The rig zeroes INI, so PasswordProtection is 0 here and no password is compared.
TEST_F(UdpServer, WithoutProtectionAnyPasswordIsServedAndEchoed) {
    UDP_DATAGRAM answer;
    ASSERT_TRUE(Exchange(GET_DEVDATA, 1, 0xBEEF, answer));
    EXPECT_EQ(answer.Header.Ident, GET_DEVDATA);
    EXPECT_EQ(answer.Header.Password, 0xBEEF);
}

TEST_F(UdpServer, RefusedRequestsGetTheirErrorCode) {
    INI.System.PasswordProtection = 0x2222;
    UDP_SHUTDOWN shutdown{};
    shutdown.Delay = 60;
    struct Case {
        const char* Name;
        WORD Type;
        // Number as sent: 32 means record 31, which exists but is empty, whereas 0 and 40 name no
        // record at all.
        WORD Dev;
        WORD Password;
        const void* Payload;
        std::size_t Length;
        WORD Code;
    };
    const Case cases[] = {
        {"wrong password", GET_DEVDATA, 1, 0x2221, nullptr, 0, UDP_ERR_WRONG_PASSWORD},
        {"wrong password on a command", SET_UPSSHUTDOWN, 1, 0, &shutdown, sizeof shutdown,
         UDP_ERR_WRONG_PASSWORD},
        {"device 40", GET_DEVDATA, 40, 0x2222, nullptr, 0, UDP_ERR_BAD_DEVICE_NUMBER},
        {"device 0", GET_IDENTIF, 0, 0x2222, nullptr, 0, UDP_ERR_BAD_DEVICE_NUMBER},
        {"empty slot", GET_DEVDATA, 3, 0x2222, nullptr, 0, UDP_ERR_BAD_DEVICE},
        {"empty slot, identity", GET_IDENTIF, 3, 0x2222, nullptr, 0, UDP_ERR_BAD_DEVICE},
        {"empty slot, status", GET_STATUS, 32, 0x2222, nullptr, 0, UDP_ERR_BAD_DEVICE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UDP_DATAGRAM answer;
        UDP_RECEIVED received;
        ASSERT_TRUE(Exchange(c.Type, c.Dev, c.Password, answer, &received, c.Payload, c.Length));
        EXPECT_EQ(received.Datagram.Length, 19u);
        EXPECT_EQ(answer.Header.Ident, UDP_ERROR);
        EXPECT_EQ(answer.Header.Size, 3u);
        // Errors carry password 0 even when the request had the right one, unlike data answers,
        // which echo it.
        EXPECT_EQ(answer.Header.Password, 0);
        // The type of the refused request is repeated in the payload because the header's own type
        // is UDP_ERROR.
        EXPECT_EQ(answer.Payload.Error.Ident, c.Type);
        EXPECT_EQ(answer.Payload.Error.Code, c.Code);
    }
    EXPECT_EQ(SMHeader->RQ.RQLength, 0); // nothing went to the line
}

TEST_F(UdpServer, EmptySlotErrorIsTheDocumentedDatagram) {
    UDP_DATAGRAM answer;
    UDP_RECEIVED received;
    ASSERT_TRUE(Exchange(GET_DEVDATA, 3, 0, answer, &received));
    const BYTE expected[19] = {0xFA, 0, 3, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 1, 0, 4, 2, 0};
    ASSERT_EQ(received.Datagram.Length, sizeof expected);
    // Comparing raw bytes also pins the field order and byte order, which a check through
    // UDP_ParseDatagram could miss if building and parsing changed together.
    EXPECT_EQ(std::memcmp(received.Datagram.Data, expected, sizeof expected), 0);
}

TEST_F(UdpServer, UnknownRequestTypeGetsError99) {
    UDP_BUFFER request;
    ASSERT_TRUE(
        UDP_BuildDatagram(UDP_RequestHeader(77, 1, 0), UDP_MARKER, UDP_MARKER_SIZE, request));
    // Sent raw, so that the unknown type reaches the server without passing through
    // UDP_SendRequest.
    SendRaw(request.Data, request.Length, serverPort);
    ReceiveOne(PassiveSocket);
    UDP_DATAGRAM answer;
    ASSERT_TRUE(Take(peer, answer));
    EXPECT_EQ(answer.Header.Ident, UDP_ERROR);
    EXPECT_EQ(answer.Payload.Error.Ident, 77);
    EXPECT_EQ(answer.Payload.Error.Code, UDP_ERR_UNKNOWN_REQUEST);
}

TEST_F(UdpServer, DataRequestsForEveryDeviceAreNotAnswered) {
    for (WORD type : {GET_IDENTIF, GET_STATUS, GET_DEVDATA}) {
        Ask(type, UDP_ALL_DEVICES);
        // Proves that the request arrived; the silence that follows is then the server's decision
        // and not a lost datagram.
        ReceiveOne(PassiveSocket);
        EXPECT_TRUE(Quiet(peer)) << type;
    }
}

TEST_F(UdpServer, BrowseAnswersEveryDeviceButCabinetsWhateverThePassword) {
    INI.System.PasswordProtection = 0x2222;
    Configure(1, "Cabinet", DEVTYPE_CBX);
    Configure(4, "Switch", DEVTYPE_STS, CONN_TCPIP);
    Ask(GET_BROWSEDATA, UDP_ALL_DEVICES, 0x1111);
    ReceiveOne(PassiveSocket);
    std::vector<WORD> devices;
    UDP_DATAGRAM answer;
    UDP_RECEIVED received;
    // The number of answers is not announced, so the loop ends after 300 ms of silence.
    while (Take(peer, answer, &received, RIG_QUIET_MS * 3)) {
        EXPECT_EQ(received.Datagram.Length, 264u);
        EXPECT_EQ(answer.Header.Ident, GET_BROWSEDATA);
        EXPECT_EQ(answer.Header.Size, 248u);
        EXPECT_EQ(answer.Header.Password, 0);
        EXPECT_EQ(UDP_GetText(answer.Payload.Browse.ProgramText), "KESTREL - Version 6.3.0");
        EXPECT_EQ(UDP_GetText(answer.Payload.Browse.HostIP), UDP_HostIP());
        EXPECT_EQ(answer.Payload.Browse.Countdown, 17);
        devices.push_back(answer.Payload.Browse.Device);
        // Relies on answers coming in record order, so the second one is record 4.
        if (devices.size() == 2) {
            EXPECT_EQ(UDP_GetText(answer.Payload.Browse.Name), "Switch");
            EXPECT_EQ(answer.Payload.Browse.Connection, CONN_TCPIP);
        }
    }
    // Records 0 and 4 as device numbers; the cabinet in record 1 and the empty records are left
    // out.
    EXPECT_EQ(devices, (std::vector<WORD>{1, 5}));
}

// The commands run on the local line: their frames reach the request slot.
TEST_F(UdpServer, UpsCommandsRunUnlessRemoteCommandsAreIgnoredAndAreNeverAnswered) {
    RequestWait.Limit = std::chrono::milliseconds(20); // no engine answers them
    Configure(1, "Second UPS", DEVTYPE_KAVOR);
    UDP_SHUTDOWN shutdown{};
    shutdown.Delay = 120;
    shutdown.Reboot = 5;
    UDP_COMMAND command{};
    command.Command = 4; // battery test
    command.Delay = 9;
    auto frameText = [] {
        const SM_RQ& slot = SMHeader->RQ;
        // Skips STX, 20h and the address byte to reach the four-character command code.
        return std::string(reinterpret_cast<const char*>(slot.RQData) + 3, 4);
    };
    for (BYTE ignore : {0, 1}) {
        SCOPED_TRACE(int(ignore));
        INI.System.IgnoreRemoteUPSCommands = ignore;
        // A cleared slot shows whether this request wrote a frame; an ignored command leaves four
        // zero bytes where the code would stand.
        SMHeader->RQ = SM_RQ{};
        Ask(SET_UPSSHUTDOWN, 2, 0, &shutdown, sizeof shutdown);
        ReceiveOne(PassiveSocket);
        EXPECT_EQ(frameText(), ignore ? std::string(4, '\0') : "CR08");
        // Device 2 is used so that its record index, 1, differs from the 0 of a cleared slot.
        EXPECT_EQ(SMHeader->RQ.RQDevice, ignore ? 0 : 1);
        SMHeader->RQ = SM_RQ{};
        Ask(SET_UPSCOMMAND, 1, 0, &command, sizeof command);
        ReceiveOne(PassiveSocket);
        EXPECT_EQ(frameText(), ignore ? std::string(4, '\0') : "TB03");
        EXPECT_EQ(SMHeader->RQ.PortLock, PORTLOCK_FREE);
        EXPECT_TRUE(Quiet(peer));
    }
    // A command for every device names no record.
    INI.System.IgnoreRemoteUPSCommands = 0;
    SMHeader->RQ = SM_RQ{};
    Ask(SET_UPSCOMMAND, UDP_ALL_DEVICES, 0, &command, sizeof command);
    ReceiveOne(PassiveSocket);
    EXPECT_EQ(SMHeader->RQ.RQLength, 0);
    EXPECT_TRUE(Quiet(peer));
}

// Builds the request as a sending agent would hold it, with its own index and status. The server
// has to replace both: the tests expect record 0 in the slot, and the engine waits for
// RQSTATUS_NEW, not for RQSTATUS_SENT. The frame must fit into RQData.
UDP_RQ RawRequest(std::initializer_list<BYTE> frame) {
    UDP_RQ rq{};
    rq.Busy = 1;
    rq.DeviceIndex = 9; // the sender's own index of the device
    rq.RQType = DEVTYPE_KAVOR;
    rq.RQCode = RQCODE_RAW_FRAME;
    rq.RQStatus = RQSTATUS_SENT;
    std::copy(frame.begin(), frame.end(), rq.RQData);
    rq.RQLength = WORD(frame.size());
    return rq;
}

TEST_F(UdpServer, RawRequestRunsOnTheLocalLineAndReturnsItsAnswer) {
    struct Case {
        BYTE First;
        // The lock expected after the answer: a frame starting with 0x02 gives the slot free
        // again, one starting with 0xE0 leaves it with the client.
        BYTE LockAfter;
    };
    for (const Case c : {Case{0x02, PORTLOCK_FREE}, Case{0xE0, PORTLOCK_CLIENT}}) {
        SCOPED_TRACE(int(c.First));
        // Keeps the cases independent of their order, since the 0xE0 case ends with the slot still
        // locked.
        SMHeader->RQ.PortLock = PORTLOCK_FREE;
        UDP_RQ rq = RawRequest({c.First, 0x20, 0x21, 0x47});
        UDP_DATAGRAM answer;
        UDP_RECEIVED received;
        SM_RQ SeenRequest;
        {
            EngineStandIn engine;
            ASSERT_TRUE(Exchange(SET_RQ, 1, 0x0F0F, answer, &received, &rq, sizeof rq));
            // Has to be copied before the closing brace destroys the engine.
            SeenRequest = engine.Seen;
        }
        EXPECT_EQ(SeenRequest.PortLock, PORTLOCK_CLIENT);
        EXPECT_EQ(SeenRequest.RQDevice, 0); // our own record of device 1
        EXPECT_EQ(SeenRequest.RQType, DEVTYPE_KAVOR);
        EXPECT_EQ(SeenRequest.RQCode, RQCODE_RAW_FRAME);
        EXPECT_EQ(SeenRequest.RQLength, 4);
        EXPECT_EQ(SeenRequest.RQData[0], c.First);
        EXPECT_EQ(received.Datagram.Length, 289u);
        EXPECT_EQ(answer.Header.Ident, SET_RQ);
        EXPECT_EQ(answer.Header.Password, 0x0F0F);
        EXPECT_EQ(answer.Payload.RqAnswer.RSLength, 4);
        EXPECT_EQ(answer.Payload.RqAnswer.RSData[0], 0x47);
        EXPECT_EQ(answer.Payload.RqAnswer.RSData[3], c.First);
        EXPECT_EQ(answer.Payload.RqAnswer.RQStatus, RQSTATUS_ANSWERED);
        EXPECT_EQ(SMHeader->RQ.PortLock, c.LockAfter);
        EXPECT_EQ(RemoteTarget, 0);
    }
}

TEST_F(UdpServer, RawRequestWhileTheSlotStaysTakenGetsRqLock) {
    // The server waits this long for the lock before it refuses, well within the time the peer
    // waits for an answer.
    UdpLockWait.Limit = std::chrono::milliseconds(200);
    SMHeader->RQ.PortLock = PORTLOCK_CLIENT_2;
    UDP_RQ rq = RawRequest({0x01});
    UDP_DATAGRAM answer;
    ASSERT_TRUE(Exchange(SET_RQ, 1, 0, answer, nullptr, &rq, sizeof rq));
    // TearDown restores RequestWait but not this setting, so it is reset here.
    UdpLockWait.Limit.reset();
    EXPECT_EQ(answer.Header.Ident, UDP_ERROR);
    EXPECT_EQ(answer.Payload.Error.Code, UDP_ERR_RQ_LOCK);
    // The refusal must leave the other holder's lock and the slot's contents untouched.
    EXPECT_EQ(SMHeader->RQ.PortLock, PORTLOCK_CLIENT_2);
    EXPECT_EQ(SMHeader->RQ.RQLength, 0);
}

TEST_F(UdpServer, RawRequestsStayWithinTheFrameArea) {
    UDP_RQ rq = RawRequest({0x01});
    // One byte more than the frame area holds. Such a request is dropped without an error datagram
    // and nothing is copied into the slot.
    rq.RQLength = UDP_RQ_DATA_SIZE + 1;
    UDP_BUFFER request;
    ASSERT_TRUE(UDP_BuildDatagram(UDP_RequestHeader(SET_RQ, 1, 0), &rq, sizeof rq, request));
    SendRaw(request.Data, request.Length, serverPort);
    ReceiveOne(PassiveSocket);
    EXPECT_TRUE(Quiet(peer));
    EXPECT_EQ(SMHeader->RQ.RQLength, 0);

    // A request for every device keeps the sender's index only when it names a record.
    rq = RawRequest({0x01});
    // The first index past the last record. With UDP_ALL_DEVICES the header names no device, so
    // this index is the one that gets checked and refused, before the slot is locked.
    rq.DeviceIndex = SM_DEV_COUNT;
    UDP_DATAGRAM answer;
    ASSERT_TRUE(Exchange(SET_RQ, UDP_ALL_DEVICES, 0, answer, nullptr, &rq, sizeof rq));
    EXPECT_EQ(answer.Payload.Error.Code, UDP_ERR_BAD_DEVICE_NUMBER);
    EXPECT_EQ(SMHeader->RQ.PortLock, PORTLOCK_FREE);
}

} // namespace
