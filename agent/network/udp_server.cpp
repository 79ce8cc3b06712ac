/*
 * Serves the requests that reach this agent over UDP. UDP_HandleRequest runs the common checks in
 * CheckRequest, then builds an answer from a device record, passes a raw request through the
 * shared slot SM_RQ, or carries out a UPS command. Its result steers the caller: 1 means answer is
 * ready to send, 0 that nothing more is to be sent. A raw request can take seconds, as it claims
 * the slot, runs on the local line or through RemoteRequest, and normally frees the slot
 * afterwards.
 */
#include "agent/network/udp_server.h"

#include "agent/agent_threads.h"
#include "agent/network/network_cycle.h"
#include "agent/network/remote_request.h"
#include "agent/shutdown/ups_commands.h"
#include "common/agent_utils.h"
#include "common/block/shared_memory.h"
#include "common/config/connection_kinds.h"
#include "common/config/device_type.h"
#include "common/config/ini_structure.h"
#include "common/os_version_text.h"
#include "common/protocol/udp_protocol.h"
#include "common/system_info.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

// Starts outside the table, so no record counts as the target until RunRequest sets one.
WORD RemoteTarget = 0xFFFF;
UDP_LOCK_WAIT UdpLockWait;

namespace {

constexpr BYTE RAW_POLL_KEEPS_LOCK = 0xE0; // a raw frame that leaves the slot claimed
constexpr int ANSWER_TIMEOUT_EXTRA = 4;    // the local line's answer time-out beyond CheckRate
constexpr int LOCK_WAIT_EXTRA = 5;

// A SET_RQ is being served; one that arrives during its wait finds the slot taken.
std::atomic<bool> ServingRQ{false};

// Returns the 1 that UDP_HandleRequest passes on, so a failed check can build its error and leave
// in one statement.
int AnswerError(const UDP_HEADER& request, WORD code, UDP_BUFFER& answer) {
    UDP_BuildError(request, code, answer);
    UdpTrace(2, "UDP  : SendError %u ", code);
    return 1;
}

int Answer(const UDP_HEADER& request, const void* payload, std::size_t length, UDP_BUFFER& answer) {
    // The request's own password goes back in the header, where the asking agent compares it when
    // it matches the answer.
    UDP_BuildDatagram(UDP_AnswerHeader(request, request.Password), payload, length, answer);
    return 1;
}

bool PasswordAccepted(const UDP_HEADER& request) {
    // An own password of 0 switches the check off, and a request is then accepted whatever it
    // carries.
    WORD own = INI.System.PasswordProtection;
    return own == 0 || request.Password == own;
}

// "KESTREL - " and the version number.
std::string VersionText() {
    std::string_view text = KESTREL_VERSION_TEXT;
    // Takes what follows the last space, so a text ending in " 1.2" gives "1.2". Without a space,
    // npos + 1 wraps to 0 and the whole text is used.
    return "KESTREL - " + std::string(text.substr(text.rfind(' ') + 1));
}

// The OS text up to its word "Version".
std::string_view OSTextBeforeVersion() {
    std::string_view text = OSText();
    // When the word is absent, find gives npos and substr returns the whole text.
    return text.substr(0, text.find("Version"));
}

UDP_IDENTIF BuildIdentif(const SM_DEV& dev) {
    // Zeroed first, so a member that is not set below goes out as zeros.
    UDP_IDENTIF r{};
    UDP_SetText(r.Name, UDP_GetText(dev.Name));
    UDP_SetText(r.IPAddress, UDP_GetText(dev.IPAddress));
    r.Device = dev.Device;
    r.Address = dev.Address;
    UDP_SetText(r.OSText, OSTextBeforeVersion());
    r.DeviceType = dev.DeviceType;
    r.Connection = dev.Connection;
    std::memcpy(r.Reserved1, &dev.UPSShutStatus.Reserved1052, sizeof r.Reserved1);
    UDP_SetText(r.VersionText, VersionText());
    r.Countdown = SMHeader->Countdown;
    UDP_SetText(r.PRTK, UDP_GetText(dev.PRTK));
    return r;
}

UDP_STATUS BuildStatus(const SM_DEV& dev) {
    UDP_STATUS r{};
    r.DataValid = dev.DataValid;
    r.PendingStatusBits = dev.PendingStatusBits;
    UDP_SetText(r.CurrentStateText, UDP_GetText(dev.CurrentStateText));
    r.CommStatus = dev.CommStatus;
    UDP_SetText(r.CommText, UDP_GetText(dev.CommText));
    r.Countdown = SMHeader->Countdown;
    return r;
}

UDP_DEVDATA BuildDevData(const SM_DEV& dev) {
    UDP_DEVDATA r;
    std::memcpy(r.Image, &dev, sizeof r.Image);
    // The swap is done in the copy, so the live record stays as it is. StoreDeviceData makes the
    // matching call on the asking side.
    SwapDeviceData(dev.DeviceType, r.Image);
    return r;
}

UDP_BROWSEDATA BuildBrowse(const SM_DEV& dev, int index) {
    UDP_BROWSEDATA r{};
    UDP_SetText(r.ProgramText, ProgramText());
    UDP_SetText(r.OSText, OSText());
    UDP_SetText(r.HostIP, UDP_HostIP());
    UDP_SetText(r.Name, UDP_GetText(dev.Name));
    r.DeviceType = dev.DeviceType;
    r.Connection = dev.Connection;
    UDP_SetText(r.Serial, UDP_GetText(dev.Serial));
    // Device numbers on the wire start at 1: record 0 goes out as device 1, and a later request
    // for Dev 1 comes back to index 0.
    r.Device = static_cast<WORD>(index + 1);
    UDP_SetText(r.PRTK, UDP_GetText(dev.PRTK));
    UDP_SetText(r.CommText, UDP_GetText(dev.CommText));
    UDP_SetText(r.CurrentStateText, UDP_GetText(dev.CurrentStateText));
    r.Countdown = SMHeader->Countdown;
    return r;
}

// Sends one datagram per record by itself, since UDP_HandleRequest can hand back a single answer
// only. The caller's answer stays empty.
void AnswerBrowse(const UDP_HEADER& request, const UDP_PEER& from, int socket) {
    for (int i = 0; i < SM_DEV_COUNT; ++i) {
        const SM_DEV& dev = *SMDevices[i];
        if (!dev.Name[0] || dev.DeviceType == DEVTYPE_CBX) continue;
        UDP_BROWSEDATA record = BuildBrowse(dev, i);
        UDP_BUFFER answer;
        // Password 0 instead of the request's, as a browse request is served without a password
        // check.
        UDP_BuildDatagram(UDP_AnswerHeader(request, 0), &record, sizeof record, answer);
        UDP_SendResponse(socket, from, answer);
    }
}

// Waits for the request slot to be free and claims it for a client; false when it stays taken.
bool ClaimRequestSlot() {
    using namespace std::chrono;
    // With CheckRate 10 the wait is 10 + 4 + 5 = 19 s, which outlasts the local line's answer
    // time-out of 14 s. A value in UdpLockWait.Limit replaces the sum.
    milliseconds limit = UdpLockWait.Limit.value_or(
        seconds(INI.Serial.CheckRate + ANSWER_TIMEOUT_EXTRA + LOCK_WAIT_EXTRA));
    auto end = steady_clock::now() + limit;
    // The claim is tried before the time is looked at, so a limit of 0 still gives one try.
    while (!ClaimPortLock(*SMHeader, PORTLOCK_CLIENT)) {
        if (steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(UdpLockWait.Poll);
        KeepThreadAlive();
    }
    return true;
}

// The request goes into the slot as being for our own record of the device asked; only a
// request for every device keeps the sender's index, and then only a valid one.
void FillRequestSlot(const UDP_RQ& rq, WORD dev) {
    SM_RQ& slot = SMHeader->RQ;
    // Device 3 gives index 2, whatever DeviceIndex says. The other branch relies on AnswerRQ
    // having checked DeviceIndex against SM_DEV_COUNT.
    slot.RQDevice = dev <= UDP_MAX_DEVICE ? WORD(dev - 1) : rq.DeviceIndex;
    slot.RQType = rq.RQType;
    slot.RQCode = rq.RQCode;
    slot.Reserved24 = rq.RQByte24;
    std::memcpy(slot.RQData, rq.RQData, sizeof slot.RQData);
    slot.RQLength = rq.RQLength;
    // Last: a status of a new request lets the polling engine send the frame at once.
    WriteFlag(slot.RQStatus, rq.RQStatus);
}

// Runs the request in the slot on the road of its device.
void RunRequest(WORD dev) {
    // Set before the road is chosen, because RemoteRequest and the matching of its answer read the
    // target from here.
    RemoteTarget = WORD(dev - 1);
    // A request for every device names no single record, so it takes the serial road; the test
    // also keeps the index within the table.
    BYTE connection = dev <= UDP_MAX_DEVICE ? SMDevices[dev - 1]->Connection : BYTE(CONN_SERIAL);
    if (connection <= CONN_MODEM) {
        WaitRequestDone();
    } else if (connection >= CONN_TCPIP) {
        RemoteRequest();
    }
}

UDP_RQ_ANSWER SlotAnswer() {
    const SM_RQ& slot = SMHeader->RQ;
    UDP_RQ_ANSWER r{};
    std::memcpy(r.RSData, slot.RSData, sizeof r.RSData);
    // A longer length in the slot goes out as UDP_RQ_DATA_SIZE.
    r.RSLength = std::min<WORD>(slot.RSLength, UDP_RQ_DATA_SIZE);
    r.RQStatus = slot.RQStatus;
    return r;
}

int AnswerRQ(const UDP_DATAGRAM& request, UDP_BUFFER& answer) {
    const UDP_RQ& rq = request.Payload.Rq;
    WORD dev = request.Header.Dev;
    // For a single device DeviceIndex is not used, so a bad one does not matter there.
    if (dev > UDP_MAX_DEVICE && rq.DeviceIndex >= SM_DEV_COUNT)
        return AnswerError(request.Header, UDP_ERR_BAD_DEVICE_NUMBER, answer);
    // Tested before the slot is claimed. A SET_RQ taken in by UDP_ReceiveNested during this one's
    // wait is refused at once; otherwise it would wait for a slot that the outer call cannot free
    // until the nested one returns.
    if (ServingRQ.exchange(true)) return AnswerError(request.Header, UDP_ERR_RQ_LOCK, answer);
    if (!ClaimRequestSlot()) {
        // This path owns the flag and must clear it, or later SET_RQ requests would all be
        // refused. The return above must not, as the flag there belongs to the request already
        // running.
        ServingRQ = false;
        return AnswerError(request.Header, UDP_ERR_RQ_LOCK, answer);
    }
    FillRequestSlot(rq, dev);
    RunRequest(dev);
    // Copied out before the release below, after which another client may fill the slot.
    UDP_RQ_ANSWER result = SlotAnswer();
    if (rq.RQData[0] != RAW_POLL_KEEPS_LOCK) ReleasePortLock(*SMHeader);
    ServingRQ = false;
    return Answer(request.Header, &result, sizeof result, answer);
}

// SET_UPSSHUTDOWN and SET_UPSCOMMAND are executed here unless remote commands are ignored, and
// never answered. False when the device number names no record (traced with badText).
bool CommandRecord(WORD index, const char* badText) {
    // CheckRequest lets UDP_ALL_DEVICES through for commands, so this test is what keeps an index
    // past the table from the UPS functions.
    if (index < SM_DEV_COUNT) return true;
    UdpTrace(2, badText, index);
    return false;
}

bool RemoteCommandsIgnored() {
    if (!INI.System.IgnoreRemoteUPSCommands) return false;
    UdpTrace(1, " !!! Ignored remote UPS command !!! \n\r");
    return true;
}

void RunShutdown(WORD index, const UDP_SHUTDOWN& shutdown) {
    if (!CommandRecord(index, " UPS SHUTDOWN : bad device number %u \n")) return;
    UdpTrace(2, " UPS SHUTDOWN DELAY: %u sec     REBOOT:  %u min \n\r", WORD(shutdown.Delay),
             WORD(shutdown.Reboot));
    // Looked at after the trace, so an ignored command still shows with its values.
    if (!RemoteCommandsIgnored()) CorvaneUPSOFF(index, shutdown.Delay, shutdown.Reboot);
}

void RunCommand(WORD index, const UDP_COMMAND& command) {
    if (!CommandRecord(index, " UPS COMMAND : bad device number %u \n")) return;
    UdpTrace(2, " UPS COMMAND : %u     Delay:  %u sec \n", WORD(command.Command),
             WORD(command.Delay));
    if (!RemoteCommandsIgnored()) UPSCommand(index, command.Command, command.Delay);
}

// The types answered from a single record, which therefore need a device that has a name.
bool IsDataRequest(WORD ident) {
    return ident == GET_IDENTIF || ident == GET_STATUS || ident == GET_DEVDATA;
}

// The checks before a request's type is looked at: 1 when they produced an error answer,
// 0 when nothing is to be answered, -1 to go on.
int CheckRequest(const UDP_HEADER& h, UDP_BUFFER& answer) {
    if (h.RR != UDP_RR_REQUEST) return 0;
    // Comes before the device checks, so a request with a wrong password gets the same error
    // whatever device it names. Browse requests pass without one.
    if (h.Ident != GET_BROWSEDATA && !PasswordAccepted(h))
        return AnswerError(h, UDP_ERR_WRONG_PASSWORD, answer);
    WORD dev = h.Dev;
    // Past this test dev is either UDP_ALL_DEVICES or 1 to UDP_MAX_DEVICE; the lookups with dev -
    // 1 further on rely on that.
    if (dev != UDP_ALL_DEVICES && (dev == 0 || dev > UDP_MAX_DEVICE))
        return AnswerError(h, UDP_ERR_BAD_DEVICE_NUMBER, answer);
    if (!IsDataRequest(h.Ident)) return -1;
    // A data request to all devices ends without any answer, not even an error.
    if (dev == UDP_ALL_DEVICES) {
        UdpTrace(1, "UDP  : Receive Broadcast RESPONSE from [%u] ... OK ", dev);
        return 0;
    }
    // A number in range whose record has no name gives UDP_ERR_BAD_DEVICE, while a number out of
    // range has already given UDP_ERR_BAD_DEVICE_NUMBER.
    return SMDevices[dev - 1]->Name[0] ? -1 : AnswerError(h, UDP_ERR_BAD_DEVICE, answer);
}

} // namespace

int UDP_HandleRequest(const UDP_DATAGRAM& request, UDP_BUFFER& answer, const UDP_PEER& from,
                      int socket) {
    const UDP_HEADER& h = request.Header;
    // Marks the answer as empty for the paths that return 0; UDP_SendResponse sends nothing that
    // is no longer than a header.
    answer.Length = 0;
    // Only -1 goes on to the switch. The data cases there can index with dev - 1 because
    // CheckRequest has ruled out UDP_ALL_DEVICES for them.
    if (int checked = CheckRequest(h, answer); checked >= 0) return checked;
    WORD dev = h.Dev;
    switch (h.Ident) {
    case GET_IDENTIF: {
        UdpTrace(1, "Receive RQ UDP GET_IDENTIF packet ... ");
        UDP_IDENTIF identif = BuildIdentif(*SMDevices[dev - 1]);
        return Answer(h, &identif, sizeof identif, answer);
    }
    case GET_STATUS: {
        UdpTrace(1, "Receive RQ UDP GET_STATUS packet ... ");
        UDP_STATUS status = BuildStatus(*SMDevices[dev - 1]);
        return Answer(h, &status, sizeof status, answer);
    }
    case GET_DEVDATA: {
        UdpTrace(1, "Receive RQ UDP GET_DEVDATA packet ... ");
        UDP_DEVDATA data = BuildDevData(*SMDevices[dev - 1]);
        return Answer(h, &data, sizeof data, answer);
    }
    case SET_RQ:
        return AnswerRQ(request, answer);
    case SET_UPSSHUTDOWN:
        UdpTrace(1, "Receive RQ UDP SET_UPSSHUTDOWN packet ... ");
        RunShutdown(WORD(dev - 1), request.Payload.Shutdown);
        return 0;
    case SET_UPSCOMMAND:
        UdpTrace(1, "Receive RQ UDP SET_UPSCOMMAND packet ... ");
        RunCommand(WORD(dev - 1), request.Payload.Command);
        return 0;
    case GET_BROWSEDATA:
        UdpTrace(1, "Receive RQ UDP GET_BROWSEDATA packet ... ");
        AnswerBrowse(h, from, socket);
        return 0;
    default:
        UdpTrace(1, " Unknow UDP request.");
        // HandleDatagram lets requests of unknown type through for this answer. It comes after
        // CheckRequest, so a wrong password or device number is reported first.
        return AnswerError(h, UDP_ERR_UNKNOWN_REQUEST, answer);
    }
}

// Returns 9 without a socket and 1 for an answer without a payload. A 0 says the datagram was
// handed to UDP_SendDatagram, not that it went out.
int UDP_SendResponse(int socket, const UDP_PEER& to, const UDP_BUFFER& answer) {
    if (socket <= 0) return 9;
    if (answer.Length <= UDP_HEADER_SIZE) {
        UdpTrace(1, "NO DATA - SEND RESPONSE ABORTED ! ");
        return 1;
    }
    UdpTrace(2, "UDP  : Send RESPONSE packet to [%s] ... OK ", UDP_AddrToText(to.Addr));
    UDP_SendDatagram(socket, to, answer);
    return 0;
}
