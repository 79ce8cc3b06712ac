/*
 * Drives the agent's polling of devices that another agent serves, with datagrams over loopback. A
 * poll leaves through ActiveSocket, the test takes it from the scripted peer's socket, and the
 * reply goes back to the address the request came from, where it updates the device record.
 * Replies are matched to an outstanding request, so a test has to poll before it answers.
 * AgentTime is moved on by hand, which makes devices due or answers overdue without waiting. The
 * later tests add the agent's own server, first as the polled side and then as a relay for raw
 * requests.
 */
#include "udp_rig.h"

#include "common/config/device_type.h"
#include "common/protocol/password_checksum.h"

#include <functional>
#include <string>
#include <thread>

namespace {

// The number the device has at the serving agent, not its index here: Record(0) mirrors device 2
// over there.
constexpr WORD FAR_DEVICE = 2;
constexpr WORD FAR_PASSWORD = 0x1234;
constexpr WORD CHECK_RATE = 10;

// The agent polls a device that the scripted peer serves.
class RemoteDevices : public UdpRig {
  protected:
    void SetUp() override {
        UdpRig::SetUp();
        ActiveSocket = UDP_OpenSocket(0);
        ASSERT_GT(ActiveSocket, 0);
        // Polls go to this port, so it decides who serves them: the scripted peer here, the
        // agent's own server in the test that sets it to serverPort.
        SMHeader->UdpPassivePort = peerPort;
        SMHeader->CheckRate = CHECK_RATE;
        ConfigureRemote(0, "Far UPS", FAR_DEVICE);
        // ConfigureRemote does not touch this count, so a test that adds a further remote device
        // has to raise it itself.
        RemoteDeviceCount = 1;
    }

    void ConfigureRemote(int index, const char* name, WORD device) {
        Configure(index, name, DEVTYPE_KAVOR, CONN_TCPIP);
        UDP_SetText(Record(index).IPAddress, "127.0.0.1");
        Record(index).Device = device;
        Record(index).Password = FAR_PASSWORD;
    }

    // The request the agent sent to the peer.
    UDP_DATAGRAM TakeRequest(UDP_RECEIVED& received) {
        UDP_DATAGRAM parsed{};
        // Not fatal: if nothing came, the caller goes on with a zeroed datagram and its own
        // expectations fail too.
        EXPECT_TRUE(Take(peer, parsed, &received)) << "no request came";
        return parsed;
    }
    // Polls once and returns the request that went out.
    UDP_DATAGRAM Poll(UDP_RECEIVED& received) {
        // The device has to be due. A second poll without moving AgentTime on by CHECK_RATE sends
        // nothing, and TakeRequest then fails.
        NetworkCycle();
        return TakeRequest(received);
    }

    // The battery bit is set whatever the state text says, and a status other than zero selects
    // the timeout text.
    static UDP_DEVDATA Image(BYTE status, const char* state, WORD vin) {
        SM_DEV dev{};
        dev.Status = status;
        dev.StatusBits = SB_ON_BATTERY;
        UDP_SetText(dev.StatusText, status ? "! Timeout !" : "OK");
        UDP_SetText(dev.StateText, state);
        dev.Vin1 = vin;
        UDP_DEVDATA image;
        // Copies just the leading part of the record that travels on the wire; what follows it in
        // SM_DEV is never sent.
        std::memcpy(image.Image, &dev, sizeof image.Image);
        return image;
    }

    // Sends an answer to request from socket (the peer unless given) and lets the agent's
    // client socket take it in.
    void Answer(const UDP_RECEIVED& request, const UDP_HEADER& header, const void* payload,
                std::size_t length, int from = 0) {
        UDP_BUFFER answer;
        ASSERT_TRUE(UDP_BuildDatagram(header, payload, length, answer));
        // Zero can stand for "the peer" because the sockets opened here are checked to be greater
        // than zero.
        ASSERT_EQ(UDP_SendDatagram(from ? from : peer, request.From, answer), UDP_SEND_OK);
        ReceiveOne(ActiveSocket);
    }
    void AnswerImage(const UDP_RECEIVED& request, const UDP_DATAGRAM& asked,
                     const UDP_DEVDATA& image) {
        // Echoes the password of the request, which the agent expects of a valid answer.
        Answer(request, UDP_AnswerHeader(asked.Header, asked.Header.Password), &image,
               sizeof image);
    }
    void AnswerError(const UDP_RECEIVED& request, const UDP_DATAGRAM& asked, WORD code) {
        UDP_BUFFER error;
        // The error is built from the request's header, so it refers to the request that is still
        // open.
        UDP_BuildError(asked.Header, code, error);
        ASSERT_EQ(UDP_SendDatagram(peer, request.From, error), UDP_SEND_OK);
        ReceiveOne(ActiveSocket);
    }
};

TEST_F(RemoteDevices, LiveStateIsCopiedIntoTheRecord) {
    UDP_RECEIVED received;
    UDP_DATAGRAM asked = Poll(received);
    EXPECT_EQ(received.Datagram.Length, 22u);
    EXPECT_EQ(asked.Header.Ident, GET_DEVDATA);
    EXPECT_EQ(asked.Header.Dev, FAR_DEVICE);
    EXPECT_EQ(asked.Header.Password, FAR_PASSWORD);
    EXPECT_EQ(received.From.Port, UDP_SocketPort(ActiveSocket));
    EXPECT_EQ(Record(0).RequestTime, AgentTime.load());
    EXPECT_EQ(LastPolledDevice, 0);

    // Set between request and answer, to show that the answer merges its own bits into the status
    // word instead of replacing it.
    Record(0).UPSShutStatus.StatusWord = ST_SENSOR_ALARM;
    AnswerImage(received, asked, Image(COMM_OK, "On battery", 229));
    const SM_DEV& dev = Record(0);
    EXPECT_EQ(dev.Vin1, 229);
    EXPECT_EQ(dev.CommStatus, COMM_OK);
    EXPECT_EQ(dev.DataValid, 1);
    EXPECT_EQ(dev.ErrorCount, 0);
    EXPECT_EQ(dev.PendingStatusBits, SB_ON_BATTERY);
    EXPECT_EQ(UDP_GetText(dev.StateText), "On battery");
    EXPECT_EQ(UDP_GetText(dev.CurrentStateText), "On battery");
    EXPECT_EQ(UDP_GetText(dev.CommText), "OK");
    EXPECT_EQ(dev.AnswerTime, AgentTime.load());
    std::string_view time = UDP_GetText(dev.AnswerTimeText);
    EXPECT_FALSE(time.empty());
    EXPECT_EQ(time.find('\n'), std::string_view::npos);
    EXPECT_NE(dev.UPSShutStatus.StatusWord & ST_ON_BATTERY, 0);
    EXPECT_NE(dev.UPSShutStatus.StatusWord & ST_SENSOR_ALARM, 0); // as the sensor events left it
    EXPECT_EQ(UDP_GetText(dev.Name), "Far UPS"); // bytes after the image are the agent's own

    // The serving agent has lost its own device: the record shows that state.
    AgentTime += CHECK_RATE;
    asked = Poll(received);
    // The link to the serving agent works here. CommStatus still becomes COMM_TIMEOUT, because it
    // takes over the status reported in the image.
    AnswerImage(received, asked, Image(COMM_TIMEOUT, "TCPIP timeout !", 0));
    EXPECT_EQ(dev.CommStatus, COMM_TIMEOUT);
    EXPECT_EQ(dev.Status, COMM_TIMEOUT);
    EXPECT_EQ(UDP_GetText(dev.CommText), "! Timeout !");
    EXPECT_EQ(UDP_GetText(dev.StatusText), "! Timeout !");
    EXPECT_EQ(UDP_GetText(dev.StateText), "TCPIP timeout !");
}

TEST_F(RemoteDevices, OnlyTheAnswerToWhatWasAskedChangesTheRecord) {
    UDP_RECEIVED received;
    UDP_DATAGRAM asked = Poll(received);
    UDP_DEVDATA forged = Image(COMM_OK, "Forged", 999);
    // Taken after the poll, since the poll itself writes RequestTime. Comparing the whole record
    // also catches changes to fields that no expectation names.
    const SM_DEV before = Record(0);
    auto unchanged = [&] { return std::memcmp(&before, &Record(0), sizeof before) == 0; };
    int forger = UDP_OpenSocket(0);
    ASSERT_GT(forger, 0);

    struct Case {
        const char* Name;
        std::function<void()> Send;
    };
    // Each case departs from a valid answer in one respect, so a change in the record points to
    // the one check that let it through.
    const Case cases[] = {
        {"from another port",
         [&] {
             Answer(received, UDP_AnswerHeader(asked.Header, FAR_PASSWORD), &forged, sizeof forged,
                    forger);
         }},
        {"for another device",
         [&] {
             UDP_HEADER h = UDP_AnswerHeader(asked.Header, FAR_PASSWORD);
             h.Dev = FAR_DEVICE + 1;
             Answer(received, h, &forged, sizeof forged);
         }},
        {"of another type",
         [&] {
             UDP_HEADER h = UDP_AnswerHeader(asked.Header, FAR_PASSWORD);
             h.Ident = GET_STATUS;
             // The payload has the size that belongs to GET_STATUS, so the answer is well formed
             // and just its type does not fit the request.
             UDP_STATUS status{};
             Answer(received, h, &status, sizeof status);
         }},
        {"without the password echo",
         [&] { Answer(received, UDP_AnswerHeader(asked.Header, 0), &forged, sizeof forged); }},
        {"truncated",
         [&] {
             Answer(received, UDP_AnswerHeader(asked.Header, FAR_PASSWORD), &forged,
                    sizeof forged - 1);
         }},
    };
    for (const Case& c : cases) {
        c.Send();
        EXPECT_TRUE(unchanged()) << c.Name;
    }
    UDP_CloseSocket(forger);

    // The rejected datagrams must not use up the outstanding request: the genuine answer is still
    // accepted after all of them.
    AnswerImage(received, asked, Image(COMM_OK, "Mains", 230));
    EXPECT_EQ(Record(0).Vin1, 230);
    // Correct in every field, but the request was closed by the answer before it, so Vin1 stays
    // 230 and does not become 999.
    AnswerImage(received, asked, forged); // the request is answered already
    EXPECT_EQ(Record(0).Vin1, 230);
    EXPECT_EQ(UDP_GetText(Record(0).StateText), "Mains");
}

TEST_F(RemoteDevices, RefusedPasswordShowsItsTextOnceTheAnswerIsOverdue) {
    struct Case {
        const char* Name;
        bool ErrorAnswer; // else an answer echoing another password
    };
    for (const Case c : {Case{"error 4", true}, Case{"other password echoed", false}}) {
        SCOPED_TRACE(c.Name);
        // Both cases use the same record, so the marks left by the first are cleared. AnswerTime
        // is set to now, or the poll below would already find the answer overdue.
        Record(0).CommStatus = COMM_OK;
        Record(0).ErrorCount = 0;
        Record(0).AnswerTime = AgentTime;
        UDP_RECEIVED received;
        UDP_DATAGRAM asked = Poll(received);
        if (c.ErrorAnswer) {
            AnswerError(received, asked, UDP_ERR_WRONG_PASSWORD);
        } else {
            UDP_DEVDATA image = Image(COMM_OK, "Mains", 230);
            Answer(received, UDP_AnswerHeader(asked.Header, 0x9999), &image, sizeof image);
            // The image that came with the wrong echo is dropped: its 230 does not reach the
            // record.
            EXPECT_EQ(Record(0).Vin1, 0);
        }
        EXPECT_EQ(Record(0).CommStatus, COMM_BAD_PASSWORD);
        // The count jumps straight to 255, and a single overdue check then shows the refusal,
        // where a silent server needs five.
        EXPECT_EQ(Record(0).ErrorCount, 255);

        // 15 after the last answer with a check rate of 10: the device is due and its answer is
        // overdue.
        AgentTime += CHECK_RATE + 5;
        asked = Poll(received);
        EXPECT_EQ(Record(0).Status, COMM_BAD_PASSWORD);
        EXPECT_EQ(UDP_GetText(Record(0).CurrentStateText), Text(116));
        EXPECT_EQ(UDP_GetText(Record(0).CommText), Text(116));
        EXPECT_EQ(UDP_GetText(Record(0).StateText), Text(116));
        // Makes the device due again for the second case, whose first poll would otherwise send
        // nothing.
        AgentTime += CHECK_RATE;
    }
}

TEST_F(RemoteDevices, SilentServerTimesOutOnTheFifthOverdueCheck) {
    UDP_RECEIVED received;
    // Starts the silence. No answer is overdue yet, so this poll adds no error.
    Poll(received);
    for (int check = 1; check <= 5; ++check) {
        SCOPED_TRACE(check);
        // The checks fall at 15, 30, 45, 60 and 75 after the first poll. The first four raise
        // ErrorCount to 1, 2, 3 and 4; the fifth leaves it at 4 and declares the timeout. A
        // request goes out each time, so a server that comes back is noticed.
        AgentTime += CHECK_RATE + 5;
        Poll(received);
        const SM_DEV& dev = Record(0);
        if (check < 5) {
            EXPECT_EQ(dev.ErrorCount, check);
            EXPECT_EQ(dev.CommStatus, COMM_OK);
            continue;
        }
        EXPECT_EQ(dev.ErrorCount, 4);
        EXPECT_EQ(dev.CommStatus, COMM_TIMEOUT);
        EXPECT_EQ(dev.Status, COMM_TIMEOUT);
        EXPECT_EQ(UDP_GetText(dev.CommText), "! Timeout !");
        EXPECT_EQ(UDP_GetText(dev.CurrentStateText), "TCPIP timeout !");
        EXPECT_EQ(UDP_GetText(dev.StateText), "TCPIP timeout !");
        EXPECT_NE(dev.UPSShutStatus.StatusWord & ST_COMM_LOST, 0);
    }
    // The next good answer restores the link.
    UDP_DATAGRAM asked;
    // One check rate is enough here, since the last poll has just gone out. A single good answer
    // clears the status, the count and ST_COMM_LOST together.
    AgentTime += CHECK_RATE;
    asked = Poll(received);
    AnswerImage(received, asked, Image(COMM_OK, "Mains", 230));
    EXPECT_EQ(Record(0).CommStatus, COMM_OK);
    EXPECT_EQ(Record(0).ErrorCount, 0);
    EXPECT_EQ(Record(0).UPSShutStatus.StatusWord & ST_COMM_LOST, 0);
}

TEST_F(RemoteDevices, OtherErrorAnswersMarkTheLinkOnly) {
    UDP_RECEIVED received;
    UDP_DATAGRAM asked = Poll(received);
    AnswerError(received, asked, UDP_ERR_BAD_DEVICE);
    EXPECT_EQ(Record(0).CommStatus, COMM_GENERAL_ERROR);
    EXPECT_EQ(UDP_GetText(Record(0).CommText), "TCPIP Error");
    EXPECT_EQ(UDP_GetText(Record(0).CurrentStateText), UDP_GetText(StatusTexts[11]));
    // An error still counts as an answer in time, so AnswerTime moves on although no device data
    // came.
    EXPECT_EQ(Record(0).AnswerTime, AgentTime.load());
    EXPECT_EQ(Record(0).Vin1, 0);
}

TEST_F(RemoteDevices, EachDeviceInTurnAndNoneWithoutACheckRate) {
    // The remote devices sit at indexes 0 and 3, with a serial and an SNMP device between them
    // that the round has to step over. Each cycle sends one request.
    ConfigureRemote(3, "Second", 5);
    Configure(1, "Serial", DEVTYPE_KAVOR, CONN_SERIAL);
    Configure(2, "Snmp", DEVTYPE_KAVOR, CONN_SNMP);
    RemoteDeviceCount = 2;
    UDP_RECEIVED received;
    EXPECT_EQ(Poll(received).Header.Dev, FAR_DEVICE);
    EXPECT_EQ(Poll(received).Header.Dev, 5);
    NetworkCycle();
    EXPECT_TRUE(Quiet(peer)); // neither is due again yet

    // A rate of zero turns polling off; it does not make the devices permanently due, even after
    // 100 has passed.
    SMHeader->CheckRate = 0;
    AgentTime += 100;
    NetworkCycle();
    EXPECT_TRUE(Quiet(peer));
}

TEST_F(RemoteDevices, NoCommServesButDoesNotPoll) {
    // Device 0 has not been polled yet and would be asked in the first cycle, so the silence comes
    // from this flag.
    NoComm = true;
    NetworkCycle();
    EXPECT_TRUE(Quiet(peer));
}

TEST_F(RemoteDevices, UpsCommandsTakeTheRemoteRoad) {
    UDP_SHUTDOWN shutdown{};
    shutdown.Delay = 30;
    shutdown.Reboot = UDP_NO_REBOOT;
    ASSERT_EQ(UDP_SendRemoteCommand(SET_UPSSHUTDOWN, 0, &shutdown, sizeof shutdown), 0);
    UDP_RECEIVED received;
    UDP_DATAGRAM asked = TakeRequest(received);
    EXPECT_EQ(received.Datagram.Length, 20u);
    EXPECT_EQ(asked.Header.Ident, SET_UPSSHUTDOWN);
    EXPECT_EQ(asked.Header.Dev, FAR_DEVICE);
    EXPECT_EQ(asked.Header.Password, FAR_PASSWORD);
    EXPECT_EQ(asked.Payload.Shutdown.Delay, 30);
    // The reply to a command goes through the same handling as the reply to a poll, so a refused
    // password marks the record here too.
    AnswerError(received, asked, UDP_ERR_WRONG_PASSWORD);
    EXPECT_EQ(Record(0).CommStatus, COMM_BAD_PASSWORD);

    Configure(1, "Serial", DEVTYPE_KAVOR, CONN_SERIAL);
    UDP_COMMAND command{};
    // These calls have to be refused before anything is sent: a serial device, the index 40, a
    // request that is not a command, and a length of 3 that does not fit the payload. The quiet
    // peer at the end confirms that nothing went out.
    EXPECT_NE(UDP_SendRemoteCommand(SET_UPSCOMMAND, 1, &command, sizeof command), 0);
    EXPECT_NE(UDP_SendRemoteCommand(SET_UPSCOMMAND, 40, &command, sizeof command), 0);
    EXPECT_NE(UDP_SendRemoteCommand(GET_DEVDATA, 0, nullptr, 0), 0);
    EXPECT_NE(UDP_SendRemoteCommand(SET_UPSCOMMAND, 0, &command, 3), 0);
    EXPECT_TRUE(Quiet(peer));
}

// The agent's own server, in the same process, serves the poll of its client socket.
TEST_F(RemoteDevices, AgentSeesTheDeviceOfASecondServer) {
    OpenServer();
    SMHeader->UdpPassivePort = serverPort;
    // Record 0 stops being remote and record 1 takes its place below, so RemoteDeviceCount stays
    // right at 1.
    Configure(0, "Local UPS", DEVTYPE_KAVOR, CONN_SERIAL);
    SM_DEV& local = Record(0);
    local.Vin1 = 228;
    UDP_SetText(local.StateText, "On battery");
    // Device numbers on the wire start at 1, so device 1 is Record(0) and the mirror in Record(1)
    // reflects the local record.
    ConfigureRemote(1, "Mirror", 1);
    // Client and server share this thread, so the request, the serving and the answer may need
    // several cycles. The 200 steps of 2 ms bound the wait when the condition is never met.
    auto runUntil = [&](auto done) {
        for (int step = 0; step < 200 && !done(); ++step) {
            NetworkCycle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    const SM_DEV& mirror = Record(1);
    ASSERT_TRUE(runUntil([&] { return mirror.DataValid == 1; }));
    // Compares just the part that travels; beyond it the records differ, for instance in their
    // names.
    EXPECT_EQ(std::memcmp(&mirror, &local, SM_DEVICE_DATA_SIZE), 0);
    EXPECT_EQ(UDP_GetText(mirror.StateText), "On battery");

    // The server now wants a password that the mirror does not have, as its record still holds
    // FAR_PASSWORD.
    INI.System.PasswordProtection = PasswordChecksum("secret");
    AgentTime += CHECK_RATE;
    ASSERT_TRUE(runUntil([&] { return mirror.CommStatus == COMM_BAD_PASSWORD; }));
    // The refusal alone sets CommStatus; the state text follows once the answer is overdue, hence
    // 15 and one more cycle.
    AgentTime += CHECK_RATE + 5;
    NetworkCycle();
    EXPECT_EQ(UDP_GetText(mirror.StateText), Text(116));

    Record(1).Password = PasswordChecksum("secret");
    AgentTime += CHECK_RATE;
    ASSERT_TRUE(runUntil([&] { return mirror.CommStatus == COMM_OK; }));
    EXPECT_EQ(mirror.ErrorCount, 0);
}

// A raw request for the remote device goes on to the agent that serves it.
class ForwardedRequest : public RemoteDevices {
  protected:
    void SetUp() override {
        RemoteDevices::SetUp();
        OpenServer();
        client = UDP_OpenSocket(0);
        ASSERT_GT(client, 0);
        // Bounds how long the agent waits for the serving agent. It has to leave the scripted
        // thread time to answer, and it is also what the silent case waits out.
        RemoteRequestWait.Limit = std::chrono::milliseconds(1000);
    }
    void TearDown() override {
        // Back to the default, so that the limit set here does not carry over into later tests.
        RemoteRequestWait = REMOTE_REQUEST_WAIT{};
        UDP_CloseSocket(client);
        RemoteDevices::TearDown();
    }

    // The client's SET_RQ for device 1, served while farAgent plays the serving agent.
    UDP_DATAGRAM Forward(std::function<void()> farAgent) {
        UDP_RQ rq{};
        rq.Busy = 1;
        rq.RQType = DEVTYPE_KAVOR;
        rq.RQCode = RQCODE_RAW_FRAME;
        rq.RQStatus = RQSTATUS_SENT;
        rq.RQData[0] = 0x02;
        rq.RQLength = 1;
        EXPECT_EQ(UDP_SendRequest(client, SET_RQ, "127.0.0.1", 1, &rq, sizeof rq, CONN_TCPIP, 0,
                                  serverPort),
                  UDP_SEND_OK);
        // Serving the request blocks until the serving agent answers or the limit passes, so that
        // agent has to run on a thread of its own while this one is inside ReceiveOne. The
        // client's request can be sent before, as it waits in the socket's buffer.
        std::thread far(std::move(farAgent));
        ReceiveOne(PassiveSocket);
        // Joined before the result is read, so the script and its expectations are finished when
        // Forward returns.
        far.join();
        UDP_DATAGRAM answer{};
        EXPECT_TRUE(Take(client, answer));
        return answer;
    }

    int client = 0;
};

TEST_F(ForwardedRequest, ReturnsTheServingAgentsAnswer) {
    UDP_DATAGRAM answer = Forward([this] {
        UDP_RECEIVED received;
        UDP_DATAGRAM asked = TakeRequest(received);
        EXPECT_EQ(asked.Header.Ident, SET_RQ);
        // The agent readdresses the request from its own record: the client asked for device 1,
        // which is Record(0), and the serving agent sees device 2 with the password stored there.
        // The raw data passes through unchanged.
        EXPECT_EQ(asked.Header.Dev, FAR_DEVICE);
        EXPECT_EQ(asked.Header.Password, FAR_PASSWORD);
        EXPECT_EQ(asked.Payload.Rq.DeviceIndex, 0);
        EXPECT_EQ(asked.Payload.Rq.RQStatus, RQSTATUS_SENT);
        EXPECT_EQ(asked.Payload.Rq.RQLength, 1);
        EXPECT_EQ(asked.Payload.Rq.RQData[0], 0x02);
        UDP_RQ_ANSWER result{};
        result.RSData[0] = 0x06;
        result.RSLength = 1;
        result.RQStatus = RQSTATUS_ANSWERED;
        UDP_BUFFER datagram;
        UDP_BuildDatagram(UDP_AnswerHeader(asked.Header, asked.Header.Password), &result,
                          sizeof result, datagram);
        UDP_SendDatagram(peer, received.From, datagram);
    });
    EXPECT_EQ(answer.Header.Ident, SET_RQ);
    EXPECT_EQ(answer.Payload.RqAnswer.RSLength, 1);
    EXPECT_EQ(answer.Payload.RqAnswer.RSData[0], 0x06);
    EXPECT_EQ(answer.Payload.RqAnswer.RQStatus, RQSTATUS_ANSWERED);
    // Both the port lock and the remote slot have to be released after the exchange, or the next
    // raw request would be refused.
    EXPECT_EQ(SMHeader->RQ.PortLock, PORTLOCK_FREE);
    EXPECT_EQ(SMHeader->RemoteRQ.Busy, 0);
    EXPECT_EQ(UDP_GetText(SMHeader->RemoteRQ.RQRemoteAddress), "127.0.0.1");
    EXPECT_EQ(SMHeader->RemoteRQ.RQRemoteDevice, FAR_DEVICE);
}

TEST_F(ForwardedRequest, SilentServingAgentEndsInTimeOut) {
    UDP_DATAGRAM answer = Forward([this] {
        UDP_RECEIVED received;
        // Takes the request and ends without a reply, so the agent runs into its limit.
        TakeRequest(received);
    });
    EXPECT_EQ(answer.Header.Ident, SET_RQ);
    // The client gets a regular SET_RQ answer whose status tells of the timeout, not an error
    // datagram, and the port lock is released on this path too.
    EXPECT_EQ(answer.Payload.RqAnswer.RQStatus, RQSTATUS_TIMEOUT);
    EXPECT_EQ(SMHeader->RQ.PortLock, PORTLOCK_FREE);
}

// While it waits, the agent goes on reading its client socket, so a request arriving there is
// handled inside the wait. It has to be refused with the lock error, since the one slot still
// belongs to the first request.
TEST_F(ForwardedRequest, AnotherRawRequestDuringTheWaitFindsTheSlotTaken) {
    UDP_DATAGRAM answer = Forward([this] {
        UDP_RECEIVED received;
        UDP_DATAGRAM asked = TakeRequest(received);
        // The serving agent asks back through the waiting agent's client socket.
        UDP_RQ rq{};
        UDP_BUFFER request;
        UDP_BuildDatagram(UDP_RequestHeader(SET_RQ, 1, 0), &rq, sizeof rq, request);
        UDP_SendDatagram(peer, received.From, request);
        UDP_DATAGRAM refused;
        // The refusal arrives before the real answer has been sent, which shows that it was issued
        // during the wait.
        EXPECT_TRUE(Take(peer, refused));
        EXPECT_EQ(refused.Header.Ident, UDP_ERROR);
        EXPECT_EQ(refused.Payload.Error.Code, UDP_ERR_RQ_LOCK);
        UDP_RQ_ANSWER result{};
        UDP_BUFFER datagram;
        UDP_BuildDatagram(UDP_AnswerHeader(asked.Header, asked.Header.Password), &result,
                          sizeof result, datagram);
        UDP_SendDatagram(peer, received.From, datagram);
    });
    // The refused request did not end or disturb the wait: the answer sent after it still reached
    // the client.
    EXPECT_EQ(answer.Payload.RqAnswer.RQStatus, RQSTATUS_ANSWERED);
}

} // namespace
