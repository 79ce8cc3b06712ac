/*
 * Turns received bytes into checked answers and builds the requests that ask for them.
 * AssembleByte shifts each byte into a six-byte window, opens an answer when HeaderTest accepts
 * it, and stores bytes until EndTest is satisfied. EndAnswer then applies the family's check and
 * passes a good answer to DispatchAnswer, which matches it to the polled device. These steps share
 * FrameAssembler, whose AnswerHeld flag shuts out further bytes while an answer waits, so
 * ResetAnswer has to clear the old state before a new request's answer arrives.
 */
#include "agent/link/device_frames.h"

#include "agent/agent_threads.h"
#include "agent/link/device_link_host.h"
#include "agent/link/device_ports.h"
#include "common/block/frame_checksum.h"
#include "common/comm_trace.h"
#include "common/config/connection_kinds.h"
#include "common/debug_print.h"

#include <cstring>

FRAME_ASSEMBLER FrameAssembler;
BINARY_DECODERS BinaryDecoders;

namespace {

constexpr BYTE CR = 0x0D;

BYTE PreviousByte() {
    return FrameAssembler.LastBytes[4];
}
BYTE NewestByte() {
    return FrameAssembler.LastBytes[5];
}

// A raw binary request starting with CCh or E0h is a status poll with a 103-byte answer;
// any other raw binary request is answered by a single byte.
bool RawBinaryPoll() {
    BYTE first = LinkHost().RawRequestFirstByte();
    return first == 0xCC || first == 0xE0;
}

void TraceWindow(const char* what, BYTE family) {
    if (Debug.Level < 5) return;
    const BYTE* w = FrameAssembler.LastBytes;
    DebugPrintf("\n\r%s detected: Type:%i LAST_DATA:%X,%X,%X,%X,%X,%X  buf_ptr:%i  \n\r", what,
                family, w[0], w[1], w[2], w[3], w[4], w[5], FrameAssembler.AssembledLength.load());
}

// A header is recognised only at its second byte, so the first is fetched back from the window
// here; AssembleByte stores the second right afterwards, at index 1.
void StartAnswer(BYTE family) {
    auto& a = FrameAssembler;
    TraceWindow("Header", family);
    a.Assembling = true;
    std::memset(a.AnswerBuffer, 0, sizeof a.AnswerBuffer);
    a.AnswerBuffer[0] = PreviousByte();
    a.AssembledLength = 1;
}

void StoreByte(BYTE byte) {
    auto& a = FrameAssembler;
    int length = a.AssembledLength;
    // Bytes beyond the buffer are dropped, but an overlong ASCII answer still ends, because
    // EndTest looks for its terminator in the window and not in the buffer.
    if (length >= ANSWER_BUFFER_SIZE) return;
    a.AnswerBuffer[length] = byte;
    a.AssembledLength = length + 1;
}

bool AnswerCheckFails(BYTE family, int polled) {
    auto& a = FrameAssembler;
    if (LinkHost().RawRequestOutstanding()) return false; // raw answers are not checked
    BYTE mode = RequestCheckMode(a.SentKind, a.ChecksumMode[polled]);
    return CheckFrameChecksum(family, a.AnswerBuffer, a.AssembledLength, mode) != 0;
}

void EndAnswer(BYTE family, int polled) {
    auto& a = FrameAssembler;
    a.ExpectedLength = 0;
    TraceWindow("End", family);
    if (DeviceLink.UsbMode) {
        DeviceLink.UsbRequestPending = 0;
        UsbSetRequest(0);
    }
    // Set before the dispatch, which releases it again unless the record belongs to another port.
    // A failed check skips the dispatch, so that answer stays held.
    a.AnswerHeld = true;
    a.Assembling = false;
    // With the window zeroed, the tail of this answer cannot pair with the next byte to form a
    // false header.
    std::memset(a.LastBytes, 0, sizeof a.LastBytes);
    if (IsKavorFamily(family) && NakTest(family)) a.NakSeen = true;
    if (!IsKeltaFamily(family) && AnswerCheckFails(family, polled)) {
        a.BadChecksum = true; // held until the polling engine takes the result
    } else {
        DispatchAnswer();
        a.BadChecksum = false;
    }
    a.Awaiting = false;
    WakeSerialStep(); // the polling step takes the answer now, not at its next second
}

// The address that the answer in the buffer comes from; 255 stands for any device.
BYTE AnsweringAddress(BYTE family, const LINK_RECORD& polled) {
    const BYTE* b = FrameAssembler.AnswerBuffer;
    if (IsBinaryFamily(family)) {
        // The sum wraps in a byte and so removes the frame base: C5h + 40h is 105h, cut to address
        // 5. For variant 1, F3h + 10h gives 3 in the same way.
        if (polled.FrameVariant == 0) return static_cast<BYTE>(b[0] + 0x40);
        if (polled.FrameVariant == 1) return static_cast<BYTE>(b[0] + 0x10);
        // The remaining variant is matched without an address from the frame, so the record's own
        // address is returned and the comparison in DeliverAnswer succeeds.
        return polled.Address;
    }
    if (IsKavorFamily(family)) return static_cast<BYTE>(b[1] - 0x21);
    return 255;
}

bool DecodableFirstByte(BYTE family, BYTE first) {
    return !IsBinaryFamily(family) || (first >= 0xC0 && first <= 0xF0) || first == 0xB0;
}

enum class DELIVERY { Handled, Held, Unknown };

// Held: the polled record belongs to another port, so the answer waits in the buffer.
DELIVERY DeliverAnswer() {
    auto& a = FrameAssembler;
    auto& host = LinkHost();
    int polled = host.PolledDevice();
    if (polled < 0 || polled >= MAX_UPS) return DELIVERY::Unknown;
    LINK_RECORD record = host.Record(polled);
    BYTE family = a.AwaitedFamily;
    BYTE address = AnsweringAddress(family, record);
    // The awaited family is read afresh as bytes arrive, while SentFamily belongs to the request,
    // so a mismatch means the answer does not fit what was asked.
    if ((address != 255 && address != record.Address) || family != a.SentFamily)
        return DELIVERY::Unknown;
    // ComIndex counts from 0 and PortNumber from 1: index 0 is port 1.
    if (record.Connection == CONN_SERIAL && record.ComIndex + 1 != DeviceLink.PortNumber)
        return DELIVERY::Held;
    host.MarkDataValid(polled);
    if (DecodableFirstByte(family, a.AnswerBuffer[0])) DecodeBinaryAnswer(family, polled);
    return DELIVERY::Handled;
}

} // namespace

BYTE RequestKind(WORD code) {
    if (code >= 701 && code <= 704) return static_cast<BYTE>(code - 701 + 11);
    if (code >= 801 && code <= 805) return static_cast<BYTE>(code - 801 + 1);
    return 0;
}

BYTE RequestCheckMode(BYTE kind, BYTE deviceMode) {
    // GI is the answer that sets a device's check mode, so it cannot itself depend on that mode
    // being known.
    return kind == 1 ? 0 : deviceMode;
}

int BuildRequestFrame(BYTE family, BYTE variant, BYTE address, WORD code, BYTE deviceMode,
                      BYTE* frame) {
    static const char* const kKeltaRequests[] = {"QMD", "QGS", "QWS", "QBV"};
    static const char* const kKavorRecords[] = {"GI", "GN", "RS", "RE", "RC"};
    BYTE kind = RequestKind(code);
    if (IsBinaryFamily(family) && code == 0) {
        static const BYTE kB0Poll[] = {0xB0, 0x67, 0x01, 0x00, 0x18};
        if (variant == 2) {
            std::memcpy(frame, kB0Poll, sizeof kB0Poll);
            return sizeof kB0Poll;
        }
        if (variant > 2) return 0;
        // The whole request is this one byte: address 5 gives C5h for variant 0 and F5h for
        // variant 1.
        frame[0] = static_cast<BYTE>((variant == 0 ? 0xC0 : 0xF0) + address);
        return 1;
    }
    if (IsKeltaFamily(family) && kind >= 11 && kind <= 14) {
        std::memcpy(frame, kKeltaRequests[kind - 11], 3);
        frame[3] = CR;
        return 4;
    }
    if (IsKavorFamily(family) && kind >= 1 && kind <= 5) {
        frame[0] = STX;
        frame[1] = 0x20;
        frame[2] = static_cast<BYTE>(address + 0x21);
        std::memcpy(frame + 3, kKavorRecords[kind - 1], 2);
        frame[5] = '0';
        frame[6] = '0';
        // The check value covers the 7 bytes before it and fills indexes 7 to 10, leaving 11 for
        // ETX. CheckFrameChecksum relies on the same layout: 12 - 5 = 7.
        AppendChecksum(family, frame, 7, RequestCheckMode(kind, deviceMode));
        frame[11] = ETX;
        return 12;
    }
    return 0;
}

int CheckFrameChecksum(BYTE family, const BYTE* frame, int length, BYTE mode) {
    WORD computed, received;
    if (IsBinaryFamily(family)) {
        if (length < 2) return 1;
        computed = FrameChecksum(family, frame, length - 2, mode);
        // The check word travels low byte first: 34h 12h reads as 1234h.
        received = static_cast<WORD>(frame[length - 2] | (frame[length - 1] << 8));
    } else if (IsKavorFamily(family)) {
        if (length < 6) return 1; // no room for the check characters
        computed = FrameChecksum(family, frame, length - 5, mode);
        received = ReadCheckCharacters(frame + length - 5);
    } else {
        return 0;
    }
    if (computed == received) return 0;
    DebugPrintf("\n\rBAD CRC: Suma: %u[%XH]  CRC_Word: %u[%XH]  ", received, received, computed,
                computed);
    return 1;
}

bool HeaderTest(BYTE family, BYTE byte) {
    auto& a = FrameAssembler;
    BYTE previous = PreviousByte();
    if (IsBinaryFamily(family)) {
        if (LinkHost().RawRequestOutstanding()) {
            // Any byte opens the answer to a raw request that is no poll. StartAnswer and
            // StoreByte then bring the length to 2, past the 1 that EndTest expects, so it ends at
            // once with the received byte at index 1.
            if (!RawBinaryPoll()) return true;
            if (previous < 0xCC || byte != 0x67) return false;
            a.ExpectedLength = 0x67;
            return true;
        }
        if ((previous >= 0xC0 && byte == 0x67) || (previous == 0xB0 && byte == 0xA4)) {
            // The second header byte is also the total frame length, header included: 67h is 103
            // and A4h is 164.
            a.ExpectedLength = byte;
            return true;
        }
        return false;
    }
    // The length stays above 0 after an answer ends, until ResetAnswer, so for the ASCII families
    // a later start character cannot open a second answer to the same request.
    if (IsKeltaFamily(family)) return a.AssembledLength == 0 && previous == '(';
    if (IsKavorFamily(family)) return a.AssembledLength == 0 && byte > 0x20 && previous == STX;
    return false;
}

bool EndTest(BYTE family) {
    auto& a = FrameAssembler;
    if (IsBinaryFamily(family)) {
        int expected = a.ExpectedLength;
        // A raw request sets its own length here, whatever ExpectedLength holds.
        if (LinkHost().RawRequestOutstanding()) expected = RawBinaryPoll() ? 0x67 : 1;
        return a.AssembledLength >= expected;
    }
    if (IsKeltaFamily(family)) return NewestByte() == CR;
    if (IsKavorFamily(family)) return NewestByte() == ETX;
    return false;
}

bool NakTest(BYTE family) {
    // Index 3 can be read even for a shorter answer, since StartAnswer zeroes the buffer and a
    // missing byte reads as 0.
    return IsKavorFamily(family) && FrameAssembler.AnswerBuffer[3] == NAK;
}

// The order matters: the byte enters the window before HeaderTest and EndTest look at it, and it
// is stored before EndTest, which compares the stored length for the binary family. Bytes that
// arrive with no device polled, nothing sent yet or an answer held are traced and then dropped.
void AssembleByte(BYTE byte) {
    auto& a = FrameAssembler;
    auto& host = LinkHost();
    TraceByte(byte, TRACE_RECEIVED);
    int polled = host.PolledDevice();
    if (polled < 0 || polled >= MAX_UPS || a.SentFamily == NO_FAMILY || a.AnswerHeld) return;
    // A raw request may address another family than the polled record, so its own type decides the
    // framing.
    a.AwaitedFamily =
        host.RawRequestOutstanding() ? host.RawRequestType() : host.Record(polled).DeviceType;
    std::memmove(a.LastBytes, a.LastBytes + 1, sizeof a.LastBytes - 1);
    a.LastBytes[5] = byte;
    // A header inside an answer being assembled starts nothing.
    if (!a.Assembling && HeaderTest(a.AwaitedFamily, byte)) StartAnswer(a.AwaitedFamily);
    if (!a.Assembling) return;
    StoreByte(byte);
    if (EndTest(a.AwaitedFamily)) EndAnswer(a.AwaitedFamily, polled);
}

void ResetAnswer() {
    auto& a = FrameAssembler;
    a.AssembledLength = 0;
    a.AnswerBuffer[0] = 0;
    // An answer that came too late or unasked was never taken: its hold and its verdict must
    // not fall on the answer to this request.
    a.NakSeen = false;
    a.BadChecksum = false;
    a.ForeignAnswer = false;
    a.AnswerHeld = false;
}

void DispatchAnswer() {
    // A raw request's answer is left to the polling engine, which copies it out.
    if (!LinkHost().RawRequestOutstanding()) {
        DELIVERY delivery = DeliverAnswer();
        // Returns before the release at the end, so the buffer stays intact for whoever takes the
        // answer later.
        if (delivery == DELIVERY::Held) return;
        if (delivery == DELIVERY::Unknown) {
            // A second unit on the same address setting, or a relay that rewrites it, must
            // not pass for the polled device's answer.
            FrameAssembler.ForeignAnswer = true;
            if (Debug.Level >= 2 || Debug.NetTrace)
                CommTrace("Error - unknow or incompatible device or address");
        }
    }
    FrameAssembler.AnswerHeld = false;
}

void DecodeBinaryAnswer(BYTE family, int index) {
    auto& host = LinkHost();
    // There is no waiting for a busy guard: the frame is then left undecoded. Returning here also
    // keeps this call from releasing a guard it did not take.
    if (!host.TakeRecordGuard(index)) return;
    const BYTE* b = FrameAssembler.AnswerBuffer;
    if (IsBinaryFamily(family)) {
        BYTE address = host.Record(index).Address;
        // The casts keep the sums to one byte, like the frame byte they are compared with; address
        // 5 accepts C5h or F5h.
        bool framedByAddress =
            b[0] == static_cast<BYTE>(address + 0xC0) || b[0] == static_cast<BYTE>(address + 0xF0);
        if (framedByAddress && b[1] == 0x67 && BinaryDecoders.Morva)
            BinaryDecoders.Morva(static_cast<WORD>(index), b);
        else if (b[0] == 0xB0 && b[1] == 0xA4 && BinaryDecoders.MorvaB0)
            BinaryDecoders.MorvaB0(static_cast<WORD>(index), b);
    }
    host.ReleaseRecordGuard(index);
}
