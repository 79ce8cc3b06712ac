/*
 * Keeps the records of devices that other agents serve up to date over UDP. UDP_PollRemote walks
 * the record table and asks one due device at a time; UDP_SendDeviceRequest notes what was sent in
 * Requests, and UDP_HandleAnswer tests an arriving answer against those notes before
 * UDP_HandleResponse stores it. The two sides meet in the record's times: an answer renews
 * AnswerTime, and the poll measures misses against it. RequestsLock covers the notes, not the
 * records.
 */
#include "agent/network/remote_devices.h"

#include "agent/link/answer_time.h"
#include "agent/network/network_cycle.h"
#include "agent/network/remote_request.h"
#include "agent/network/udp_server.h"
#include "common/agent_utils.h"
#include "common/block/shared_memory.h"
#include "common/block/status_word.h"
#include "common/config/connection_kinds.h"
#include "common/language_texts.h"
#include "common/protocol/udp_protocol.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

// Starts at the last index so that the first poll begins at record 0: (31 + 1) % 32 = 0.
int LastPolledDevice = SM_DEV_COUNT - 1;

namespace {

constexpr int MISSES_BEFORE_TIMEOUT = 4;
constexpr DWORD MISS_EXTRA_SECONDS = 5; // an answer is overdue CheckRate + 5 s after the last
// Lies above MISSES_BEFORE_TIMEOUT, so the next overdue answer shows the refusal at once instead
// of counting four misses first.
constexpr BYTE ERRORS_PASSWORD_REFUSED = 255;
constexpr int TEXT_PASSWORD_REFUSED = 116;
constexpr int STATE_TEXT_TCPIP_ERROR = 11;

// The requests that take an answer (or an error answer) from the serving agent.
constexpr WORD ASKED_TYPES[] = {GET_DEVDATA, SET_RQ, SET_UPSSHUTDOWN, SET_UPSCOMMAND};
constexpr int ASKED_KINDS = int(std::size(ASKED_TYPES));

// Asked has a meaning only while Open is true; closing a request leaves the old contents in place.
struct OPEN_REQUEST {
    UDP_ASKED Asked;
    bool Open = false;
};

// What was last asked of whom, per record and request type. UPS commands send from other
// threads than the network thread's receive.
std::mutex RequestsLock;
// There is one entry per record and type, so a request replaces an earlier one of the same type
// about the same record.
OPEN_REQUEST Requests[SM_DEV_COUNT][ASKED_KINDS];

// Lets one poll run at a time; a call made during another returns POLL_REMOTE_SENT without looking
// at a record.
std::atomic<bool> Polling{false};

// The position in ASKED_TYPES is the second index into Requests. The result -1 marks a type
// without an entry and must be tested before indexing.
int KindOf(WORD type) {
    for (int k = 0; k < ASKED_KINDS; ++k)
        if (ASKED_TYPES[k] == type) return k;
    return -1;
}

bool IsRemote(const SM_DEV& dev) {
    return dev.Name[0] && dev.Connection >= CONN_TCPIP && dev.Connection <= CONN_TCPIP4;
}

// Whether the answer answers the open request of record index; an answer that does closes it.
UDP_MATCH TakeMatch(int index, const UDP_DATAGRAM& answer, const UDP_PEER& from) {
    const UDP_HEADER& h = answer.Header;
    // An error answer has UDP_ERROR as its own type and carries the type of the request it is
    // about in the payload. An error about GET_DEVDATA therefore looks up kind 0, like the data
    // answer would.
    int kind = KindOf(h.Ident == UDP_ERROR ? WORD(answer.Payload.Error.Ident) : WORD(h.Ident));
    if (kind < 0) return UDP_MATCH_WRONG_TYPE;
    std::lock_guard lock(RequestsLock);
    OPEN_REQUEST& request = Requests[index][kind];
    if (!request.Open) return UDP_MATCH_WRONG_TYPE;
    UDP_MATCH match = UDP_MatchAnswer(request.Asked, from, answer);
    // Other results leave the request open, so a stray datagram does not end the wait for the real
    // answer. Once closed, the request takes no second copy of the same answer.
    if (match == UDP_MATCH_DATA || match == UDP_MATCH_LINK || match == UDP_MATCH_REFUSED)
        request.Open = false;
    return match;
}

// The sensor-alarm bit is the sensor events' to set; it is kept as they left it.
void RefreshStatusWord(SM_DEV& dev, DWORD now) {
    UpdateStatusWord(dev, dev.UPSShutStatus.StatusWord & ST_SENSOR_ALARM, now);
}

// The shown state follows the link state.
void ShowLinkState(SM_DEV& dev, DWORD now) {
    // An error can change CommStatus and its texts while the shown fields keep their old values;
    // this copy brings the two sets together again.
    dev.Status = dev.CommStatus;
    std::memcpy(dev.StateText, dev.CurrentStateText, sizeof dev.StateText);
    std::memcpy(dev.StatusText, dev.CommText, sizeof dev.StatusText);
    RefreshStatusWord(dev, now);
}

// The texts stay as they were for now. AnswerTime is not renewed either, so the poll later finds
// the answer overdue, and CountMiss recognises the pair of status and count and writes the refusal
// texts.
void MarkPasswordRefused(SM_DEV& dev, int index, WORD ident) {
    dev.CommStatus = COMM_BAD_PASSWORD;
    dev.ErrorCount = ERRORS_PASSWORD_REFUSED;
    UdpTrace(1, "Bad UDP password - Ident=%u  Device= %u  Index=%u ", ident, dev.Device, index);
}

void StoreDeviceData(const UDP_DATAGRAM& answer, SM_DEV& dev, int index, DWORD now) {
    UdpTrace(1,
             "Receive RS UDP GET_DEVDATA packet for device %u [%.20s] - index in SM_DEV: %u ... ",
             dev.Device, dev.Name, index);
    // Swaps a copy, because UDP_HandleAnswer can store the same answer into several records and
    // each store must start from the unswapped image.
    UDP_DEVDATA image = answer.Payload.DevData;
    SwapDeviceData(dev.DeviceType, image.Image);
    std::memcpy(&dev, image.Image, sizeof image.Image);
    // The link fields are taken from the shown ones here, the reverse of ShowLinkState.
    dev.CommStatus = dev.Status;
    std::memcpy(dev.CommText, dev.StatusText, sizeof dev.CommText);
    std::memcpy(dev.CurrentStateText, dev.StateText, sizeof dev.CurrentStateText);
    // Renewed whatever status came in: the serving agent did answer, even if its own link to the
    // device is down.
    dev.AnswerTime = now;
    if (dev.CommStatus == COMM_OK) {
        dev.DataValid = 1;
        dev.ErrorCount = 0;
        FormatAnswerTime(now, dev.AnswerTimeText, sizeof dev.AnswerTimeText);
        dev.PendingStatusBits = dev.StatusBits;
        RefreshStatusWord(dev, now);
    }
    if (dev.CommStatus > COMM_NO_DATA_LIMIT) ShowLinkState(dev, now);
}

void StoreError(const UDP_DATAGRAM& answer, SM_DEV& dev, int index, DWORD now) {
    WORD code = answer.Payload.Error.Code;
    UdpTrace(1, "RS UDP ERROR [%u] : %s", code, UDP_ErrorText(code));
    // A refused password leaves AnswerTime alone so that the miss check comes due; the errors
    // handled below count as an answer and start the wait anew.
    if (code == UDP_ERR_WRONG_PASSWORD) return MarkPasswordRefused(dev, index, UDP_ERROR);
    dev.AnswerTime = now;
    // A status already at the limit or above is kept with its texts, and only AnswerTime has
    // moved.
    if (dev.CommStatus >= COMM_NO_DATA_LIMIT) return;
    dev.CommStatus = COMM_GENERAL_ERROR;
    UDP_SetText(dev.CommText, "TCPIP Error");
    UDP_SetText(dev.CurrentStateText, StatusTexts[STATE_TEXT_TCPIP_ERROR]);
    RefreshStatusWord(dev, now);
}

void StoreRQAnswer(const UDP_DATAGRAM& answer, int index) {
    UdpTrace(1, "Receive RS UDP SET_RQ packet ... ");
    // The remote slot is shared by all records, so an answer is stored only for the record being
    // waited on and only while the wait lasts. One that comes after the time-out finds
    // RQSTATUS_TIMEOUT and is left out.
    if (index != RemoteTarget || ReadFlag(SMHeader->RemoteRQ.RQStatus) != RQSTATUS_SENT) return;
    UdpTrace(1, " <- RS \n");
    UDP_StoreRQAnswer(answer.Payload.RqAnswer);
}

void EndRemoteCommand(const char* trace) {
    UdpTrace(1, "%s", trace);
    SM_REMOTE_RQ& slot = SMHeader->RemoteRQ;
    if (ReadFlag(slot.RQStatus) == RQSTATUS_SENT) WriteFlag(slot.RQStatus, RQSTATUS_ANSWERED);
}

// An overdue answer: counted up to four times, then the link shows as lost.
void CountMiss(SM_DEV& dev, int index, DWORD now) {
    // Moving AnswerTime puts the next miss a full interval later. With CheckRate 10 and ErrorCount
    // 0, misses come at 15, 30, 45 and 60 s after the last answer at the earliest and raise the
    // count to 4; the fifth, at 75 s, shows the time-out.
    dev.AnswerTime = now;
    if (dev.ErrorCount < MISSES_BEFORE_TIMEOUT) {
        ++dev.ErrorCount;
        return;
    }
    // The count is not raised on this path, so the mark of 255 stays and later misses show the
    // refusal again until an answer changes the record.
    if (dev.CommStatus == COMM_BAD_PASSWORD && dev.ErrorCount == ERRORS_PASSWORD_REFUSED) {
        UDP_SetText(dev.CurrentStateText, Text(TEXT_PASSWORD_REFUSED));
        UDP_SetText(dev.CommText, Text(TEXT_PASSWORD_REFUSED));
    } else {
        UdpTrace(1, "TIMEOUT Dev:%02i %15.20s %02u %02u CS:%u", index, dev.IPAddress, dev.Device,
                 dev.DeviceType, dev.CommStatus);
        dev.CommStatus = COMM_TIMEOUT;
        UDP_SetText(dev.CommText, "! Timeout !");
        UDP_SetText(dev.CurrentStateText, "TCPIP timeout !");
    }
    ShowLinkState(dev, now);
}

// Miss check and request for one record; true when a request went out.
bool PollRecord(SM_DEV& dev, int index, DWORD now, WORD rate) {
    // A RequestTime of 0 means nothing has been asked yet, so nothing can be overdue. The check
    // comes before the send below, which would otherwise make a first request look unanswered at
    // once.
    if (dev.RequestTime != 0 && now - dev.AnswerTime >= rate + MISS_EXTRA_SECONDS)
        CountMiss(dev, index, now);
    // A rate of 0 stops the sending. With rate 10 and RequestTime 100, the next request goes out
    // at 110.
    if (rate == 0 || now - dev.RequestTime < rate) return false;
    UdpTrace(2, "RQ Dev:%02i %20.20s %15.20s %02u %02u CS:%u", index, dev.Name, dev.IPAddress,
             dev.Device, dev.DeviceType, dev.CommStatus);
    UDP_SendDeviceRequest(index, GET_DEVDATA, nullptr, 0);
    // Moves whatever the send returned, so a device that cannot be reached is tried once per
    // interval and does not take the turn of the others at each step.
    dev.RequestTime = now;
    LastPolledDevice = index;
    return true;
}

// Starts behind the record polled last and ends with it, so a due record cannot be passed over for
// good. With LastPolledDevice 5 the order is 6 to 31, then 0 to 5. The first send ends the walk,
// and the records behind it get their miss check in a later step.
int PollNext(DWORD now) {
    WORD rate = SMHeader->CheckRate;
    for (int step = 1; step <= SM_DEV_COUNT; ++step) {
        int index = (LastPolledDevice + step) % SM_DEV_COUNT;
        SM_DEV& dev = *SMDevices[index];
        if (!dev.Name[0] || dev.Connection <= CONN_SNMP) continue;
        if (PollRecord(dev, index, now, rate)) return POLL_REMOTE_SENT;
    }
    return POLL_REMOTE_IDLE;
}

} // namespace

int UDP_SendDeviceRequest(int index, WORD type, const void* payload, std::size_t length) {
    int kind = KindOf(type);
    // The order matters: the index is tested before the record is read, and kind before Requests
    // is indexed.
    if (index < 0 || index >= SM_DEV_COUNT || !SMHeader || !IsRemote(*SMDevices[index]))
        return UDP_SEND_BAD_ADDRESS;
    if (kind < 0) return UDP_SEND_BAD_PAYLOAD;
    const SM_DEV& dev = *SMDevices[index];
    std::string address(UDP_GetText(dev.IPAddress));
    // Held through the send, because the answer may arrive on another thread before Asked and Open
    // are written; TakeMatch then waits for them.
    std::lock_guard lock(RequestsLock);
    OPEN_REQUEST& request = Requests[index][kind];
    int result =
        UDP_SendRequest(ActiveSocket, type, address, dev.Device, payload, length, dev.Connection,
                        dev.Password, SMHeader->UdpPassivePort, &request.Asked);
    // A failed send also closes an earlier request in this entry, so no answer is taken for that
    // one any more.
    request.Open = result == UDP_SEND_OK;
    return result;
}

int UDP_SendRemoteCommand(WORD type, WORD index, const void* payload, std::size_t length) {
    // GET_DEVDATA and SET_RQ would pass the check in UDP_SendDeviceRequest, so the two commands
    // are singled out here.
    if (type != SET_UPSSHUTDOWN && type != SET_UPSCOMMAND) return UDP_SEND_BAD_PAYLOAD;
    return UDP_SendDeviceRequest(index, type, payload, length);
}

bool UDP_HandleAnswer(const UDP_DATAGRAM& answer, const UDP_PEER& from, DWORD now) {
    UdpTrace(1, "UDP  : Receive RESPONSE from [%s] ... OK ", UDP_AddrToText(from.Addr));
    bool found = false;
    // Goes on after a match: two records may name the same remote device, and one answer then
    // serves both if both have a request open.
    for (int index = 0; index < SM_DEV_COUNT; ++index) {
        SM_DEV& dev = *SMDevices[index];
        if (!IsRemote(dev)) continue;
        UDP_MATCH match = TakeMatch(index, answer, from);
        if (match == UDP_MATCH_REFUSED) {
            MarkPasswordRefused(dev, index, answer.Header.Ident);
        } else if (match == UDP_MATCH_DATA || match == UDP_MATCH_LINK) {
            UDP_HandleResponse(answer, index, now);
        } else {
            // A record with no open request of this kind gives UDP_MATCH_WRONG_TYPE; tracing that
            // would add an entry for nearly each record.
            if (match != UDP_MATCH_WRONG_TYPE)
                UdpTrace(2, " [%u: %s]", index, UDP_MatchText(match));
            continue;
        }
        found = true;
    }
    if (!found) UdpTrace(1, " device not found in table");
    return found;
}

// Does no matching of its own. The caller must have had the answer accepted for index, which must
// lie within the table.
int UDP_HandleResponse(const UDP_DATAGRAM& answer, int index, DWORD now) {
    SM_DEV& dev = *SMDevices[index];
    switch (answer.Header.Ident) {
    case GET_DEVDATA:
        StoreDeviceData(answer, dev, index, now);
        break;
    case SET_RQ:
        StoreRQAnswer(answer, index);
        break;
    case SET_UPSSHUTDOWN:
        EndRemoteCommand("Receive RS UDP SET_UPSSHUTDOWN packet ... ");
        break;
    case SET_UPSCOMMAND:
        EndRemoteCommand("Receive RS UDP SET_UPSCOMMAND packet ... ");
        break;
    case UDP_ERROR:
        StoreError(answer, dev, index, now);
        break;
    default:
        UdpTrace(1, "\n\rReceive UNKNOW response [Ident=%u] : ", WORD(answer.Header.Ident));
        break;
    }
    return dev.CommStatus;
}

int UDP_PollRemote(DWORD now) {
    if (Polling.exchange(true)) return POLL_REMOTE_SENT;
    int result = ActiveSocket ? PollNext(now) : POLL_REMOTE_NO_SOCKET;
    Polling = false;
    return result;
}

void UDP_ForgetRequests() {
    std::lock_guard lock(RequestsLock);
    for (auto& record : Requests)
        for (OPEN_REQUEST& request : record) request.Open = false;
}
