/*
 * Sends the viewer's UDP requests and brings each answer to the request it belongs to. The direct
 * poll, the password probe, the browse and the commands share one socket; each notes what it asked
 * in an OPEN_ASK, and Route offers an arriving datagram to them in turn. Datagrams come in through
 * ReceiveAll, which the waiting functions call between short sleeps. ClientLock guards this state
 * and is taken before the record's lock, not after it. ViewerOpenUdpPort has to provide the socket
 * first.
 */
#include "viewer/network/udp_client.h"

#include "common/agent_utils.h"
#include "common/block/status_word.h"
#include "common/config/connection_kinds.h"
#include "common/config/device_type.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"
#include "common/language_texts.h"
#include "common/protocol/udp_protocol.h"
#include "viewer/devices/record_text.h"
#include "viewer/network/browse_table.h"
#include "viewer/viewer_block.h"
#include "viewer/viewer_state.h"

#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

UDP_CLIENT_TIMING UdpClientTiming;
std::atomic<int> ViewerSocket{0};

namespace {

using Clock = std::chrono::steady_clock;

// One identification is followed by two data requests, then the round starts again.
constexpr WORD ROTATION[] = {GET_IDENTIF, GET_DEVDATA, GET_DEVDATA};
// Lies outside the array on purpose: DirectPollStep advances the index before using it, and 3
// becomes 0, so a fresh poll begins with GET_IDENTIF.
constexpr BYTE ROTATION_START = 3;
// Together with COMM_BAD_PASSWORD this count marks a refusal by the agent; ShowLinkLoss tests for
// both.
constexpr BYTE ERRORS_PASSWORD_REFUSED = 255;
constexpr BYTE TIMEOUTS_LOST = 3;
constexpr int TEXT_NO_ANSWER = 379;
constexpr int TEXT_PASSWORD_REFUSED = 380;
constexpr int STATE_TEXT_TCPIP_ERROR = 11;
constexpr std::size_t RESERVED_1052 = 1052;
constexpr std::size_t VERSION_TEXT_AT = 1076;
constexpr std::size_t VERSION_TEXT_SIZE = 14;
constexpr std::size_t SYSTEM_TEXT_AT = 1108;
constexpr std::size_t SYSTEM_TEXT_SIZE = 30;

// A request whose answer is still taken.
struct OPEN_ASK {
    UDP_ASKED Asked;
    bool Open = false;
};

// Everything below is the receivers' and senders' shared state, under ClientLock. The lock
// is also the one-receiver rule: a second receiver does not wait for it.
std::mutex ClientLock;

struct DIRECT_POLL {
    OPEN_ASK Identif, DevData;
    BYTE RotationIndex = ROTATION_START;
    // Empty until the first request, which lets that request go out at once and keeps CountMiss
    // quiet before it.
    std::optional<Clock::time_point> LastRequest, LastAnswer;
    BYTE TimeoutCount = 0;
};
DIRECT_POLL Direct;

// The probe fills a record of its own, so trying a password leaves the current device's record
// untouched.
struct PROBE {
    OPEN_ASK Ask;
    SM_DEV Record{};
};
PROBE Probe;

OPEN_ASK Browse;

// A command request and the GET_STATUS sent just before it.
struct COMMAND_ASKS {
    OPEN_ASK Status, Command;
    bool StatusAnswered = false, CommandAnswered = false;
    WORD StatusError = UDP_ERR_NONE, CommandError = UDP_ERR_NONE;
};
COMMAND_ASKS Command;

BYTE* Bytes(SM_DEV& dev) {
    return reinterpret_cast<BYTE*>(&dev);
}

void RefreshStatusWord(SM_DEV& dev) {
    UpdateStatusWord(dev, dev.UPSShutStatus.StatusWord & ST_SENSOR_ALARM,
                     static_cast<DWORD>(std::time(nullptr)));
}

void MarkPasswordRefused(SM_DEV& dev) {
    dev.CommStatus = COMM_BAD_PASSWORD;
    dev.ErrorCount = ERRORS_PASSWORD_REFUSED;
    DebugPrint("Bad UDP password");
}

void AnswerTimeText(SM_DEV& dev, std::time_t now) {
    std::tm local{};
    // localtime_r fills the caller's structure; the shared one of localtime could be overwritten
    // by another thread.
    localtime_r(&now, &local);
    std::strftime(dev.AnswerTimeText, sizeof dev.AnswerTimeText, "%a %b %e %H:%M:%S %Y", &local);
}

// The identity is stored in any case, but it reaches the record's main fields only while a direct
// device is selected. The name, address and PRTK are copied by the size of the record's field, so
// the identity's fields must not be shorter.
void StoreIdentif(const UDP_IDENTIF& id, const UDP_PEER& from, SM_DEV& dev) {
    DebugPrint("Receive RS UDP GET_IDENTIF packet ... ");
    REMOTE_IDENTITY& r = dev.RemoteIdentity;
    UDP_SetText(r.Name, UDP_GetText(id.Name));
    UDP_SetText(r.IPAddress, UDP_AddrToText(from.Addr));
    UDP_SetText(r.SystemText, UDP_GetText(id.OSText));
    UDP_SetText(r.VersionText, UDP_GetText(id.VersionText));
    r.Address = id.Address;
    r.DeviceType = id.DeviceType;
    r.Connection = id.Connection;
    r.Device = id.Device;
    UDP_SetText(r.PRTK, UDP_GetText(id.PRTK));
    r.Countdown = id.Countdown;
    if (SelectedDevice != SELECT_DIRECT) return;
    std::memcpy(dev.Name, r.Name, sizeof dev.Name);
    dev.Address = r.Address;
    std::memcpy(dev.IPAddress, r.IPAddress, sizeof dev.IPAddress);
    dev.DeviceType = r.DeviceType;
    dev.Connection = r.Connection;
    dev.Device = r.Device;
    std::memcpy(Bytes(dev) + RESERVED_1052, id.Reserved1, sizeof id.Reserved1);
    std::memcpy(dev.PRTK, r.PRTK, sizeof dev.PRTK);
    PutRecordText(dev, SYSTEM_TEXT_AT, SYSTEM_TEXT_SIZE, UDP_GetText(id.OSText));
    PutRecordText(dev, VERSION_TEXT_AT, VERSION_TEXT_SIZE, UDP_GetText(id.VersionText));
}

// Lays the received image over the start of the record and derives the communication state from
// it. The byte swap depends on the device type the record had before, which is why the poll
// identifies a device before asking for its data.
void StoreDeviceData(const UDP_DEVDATA& data, SM_DEV& dev) {
    DebugPrintf("Receive RS UDP GET_DEVDATA packet for device %u [%.20s]", dev.Device, dev.Name);
    // SwapDeviceData works in place, and the answer itself is const.
    UDP_DEVDATA image = data;
    SwapDeviceData(dev.DeviceType, image.Image);
    std::memcpy(&dev, image.Image, sizeof image.Image);
    // Type 8 counts as OK whatever status its image carries; this must come before CommStatus
    // takes the value.
    if (dev.DeviceType == 8) dev.Status = COMM_OK;
    dev.CommStatus = dev.Status;
    std::memcpy(dev.CommText, dev.StatusText, sizeof dev.CommText);
    std::memcpy(dev.CurrentStateText, dev.StateText, sizeof dev.CurrentStateText);
    std::time_t now = std::time(nullptr);
    // Set for a bad status too, because the agent did answer; ProbePassword relies on it.
    dev.AnswerTime = static_cast<DWORD>(now);
    if (dev.CommStatus == COMM_OK) {
        dev.DataValid = 1;
        dev.ErrorCount = 0;
        AnswerTimeText(dev, now);
        dev.PendingStatusBits = dev.StatusBits;
    }
    RefreshStatusWord(dev);
}

void StoreError(const UDP_ERROR_DATA& error, SM_DEV& dev) {
    WORD code = error.Code;
    DebugPrintf("RS UDP ERROR [%u] : %s", code, UDP_ErrorText(code));
    // Returns before AnswerTime is set. The other errors do set it, so ProbePassword takes them as
    // a sign that the password passed.
    if (code == UDP_ERR_WRONG_PASSWORD) return MarkPasswordRefused(dev);
    dev.AnswerTime = static_cast<DWORD>(std::time(nullptr));
    // A status at or above the limit is kept, so the more specific state and its texts are not
    // replaced by the general error.
    if (dev.CommStatus < COMM_NO_DATA_LIMIT) {
        dev.CommStatus = COMM_GENERAL_ERROR;
        UDP_SetText(dev.CommText, "TCPIP Error");
        UDP_SetText(dev.CurrentStateText, StatusTexts[STATE_TEXT_TCPIP_ERROR]);
    }
    RefreshStatusWord(dev);
}

// Which open request an answer answers; a match that may touch the record closes it.
UDP_MATCH TakeAnswer(OPEN_ASK& ask, const UDP_PEER& from, const UDP_DATAGRAM& answer) {
    // A closed request reports a mismatch, so the caller goes on to the next one. As the first
    // applied answer closes the request, a repeated datagram is not applied twice.
    if (!ask.Open) return UDP_MATCH_WRONG_TYPE;
    UDP_MATCH match = UDP_MatchAnswer(ask.Asked, from, answer);
    if (match == UDP_MATCH_DATA || match == UDP_MATCH_LINK || match == UDP_MATCH_REFUSED)
        ask.Open = false;
    return match;
}

// Applies an answer that matched one of our requests to the record it is for.
void ApplyMatched(UDP_MATCH match, const UDP_DATAGRAM& answer, const UDP_PEER& from,
                  SM_DEV& record) {
    // A refusal only marks the record; nothing of the answer's contents is stored.
    if (match == UDP_MATCH_REFUSED)
        MarkPasswordRefused(record);
    else
        UDP_HandleResponse(answer, from, record);
}

bool Applies(UDP_MATCH match) {
    return match == UDP_MATCH_DATA || match == UDP_MATCH_LINK || match == UDP_MATCH_REFUSED;
}

// Offers an answer to the direct poll's open requests.
bool RouteDirect(const UDP_DATAGRAM& answer, const UDP_PEER& from) {
    for (OPEN_ASK* ask : {&Direct.Identif, &Direct.DevData}) {
        UDP_MATCH match = TakeAnswer(*ask, from, answer);
        if (!Applies(match)) continue;
        // The record's lock is taken here inside ClientLock, the order the other paths must keep.
        CurrentDevice.Update([&](SM_DEV& dev) { ApplyMatched(match, answer, from, dev); });
        // An error or a refusal also proves that the link works, so it ends a row of misses too.
        // ShowLinkLoss treats the refusal separately.
        Direct.TimeoutCount = 0;
        Direct.LastAnswer = Clock::now();
        return true;
    }
    return false;
}

bool RouteProbe(const UDP_DATAGRAM& answer, const UDP_PEER& from) {
    UDP_MATCH match = TakeAnswer(Probe.Ask, from, answer);
    if (!Applies(match)) return false;
    ApplyMatched(match, answer, from, Probe.Record);
    return true;
}

// The error an answer that matched carries: an echo of another password is a refusal too.
WORD ErrorOf(UDP_MATCH match, const UDP_DATAGRAM& answer) {
    if (match == UDP_MATCH_REFUSED) return UDP_ERR_WRONG_PASSWORD;
    return match == UDP_MATCH_LINK ? WORD(answer.Payload.Error.Code) : WORD(UDP_ERR_NONE);
}

bool RouteCommand(const UDP_DATAGRAM& answer, const UDP_PEER& from) {
    UDP_MATCH match = TakeAnswer(Command.Status, from, answer);
    if (Applies(match)) {
        Command.StatusAnswered = true;
        Command.StatusError = ErrorOf(match, answer);
        return true;
    }
    match = TakeAnswer(Command.Command, from, answer);
    if (!Applies(match)) return false;
    Command.CommandAnswered = true;
    Command.CommandError = ErrorOf(match, answer);
    return true;
}

void Route(const UDP_DATAGRAM& answer, const UDP_PEER& from) {
    // Datagrams that are not answers, and those with SET_RQ, are dropped before any matching.
    if (answer.Header.RR != UDP_RR_ANSWER || answer.Header.Ident == SET_RQ) return;
    DebugPrintf("UDP  : Receive RESPONSE from [%s] ... OK ", UDP_AddrToText(from.Addr));
    // The browse request is not closed by a match, unlike those handled by TakeAnswer, since many
    // agents answer the same broadcast.
    if (Browse.Open && UDP_MatchAnswer(Browse.Asked, from, answer) == UDP_MATCH_BROWSE)
        return StoreBrowseAnswer(answer.Payload.Browse, from);
    // The first taker ends the chain, so one answer is applied to one asker only.
    if (RouteProbe(answer, from) || RouteDirect(answer, from) || RouteCommand(answer, from)) return;
    DebugPrint(" answer not asked for");
}

std::chrono::milliseconds CheckRate() {
    // A positive value overrides the configured rate; zero means the seconds from the INI
    // settings.
    if (UdpClientTiming.CheckRate.count() > 0) return UdpClientTiming.CheckRate;
    return std::chrono::seconds(INI.Network.CheckRate);
}

// The local agent binds Port + 2 itself when it has devices served by other agents.
bool LocalRemoteDevices() {
    for (const INI_UPS& ups : INI.UPS)
        if (ups.Name[0] && ups.Connection >= CONN_TCPIP && ups.Connection <= CONN_TCPIP4)
            return true;
    return false;
}

// Sends a request and notes it in ask; the caller holds ClientLock. An ask remembers one request,
// so a new one replaces an unanswered predecessor, and a failed send leaves the ask closed.
int SendAsked(WORD type, std::string_view host, WORD device, WORD password, OPEN_ASK& ask,
              BYTE kind = CONN_TCPIP, const void* payload = nullptr, std::size_t length = 0) {
    int result = UDP_SendRequest(ViewerSocket, type, host, device, payload, length, kind, password,
                                 INI.Network.Port, &ask.Asked);
    ask.Open = result == UDP_SEND_OK;
    return result;
}

// Whether the wait for a command's answers is over: the command's own (error) answer came, the
// grace after the status answer has passed, or nothing came within the limit.
bool CommandWaitOver(Clock::time_point start, std::optional<Clock::time_point>& heard) {
    std::lock_guard lock(ClientLock);
    Clock::time_point now = Clock::now();
    if (Command.CommandAnswered) return true;
    // The grace runs from the first check that sees the status answer. From then on it alone
    // decides, and the overall limit no longer applies.
    if (Command.StatusAnswered && !heard) heard = now;
    if (heard) return now - *heard >= UdpClientTiming.CommandErrorGrace;
    return now - start >= UdpClientTiming.CommandAnswerLimit;
}

void CountMiss(Clock::time_point now) {
    if (!Direct.LastAnswer || now - *Direct.LastAnswer <= UdpClientTiming.AnswerTimeout) return;
    // Stops at 255, as a BYTE would wrap to 0 and a lost link would look restored.
    if (Direct.TimeoutCount < 255) ++Direct.TimeoutCount;
    // Moving the mark makes the next miss take another full timeout: after an answer at 0 the
    // misses come just past T, 2T and 3T, and the third reaches TIMEOUTS_LOST.
    Direct.LastAnswer = now;
    const SM_DEV dev = CurrentDevice.Snapshot();
    DebugPrintf("TCPIP Timeout [CommStatus: %u  Error: %d]\n", dev.CommStatus, dev.ErrorCount);
}

// Writes the loss into the record once three misses are counted. It changes Direct as well, so the
// caller must hold ClientLock.
void ShowLinkLoss() {
    CurrentDevice.Update([](SM_DEV& dev) {
        bool refused =
            dev.CommStatus == COMM_BAD_PASSWORD && dev.ErrorCount == ERRORS_PASSWORD_REFUSED;
        // A refusal does not wait for three timeouts: the count is raised to the limit and the
        // text appears in the same step.
        if (refused) Direct.TimeoutCount = TIMEOUTS_LOST;
        if (Direct.TimeoutCount < TIMEOUTS_LOST) return;
        if (!refused) dev.CommStatus = COMM_TIMEOUT;
        const char* text = Text(refused ? TEXT_PASSWORD_REFUSED : TEXT_NO_ANSWER);
        UDP_SetText(dev.CurrentStateText, text);
        UDP_SetText(dev.CommText, text);
        dev.DataValid = 0;
    });
}

} // namespace

int ViewerOpenUdpPort() {
    DebugPrint("\nOpen TCP/IP socket ... ");
    UdpTraceLevel = Options.TraceLevel;
    WORD passive = INI.Network.Port;
    unsigned port = UDP_ClientPort(passive);
    // Starts one port higher to leave that port to the local agent.
    if (port && LocalRemoteDevices()) ++port;
    int socket = 0;
    // port is wider than a WORD, so counting past 65535 ends the loop instead of wrapping to 0. A
    // port of 0 allows no attempt.
    for (int attempt = 0; port && port <= 0xFFFF && attempt < OPEN_PORT_ATTEMPTS; ++attempt) {
        DebugPrintf("\nOpen TCP/IP active port [%u] ... ", port);
        socket = UDP_OpenSocket(static_cast<WORD>(port));
        if (socket) {
            DebugPrint("OK \n");
            break;
        }
        DebugPrint("ERROR !\n");
        ++port;
    }
    if (SM_HEADER* header = ViewerHeader()) {
        header->UdpPassivePort = passive;
        // 0 in the shared header means that no port could be opened.
        header->UdpActivePort = socket ? static_cast<WORD>(port) : 0;
    }
    if (!socket) {
        DebugPrint("\nNot free UDP port !");
        return 1;
    }
    ViewerSocket = socket;
    DebugPrintf("\nSet UDP port parameters ! Active port : %u \n", port);
    return 0;
}

void ViewerCloseUdpPort() {
    std::lock_guard lock(ClientLock);
    // The exchange makes a second call harmless, and the lock keeps the socket open until a
    // running ReceiveAll has finished with it.
    if (int socket = ViewerSocket.exchange(0)) UDP_CloseSocket(socket);
}

// Takes the waiting datagrams and routes them, and returns their number, or RECEIVE_BUSY when
// another thread holds ClientLock. That is no failure: the datagrams stay for the holder or for
// the next call. A thread that already holds ClientLock must not call this, as the mutex is not
// recursive.
int ReceiveAll() {
    std::unique_lock lock(ClientLock, std::try_to_lock);
    if (!lock.owns_lock()) return RECEIVE_BUSY;
    int taken = 0;
    UDP_RECEIVED received;
    UDP_DATAGRAM datagram;
    // The batch limit bounds how long the lock is held. Datagrams that fail to parse count as
    // well, so a stream of them cannot keep the loop running.
    while (taken < RECEIVE_BATCH && UDP_ReceiveDatagram(ViewerSocket, received, 0) == 0) {
        ++taken;
        UDP_PARSE_RESULT parsed =
            UDP_ParseDatagram(received.Datagram.Data, received.Datagram.Length, datagram);
        if (parsed != UDP_PARSE_OK) {
            DebugPrintf("UDP  : dropped from [%s]: %s ", UDP_AddrToText(received.From.Addr),
                        UDP_ParseResultText(parsed));
            continue;
        }
        Route(datagram, received.From);
    }
    return taken;
}

void UDP_HandleResponse(const UDP_DATAGRAM& answer, const UDP_PEER& from, SM_DEV& record) {
    switch (answer.Header.Ident) {
    case GET_IDENTIF:
        return StoreIdentif(answer.Payload.Identif, from, record);
    case GET_DEVDATA:
        return StoreDeviceData(answer.Payload.DevData, record);
    // The status and the two SET answers are only logged. Their effect lies in RouteCommand, which
    // notes them without calling this function.
    case GET_STATUS:
        DebugPrint("Receive RS UDP GET_STATUS packet ... ");
        return;
    case SET_UPSSHUTDOWN:
        DebugPrint("Receive RS UDP SET_UPSSHUTDOWN packet ... ");
        return;
    case SET_UPSCOMMAND:
        DebugPrint("Receive RS UDP SET_UPSCOMMAND packet ... ");
        return;
    case UDP_ERROR:
        return StoreError(answer.Payload.Error, record);
    default:
        DebugPrintf("\n\rReceive UNKNOW response [Ident=%u] : ", WORD(answer.Header.Ident));
    }
}

// One step of the direct poll, meant to be called repeatedly: a request goes out only when the
// check rate has passed, while misses and the loss of the link are judged in each step.
void DirectPollStep() {
    std::lock_guard lock(ClientLock);
    Clock::time_point now = Clock::now();
    if (!Direct.LastRequest || now - *Direct.LastRequest >= CheckRate()) {
        // The window changes the target under the record's lock.
        std::string host;
        WORD device = 0, password = 0;
        BYTE deviceType = 0;
        CurrentDevice.Update([&](SM_DEV& dev) {
            host = RemoteHost;
            device = RemoteDeviceNumber;
            password = dev.Password;
            deviceType = dev.DeviceType;
        });
        // While the type is unknown the round is held at GET_IDENTIF, since device data cannot be
        // swapped correctly without it.
        if (deviceType == 0) Direct.RotationIndex = ROTATION_START;
        // 3 and 2 go to 0, 0 to 1 and 1 to 2.
        Direct.RotationIndex = Direct.RotationIndex > 1 ? 0 : Direct.RotationIndex + 1;
        // Noted before the send and whatever its result, so a failing socket is tried at the check
        // rate and not in each step.
        Direct.LastRequest = now;
        // The first timeout is measured from the first request, as there is no answer yet to
        // measure from.
        if (!Direct.LastAnswer) Direct.LastAnswer = now;
        WORD type = ROTATION[Direct.RotationIndex];
        SendAsked(type, host, device, password,
                  type == GET_IDENTIF ? Direct.Identif : Direct.DevData);
        DebugPrintf("TCPIP request %u [%u] to %s [%u]\n", Direct.RotationIndex, type, host.c_str(),
                    device);
    }
    CountMiss(now);
    ShowLinkLoss();
}

void ResetDirectPoll() {
    std::lock_guard lock(ClientLock);
    // A fresh value closes both open requests, so late answers to them find no taker, and the next
    // step sends at once.
    Direct = DIRECT_POLL{};
}

PROBE_RESULT ProbePassword(std::string_view host, WORD device, WORD checksum) {
    DebugPrint("\nCheck UDP Password ... preparing ");
    {
        std::lock_guard lock(ClientLock);
        Probe.Record = SM_DEV{};
        Probe.Record.Password = checksum;
        // Stands for "nothing heard yet": the loop below ends as soon as an answer changes it.
        Probe.Record.CommStatus = COMM_GENERAL_ERROR;
        SendAsked(GET_DEVDATA, host, device, checksum, Probe.Ask);
    }
    DebugPrint("\nCheck UDP Password - start loop ... ");
    SM_DEV record{};
    // waited adds up the steps, not the clock, so the real wait can exceed the limit by the time
    // spent receiving.
    for (auto waited = std::chrono::milliseconds(0); waited < UdpClientTiming.ProbeLimit;
         waited += UdpClientTiming.ProbeStep) {
        // Slept without the lock, so another thread may receive meanwhile; its routing fills
        // Probe.Record just the same.
        std::this_thread::sleep_for(UdpClientTiming.ProbeStep);
        ReceiveAll();
        std::lock_guard lock(ClientLock);
        record = Probe.Record;
        if (record.CommStatus != COMM_GENERAL_ERROR) break;
    }
    {
        std::lock_guard lock(ClientLock);
        // After the wait a late answer must find no open probe.
        Probe.Ask.Open = false;
    }
    DebugPrint("\nCheck UDP Password - end loop ... ");
    if (record.CommStatus == COMM_BAD_PASSWORD) {
        // A refusal by the agent sets CommStatus alone, whereas device data copies its own Status
        // into it. When both say bad password, the agent accepted ours and reports trouble with a
        // password further on.
        if (record.Status != COMM_BAD_PASSWORD) {
            DebugPrint("\nCheck UDP Password - bad password ");
            return PROBE_REFUSED;
        }
        DebugPrint("\nCheck UDP Password - bad only remote password ");
    }
    if (record.AnswerTime) {
        DebugPrint("\nCheck UDP Password - password OK ");
        return PROBE_ACCEPTED;
    }
    DebugPrint("\nCheck UDP Password - no answer ");
    return PROBE_NO_ANSWER;
}

int SendBrowseRequest(WORD type, std::string_view target) {
    std::lock_guard lock(ClientLock);
    int result = UDP_SendRequest(ViewerSocket, type, target, UDP_ALL_DEVICES, nullptr, 0,
                                 CONN_TCPIP, 0, INI.Network.Port, &Browse.Asked);
    // Open is set but not cleared here, so a failed send in a later cycle does not shut out
    // answers; EndBrowseAnswers closes the browse.
    if (result == UDP_SEND_OK) Browse.Open = true;
    return result;
}

void EndBrowseAnswers() {
    std::lock_guard lock(ClientLock);
    Browse.Open = false;
}

// Sends a command and waits for what comes back; the calling thread blocks meanwhile. The asks are
// shared, so one call must end before the next begins.
COMMAND_ANSWER SendCommandRequest(WORD type, std::string_view host, WORD device, BYTE kind,
                                  WORD password, const void* payload, std::size_t length) {
    COMMAND_ANSWER result;
    {
        std::lock_guard lock(ClientLock);
        Command = COMMAND_ASKS{};
        // The status request is a sign of life: when the command itself draws no answer, the wait
        // can end a short grace after this one's instead of running to the limit. Its own send
        // result is not used.
        SendAsked(GET_STATUS, host, device, password, Command.Status, kind);
        result.Sent =
            SendAsked(type, host, device, password, Command.Command, kind, payload, length);
    }
    if (result.Sent == UDP_SEND_OK) {
        const Clock::time_point start = Clock::now();
        std::optional<Clock::time_point> heard;
        do {
            std::this_thread::sleep_for(UdpClientTiming.ProbeStep);
            ReceiveAll();
        } while (!CommandWaitOver(start, heard));
    }
    std::lock_guard lock(ClientLock);
    result.Answered = Command.StatusAnswered || Command.CommandAnswered;
    // The command's own error goes before that of the status request.
    result.Error = Command.CommandError ? Command.CommandError : Command.StatusError;
    // Closes both requests, so answers arriving later are not credited to the next command.
    Command = COMMAND_ASKS{};
    DebugPrintf("\nUPS command %u to %.*s [%u]: sent %d, answered %d, error %u", type,
                int(host.size()), host.data(), device, result.Sent, int(result.Answered),
                result.Error);
    return result;
}
