/*
 * Polls the devices on the local port in turn and lets clients slip raw requests in through a slot
 * in shared memory. Each PollStep handles the slot's lock, then a time-out, a completed answer or
 * the next send, and passes the resulting STEP to Finish, which decides whether Dev_RRQ_i moves
 * on. PollEngine keeps the timing, FrameAssembler the answer being received, and SMHeader and
 * SMDevices what clients can see. ResetPollState has to run before polling, because it sets the
 * time-out and picks the first device.
 */
#include "agent/link/polling.h"

#include "agent/command_line.h"
#include "agent/shutdown/shutdown_procedure.h"

#include "agent/agent_threads.h"
#include "agent/link/device_frames.h"
#include "agent/link/device_ports.h"
#include "common/block/shared_memory.h"
#include "common/comm_trace.h"
#include "common/config/connection_kinds.h"
#include "common/config/device_type.h"
#include "common/debug_print.h"
#include "common/language_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>

POLL_ENGINE PollEngine;
POLL_DECODERS PollDecoders;
// While set, CommTick no longer refreshes LastCommTime of the devices behind a network connection.
std::atomic<bool> NetworkLinkFailed{false};

namespace {

// PORTLOCK_AGENT in the slot has two meanings: the agent's own claim, or a client's claim that
// HandlePortLock has taken over. This flag tells them apart, and only the second is timed and
// freed by force.
std::atomic<bool> OwnPortLock{false};

// The state texts of a working and of a lost link.
constexpr int STATE_TEXT_OK = 0;
constexpr int STATE_TEXT_LINK_LOST = 11;

// What Finish does with a step: Retry stays on the device, NextDevice moves on, LinkLost also
// frees the slot and drains the input, Done moves on without touching the assembler's flags, and
// None leaves everything as it is, such as while an answer is awaited.
enum class STEP { None, Retry, NextDevice, LinkLost, Done };

SM_RQ& Slot() {
    return SMHeader->RQ;
}

bool Configured(const SM_DEV& dev) {
    return dev.Name[0] != '\0';
}

bool OnPort(const SM_DEV& dev) {
    return dev.ComIndex + 1 == DeviceLink.PortNumber;
}

// The slot's status alone decides whether an answer or a time-out belongs to a client or to the
// polled device, so it has to be asked before the device record is touched.
bool RawOutstanding() {
    return ReadFlag(Slot().RQStatus) == RQSTATUS_SENT;
}

bool IsRawCode(WORD code) {
    return code == RQCODE_RAW_FRAME_OLD || code == RQCODE_RAW_FRAME;
}

// The record Dev_RRQ_i, or null when the index lies beyond the records.
SM_DEV* PolledRecord() {
    WORD index = SMHeader->Dev_RRQ_i;
    return index < MAX_UPS ? SMDevices[index] : nullptr;
}

// The field is cleared whole and at most N - 1 characters are copied, so it always ends in a zero
// and keeps no tail of a longer old text. A field of 8 would take "! TIMEOUT !" as "! TIMEO".
template <size_t N> void SetText(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, strnlen(text, N - 1));
}

void Trace(bool shown, const char* text) {
    if (shown) CommTrace(text);
}
bool TraceLevel(int level) {
    return Debug.Level >= level;
}
bool TraceLevelOrNet(int level) {
    return Debug.Level >= level || Debug.NetTrace;
}

void CountError(SM_DEV& dev) {
    // Stops at 255, so a device that stays silent for long does not wrap round to 0 and drop below
    // its limit again.
    if (dev.ErrorCount < 255) ++dev.ErrorCount;
}

void SetStateText(SM_DEV& dev, int entry) {
    SetText(dev.CurrentStateText, StatusTexts[entry]);
    // Copies by the size of StateText, which must therefore not be larger than CurrentStateText.
    std::memcpy(dev.StateText, dev.CurrentStateText, sizeof dev.StateText);
}

// CommStatus and CommText are the working pair; this copies them to Status and StatusText. A
// time-out within the error limit does not come here, so a single missed answer leaves those two
// unchanged.
void CommitLinkState(SM_DEV& dev) {
    dev.Status = dev.CommStatus;
    std::memcpy(dev.StatusText, dev.CommText, sizeof dev.StatusText);
}

int LocalDeviceCount() {
    int count = 0;
    for (const SM_DEV* dev : SMDevices)
        if (dev && Configured(*dev) && OnPort(*dev) && dev->Connection == CONN_SERIAL) ++count;
    return count;
}

// Takes a client's claim of the request slot, and frees the slot when it has been held too
// long, whatever value holds it: then the step ends here (true). After such a release one
// round of regular polls goes out first, so a client that claims again at once cannot keep
// the line silent while the devices still show their last state.
bool HandlePortLock(DWORD now) {
    auto& e = PollEngine;
    BYTE& lock = Slot().PortLock;
    BYTE seen = ReadFlag(lock);
    if (seen == PORTLOCK_FREE) {
        e.PortLockTime = 0; // released normally: nothing to free by force later
        return false;
    }
    if (seen == PORTLOCK_AGENT && OwnPortLock) {
        e.PortLockTime = 0; // an earlier claim must not cut the agent's own request short
        return false;
    }
    // During the owed round a claim is neither taken nor timed; its time starts only once the
    // round is through.
    if (e.PollsOwed > 0) return false;
    // Only a claim still standing is taken; a release meanwhile stays a release.
    if (seen <= PORTLOCK_CLIENT_2 &&
        __atomic_compare_exchange_n(&lock, &seen, PORTLOCK_AGENT, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
        e.PortLockTime = now;
    // 0 stands for "not timed". A claim taken over earlier keeps its first time here, so later
    // steps do not prolong it.
    if (e.PortLockTime == 0) e.PortLockTime = now; // any other value counts from its first sight
    if (now - e.PortLockTime < PORTLOCK_FORCE_FREE_SECONDS) return false;
    if (TraceLevelOrNet(3)) {
        char text[80];
        std::snprintf(text, sizeof text, "Hard unlock of port locking [Port:%d RQStatus:%d] !",
                      DeviceLink.PortNumber, ReadFlag(Slot().RQStatus));
        CommTrace(text);
    }
    WriteFlag(lock, PORTLOCK_FREE);
    e.PortLockTime = 0;
    // With three serial devices on the port, three polls are owed. Until SendNext has counted them
    // down, raw requests and new claims wait.
    e.PollsOwed = LocalDeviceCount();
    return true;
}

STEP CheckTimeouts(DWORD now) {
    auto& e = PollEngine;
    // The limit itself still counts as in time: with AnswerTimeout 5 and a send at 100, step 105
    // goes on waiting and 106 is a time-out.
    if (now - e.LastSendTime <= e.AnswerTimeout) return STEP::None;
    // A raw request that times out is the client's matter: the polled device gets no error and its
    // rotation stays put.
    if (RawOutstanding()) {
        FrameAssembler.AnswerHeld = false;
        WriteFlag(Slot().RQStatus, RQSTATUS_TIMEOUT);
        e.LastSendTime = now;
        Trace(TraceLevelOrNet(2), "Timeout           ");
        return STEP::NextDevice;
    }
    SM_DEV* dev = PolledRecord();
    if (!dev) return STEP::None;
    FrameAssembler.AnswerHeld = false;
    CountError(*dev);
    STEP result = STEP::NextDevice;
    // The limit must be exceeded: with ErrorLimit 3 the fourth miss in a row reports the link as
    // lost. Up to then the poll just moves to the next device.
    if (dev->ErrorCount > dev->ErrorLimit) {
        dev->CommStatus = COMM_TIMEOUT;
        SetText(dev->CommText, "! TIMEOUT !");
        SetStateText(*dev, STATE_TEXT_LINK_LOST);
        CommitLinkState(*dev);
        result = STEP::LinkLost;
    }
    // Every time-out restarts the wait, also for a device that is never sent anything, so the
    // next device is not charged with it.
    e.LastSendTime = now;
    Trace(dev->DeviceType != DEVTYPE_NONE && TraceLevelOrNet(2), "Timeout           ");
    // Has to happen here, before Finish changes Dev_RRQ_i, because it works on the record that
    // index points to.
    AdvanceRotation();
    return result;
}

void CopyRawAnswer() {
    auto& a = FrameAssembler;
    SM_RQ& rq = Slot();
    a.AnswerHeld = true;
    // An answer longer than the slot's data area is cut, and RSLength gives the length actually
    // copied.
    int length = std::min<int>(a.AssembledLength, RQ_DATA_SIZE);
    std::memcpy(rq.RSData, a.AnswerBuffer, static_cast<size_t>(length));
    rq.RSLength = static_cast<WORD>(length);
    a.AnswerHeld = false;
    Trace(TraceLevel(2), "Received D answer ");
    // Written last, so a client that sees the answered status finds data and length already in
    // place.
    WriteFlag(rq.RQStatus, RQSTATUS_ANSWERED);
}

// The parser's verdict on the held answer; the assembler's flags come first.
int ParseHeldAnswer(DWORD now) {
    auto& a = FrameAssembler;
    a.AnswerHeld = true;
    // The order matters: a NAK outranks a bad checksum, and the decoder is called only when
    // neither flag nor a foreign answer stands. With no decoder set, such an answer counts as
    // good.
    int result = a.NakSeen                          ? PARSE_NAK
                 : a.BadChecksum || a.ForeignAnswer ? PARSE_BAD_CHECK
                 : PollDecoders.ParseAnswer         ? PollDecoders.ParseAnswer(now)
                                                    : PARSE_GOOD;
    // Cleared after the verdict, or they would condemn the next answer as well.
    a.NakSeen = false;
    a.BadChecksum = false;
    a.ForeignAnswer = false;
    a.AnswerHeld = false;
    return result;
}

// A good answer shows the device's own state message again (a link state text may stand
// there), never the normal-state text over an accepted alarm.
void SetWorkingStateText(SM_DEV& dev) {
    const char* message =
        PollDecoders.StateMessage ? PollDecoders.StateMessage(SMHeader->Dev_RRQ_i) : nullptr;
    if (!message || !*message) return SetStateText(dev, STATE_TEXT_OK);
    SetText(dev.CurrentStateText, message);
    std::memcpy(dev.StateText, dev.CurrentStateText, sizeof dev.StateText);
}

STEP JudgeAnswer(SM_DEV& dev, int parsed) {
    if (parsed == PARSE_GOOD) {
        Trace(TraceLevel(2), "Received answer   ");
        // Only errors in a row count; one good answer starts the count afresh.
        dev.ErrorCount = 0;
        dev.CommStatus = COMM_OK;
        SetText(dev.CommText, "OK");
        SetWorkingStateText(dev);
        return STEP::Done;
    }
    bool nak = parsed == PARSE_NAK;
    Trace(TraceLevelOrNet(2), nak ? "NAK for answer    " : "BAD CRC in answer ");
    CountError(dev);
    dev.CommStatus = nak ? COMM_NAK : COMM_BAD_CRC;
    SetText(dev.CommText, nak ? "! NAK !" : "! BAD CRC !");
    // With ErrorLimit 2 the first two bad answers give Retry and the device stays selected; the
    // third sets COMM_REPEATED_ERRORS and moves on.
    if (dev.ErrorCount <= dev.ErrorLimit) return STEP::Retry;
    dev.CommStatus = COMM_REPEATED_ERRORS;
    SetStateText(dev, STATE_TEXT_LINK_LOST);
    return STEP::NextDevice;
}

STEP TakeAnswer(DWORD now) {
    auto& e = PollEngine;
    e.Outstanding = false;
    // The wait restarts with the answer, so time already used is not charged to whatever is polled
    // next.
    e.LastSendTime = now;
    if (RawOutstanding()) {
        CopyRawAnswer();
        return STEP::Done;
    }
    SM_DEV* dev = PolledRecord();
    if (!dev) return STEP::None;
    STEP result = JudgeAnswer(*dev, ParseHeldAnswer(now));
    // Commits good and bad verdicts alike, so a NAK or a bad checksum shows at once, unlike a
    // first time-out.
    CommitLinkState(*dev);
    // The rotation moves on even after Retry, so the next request to the same device carries its
    // following code.
    AdvanceRotation();
    return result;
}

// CheckRate counts per device, so the devices of a bus are asked back to back. A device whose
// decoders have seen a change once is asked again as soon as its next answer can take it.
bool CheckRatePassed(DWORD now) {
    WORD index = SMHeader->Dev_RRQ_i;
    // With CheckRate 5 a device asked at 100 is due from 105. ResetPollState sets the times to 0,
    // which makes the devices due at once. An index beyond the records passes, so SendNext can
    // move off it.
    if (index >= MAX_UPS || now - PollEngine.RequestTimes[index] >= INI.Serial.CheckRate)
        return true;
    return PollDecoders.ConfirmationDue && PollDecoders.ConfirmationDue(index, now);
}

// A raw frame longer than the slot's data area is refused: nothing is sent and the client's
// wait ends.
void RefuseRawRequest(WORD length) {
    DebugPrintf("\n Raw request of %u bytes refused (at most %d) !\n", length, RQ_DATA_SIZE);
    SM_RQ& rq = Slot();
    rq.RSLength = 0;
    WriteFlag(rq.RQStatus, RQSTATUS_TIMEOUT);
}

void SendRawRequest(DWORD now) {
    SM_RQ& rq = Slot();
    // Cleared first, so the client cannot take the remains of an earlier answer for this one.
    std::memset(rq.RSData, 0, sizeof rq.RSData);
    if (rq.RQLength > RQ_DATA_SIZE) return RefuseRawRequest(rq.RQLength);
    Trace(TraceLevel(2), "Send RAW request  ");
    // From here on TakeAnswer and CheckTimeouts assign what happens to the slot and not to the
    // polled device.
    WriteFlag(rq.RQStatus, RQSTATUS_SENT);
    SendRequest(static_cast<BYTE>(rq.RQDevice), rq.RQCode, now);
}

WORD RotationCode(const SM_DEV& dev) {
    BYTE type = dev.DeviceType;
    if (type >= ROTATION_TYPES || dev.RequestIndex >= ROTATION_MAX) return 0;
    return PollEngine.RotationCodes[type][dev.RequestIndex];
}

STEP SendNext(DWORD now) {
    int& owed = PollEngine.PollsOwed;
    // A client's request goes before the check rate and the lock are looked at, but not before the
    // polls owed after a forced release.
    if (owed == 0 && ReadFlag(Slot().RQStatus) == RQSTATUS_NEW) {
        SendRawRequest(now);
        return STEP::None;
    }
    bool locked = owed == 0 && ReadFlag(Slot().PortLock) != PORTLOCK_FREE;
    if (locked || !CheckRatePassed(now)) return STEP::None;
    SM_DEV* dev = PolledRecord();
    // Done makes Finish call Next_dev, so an unused or missing record costs one step and no
    // time-out.
    if (!dev || !Configured(*dev)) return STEP::Done;
    // Counted before the type is looked at: a device that is sent nothing uses up its turn too,
    // and the owed round cannot hang on it.
    if (owed > 0) --owed;
    if (dev->Connection == CONN_SERIAL && dev->DeviceType != DEVTYPE_NONE) {
        Trace(TraceLevel(2), "Send request      ");
        SendRequest(static_cast<BYTE>(SMHeader->Dev_RRQ_i), RotationCode(*dev), now);
    }
    return STEP::None;
}

void Finish(STEP result) {
    switch (result) {
    case STEP::Retry:
        return FinishPollStep(false, false);
    case STEP::NextDevice:
        return FinishPollStep(true, false);
    case STEP::LinkLost:
        return FinishPollStep(true, true);
    case STEP::Done:
        // Next_dev does nothing while a request is outstanding, so the flag has to fall first.
        PollEngine.Outstanding = false;
        return Next_dev();
    case STEP::None:
        return;
    }
}

void UpdateStatusWords(DWORD now) {
    if (!PollDecoders.UpdateStatusWord) return;
    for (int i = 0; i < MAX_UPS; ++i)
        if (SMDevices[i] && Configured(*SMDevices[i])) PollDecoders.UpdateStatusWord(i, now);
}

// Must run before the frame is sent: if Awaiting were set after a fast answer had completed, that
// answer would go unnoticed until the time-out. Awaiting is raised before Outstanding, since the
// reverse would look like a completed answer to AnswerComplete.
void StartRequest(DWORD now) {
    FrameAssembler.Awaiting = true;
    PollEngine.Outstanding = true;
    PollEngine.LastSendTime = now;
}

int NextPosition(int index, int length) {
    // With length 4, position 1 leads to 2 and 3 back to 0. A length of 0 also gives 0.
    return index < length - 1 ? index + 1 : 0;
}

} // namespace

// The step's clock, called through a pointer so that another can be put in its place.
POLL_CLOCK PollClock = SetAgentTime;

void MarkOwnPortLock(bool held) {
    OwnPortLock = held;
}

POLL_ENGINE::POLL_ENGINE() {
    struct ROTATION {
        BYTE Type;
        std::initializer_list<WORD> Codes;
    };
    const ROTATION rotations[] = {
        {DEVTYPE_MORVA, {0}},
        {DEVTYPE_KELTA, {701, 702, 703, 704}},
        {DEVTYPE_KAVOR, {801, 802, 803, 804, 805}},
        {DEVTYPE_MORVA_LONG, {0}},
        {DEVTYPE_STS, {801, 802, 803, 804}},
        {DEVTYPE_DBX, {801, 802, 803, 804}},
    };
    // The copy checks no bounds, so a list may hold at most ROTATION_MAX codes and its type must
    // be below ROTATION_TYPES. A type not listed keeps length 0, and AdvanceRotation then holds
    // its position at 0.
    for (const ROTATION& r : rotations) {
        RotationLength[r.Type] = static_cast<BYTE>(r.Codes.size());
        std::copy(r.Codes.begin(), r.Codes.end(), RotationCodes[r.Type]);
    }
}

void SerialJob(bool noComm) {
    if (DeviceLink.SerialDeviceCount == 0 || DeviceLink.SerialLinkError || noComm) return;
    if (Debug.Level >= 4) DebugPrint("%");
    // Before the poll, so a line that has just been reopened is used in the same run.
    ReopenFailedLine(PollClock());
    SerialPollCycle();
}

void SerialPollCycle() {
    PollStep();
    DWORD now = PollClock();
    // The stamp is given whether or not a device answered: it shows that the poll cycle runs,
    // while the error count and link state tell about the device.
    for (SM_DEV* dev : SMDevices)
        if (dev && Configured(*dev) && OnPort(*dev) && dev->Connection == CONN_SERIAL)
            dev->LastCommTime = now;
}

// The time is read once and handed down, so the checks of one step agree on it. A later stage runs
// only if those before gave None; after an answer or a time-out the next send waits for another
// step.
void PollStep() {
    DWORD now = PollClock();
    if (!SMHeader) return;
    UpdateStatusWords(now);
    if (HandlePortLock(now)) return;
    STEP result = CheckTimeouts(now);
    // An answer that completes as its time runs out is too late.
    if (result == STEP::None && AnswerComplete()) result = TakeAnswer(now);
    if (result == STEP::None && ReadyToSend(now)) result = SendNext(now);
    Finish(result);
}

int SendRequest(BYTE index, WORD code, DWORD now) {
    auto& a = FrameAssembler;
    BYTE frame[RQ_DATA_SIZE];
    if (IsRawCode(code)) {
        SM_RQ& rq = Slot();
        // Read once: the client may still be writing the slot.
        int length = std::min<int>(rq.RQLength, RQ_DATA_SIZE);
        std::memcpy(frame, rq.RQData, static_cast<size_t>(length));
        a.SentFamily = rq.RQType;
        StartRequest(now);
        // No pause after it: the completed answer wakes the serial step.
        SendFrame(rq.RQType, frame, length);
        return SEND_OK;
    }
    if (index >= MAX_UPS || !SMDevices[index]) return SEND_UNKNOWN_TYPE;
    const SM_DEV& dev = *SMDevices[index];
    if (dev.DeviceType == DEVTYPE_NONE) return SEND_UNKNOWN_TYPE;
    int length = BuildRequestFrame(dev.DeviceType, dev.FrameVariant, dev.Address, code,
                                   a.ChecksumMode[index], frame);
    // Leaves before StartRequest, so no answer is awaited for a frame that was never built.
    if (length == 0) return SEND_NO_FRAME;
    a.SentFamily = dev.DeviceType;
    a.SentKind = RequestKind(code);
    StartRequest(now);
    SendFrame(dev.DeviceType, frame, length);
    PollEngine.RequestTimes[index] = now;
    return SEND_OK;
}

bool ReadyToSend(DWORD now) {
    auto& e = PollEngine;
    // An index beyond the records is let through because SendNext then returns Done and Next_dev
    // looks for a real device.
    return SMHeader->Dev_RRQ_i >= MAX_UPS || !e.Outstanding ||
           now - e.LastSendTime > e.AnswerTimeout;
}

// Asks much the same as SendNext but sends nothing and moves no index. A device that would be sent
// nothing is not due, although the poll still gives it a turn.
bool RequestDue() {
    auto& link = DeviceLink;
    if (!SMHeader || PollEngine.Outstanding || link.SerialDeviceCount == 0 ||
        link.SerialLinkError || link.LineFailed)
        return false;
    if (ReadFlag(Slot().RQStatus) == RQSTATUS_NEW) return true;
    if (PollEngine.PollsOwed == 0 && ReadFlag(Slot().PortLock) != PORTLOCK_FREE) return false;
    const SM_DEV* dev = PolledRecord();
    return dev && Configured(*dev) && dev->Connection == CONN_SERIAL &&
           dev->DeviceType != DEVTYPE_NONE && CheckRatePassed(AgentTime);
}

bool AnswerComplete() {
    // The pair is the signal: Outstanding still up while Awaiting has gone down means the answer
    // is in.
    return PollEngine.Outstanding && !FrameAssembler.Awaiting;
}

void FinishPollStep(bool advance, bool unlock) {
    if (unlock) {
        WriteFlag(Slot().PortLock, PORTLOCK_FREE);
        PollEngine.PortLockTime = 0;
        // Late bytes of the lost device are read away, so they do not end up in front of the next
        // answer.
        DrainCommInput();
    }
    // Falls before Next_dev, which would otherwise refuse, and before Awaiting, whose fall alone
    // would pass for a completed answer.
    PollEngine.Outstanding = false;
    if (advance) Next_dev();
    FrameAssembler.Awaiting = false;
    FrameAssembler.Assembling = false;
}

void Next_dev() {
    if (PollEngine.Outstanding || !SMHeader) return;
    WORD start = SMHeader->Dev_RRQ_i;
    // Starts behind the current device and tries it last, so a lone device is chosen again. With
    // devices at 0 and 2, 0 leads to 2 and 2 back to 0. If none fits, the index stays.
    for (int k = 1; k <= MAX_UPS; ++k) {
        int i = (start + k) % MAX_UPS;
        const SM_DEV* dev = SMDevices[i];
        if (dev && Configured(*dev) && dev->Connection == CONN_SERIAL) {
            SMHeader->Dev_RRQ_i = static_cast<WORD>(i);
            break;
        }
    }
    if (TraceLevel(4)) {
        char text[48];
        std::snprintf(text, sizeof text, "Next_dev function -> Dev_RRQ_i:%d ", SMHeader->Dev_RRQ_i);
        CommTrace(text);
    }
}

void AdvanceRotation() {
    SM_DEV* dev = PolledRecord();
    if (!dev) return;
    auto& e = PollEngine;
    BYTE type = dev->DeviceType;
    int length = type < ROTATION_TYPES ? e.RotationLength[type] : 0;
    int index = NextPosition(dev->RequestIndex, length);
    // A position with a counter other than 0 is passed over, and each pass raises the counter
    // until SKIP_PERIOD sets it to 0. If that were 3, a counter of 1 would be skipped twice (2,
    // then 3 and so 0) and asked the third time. The loop ends even when all positions are being
    // skipped, because every pass brings one nearer to 0. The counters belong to the type, so
    // devices of one type share them.
    while (length > 0 && e.SkipCounters[type][index] != 0) {
        WORD& counter = e.SkipCounters[type][index];
        if (++counter >= SKIP_PERIOD) counter = 0;
        index = NextPosition(index, length);
    }
    dev->RequestIndex = static_cast<BYTE>(index);
}

void RaiseSkipCounter() {
    if (!SMHeader) return;
    SM_DEV* dev = PolledRecord();
    if (!dev || dev->DeviceType >= ROTATION_TYPES || dev->RequestIndex >= ROTATION_MAX) return;
    // Starts the skipping of the current position, so it must be called before AdvanceRotation
    // leaves that position.
    ++PollEngine.SkipCounters[dev->DeviceType][dev->RequestIndex];
}

void ResetPollState() {
    auto& e = PollEngine;
    FrameAssembler.Awaiting = false;
    FrameAssembler.Assembling = false;
    e.Outstanding = false;
    e.PortLockTime = 0;
    e.PollsOwed = 0;
    std::memset(e.RequestTimes, 0, sizeof e.RequestTimes);
    e.AnswerTimeout = INI.Serial.CheckRate + ANSWER_TIMEOUT_EXTRA;
    // Counts from now, or the first step would find an old time and report a time-out at once.
    e.LastSendTime = PollClock();
    // The agent's own state above is reset even without shared memory; only the rest needs it.
    if (!SMHeader) return;
    WriteFlag(Slot().PortLock, PORTLOCK_FREE);
    BYTE limit = std::strcmp(INI.Serial.Device, "USB") == 0 ? ERROR_LIMIT_USB : ERROR_LIMIT_SERIAL;
    for (SM_DEV* dev : SMDevices) {
        if (!dev || !Configured(*dev) || !OnPort(*dev) || dev->Connection > CONN_MODEM) continue;
        dev->RecordGuard = 0;
        dev->ErrorLimit = limit;
        dev->ErrorCount = 0;
    }
    SMHeader->Dev_RRQ_i = DEV_RRQ_START;
    // Relies on Outstanding having been cleared above, since Next_dev would otherwise leave the
    // start value in place.
    Next_dev();
}

void CommTick() {
    DWORD now = PollClock();
    for (SM_DEV* dev : SMDevices) {
        if (!dev || !Configured(*dev)) continue;
        BYTE connection = dev->Connection;
        // Each kind of connection has its own condition, so when one link fails only its devices
        // stop being stamped and the others stay current.
        bool local = OnPort(*dev) && connection <= CONN_MODEM && !DeviceLink.SerialLinkError;
        bool remote = connection > CONN_SNMP && !NetworkLinkFailed;
        bool snmp = connection == CONN_SNMP && INI.Network.SNMP;
        if (local || remote || snmp) dev->LastCommTime = now;
    }
    // The console option "-shutdown m", once the communication runs.
    if (unsigned minutes = PendingShutdownMinutes.exchange(0))
        ShutdownProcedure(minutes == SHUTDOWN_MINUTES_NONE ? 0 : static_cast<int>(minutes));
    // Serial input comes through the reader thread; only USB answers are fetched here, and only
    // once SendUsbFrame has marked a request.
    if (!DeviceLink.UsbMode || !DeviceLink.UsbRequestPending) return;
    // The timer thread ticks, and so does every command waiting for its answer: one reads
    // and assembles at a time, so the bytes of an answer stay whole and in order.
    static std::mutex usbTickLock;
    std::lock_guard guard(usbTickLock);
    BYTE received[PORTLINK_PACKET_MAX];
    int count = UsbReceive(received, sizeof received);
    // One packet is taken per tick, and a longer answer is put together over several. A result of
    // -1 or 0 simply skips the loop.
    for (int i = 0; i < count; ++i) AssembleByte(received[i]);
}
