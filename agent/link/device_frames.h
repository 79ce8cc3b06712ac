// The device frames: request frames of the polling rotation, the byte-by-byte assembler that
// finds an answer in the received stream and checks it, and the dispatch of a checked answer
// to its device's decoder.
#pragma once

#include "common/config/ini_structure.h"

#include <atomic>

constexpr int ANSWER_BUFFER_SIZE = 2200;
// SentFamily before the first send.
constexpr BYTE NO_FAMILY = 255;
// The longest request frame of the rotation (KAVOR family).
constexpr int REQUEST_FRAME_MAX = 12;

constexpr BYTE STX = 0x02;
constexpr BYTE ETX = 0x03;
constexpr BYTE NAK = 0x15;

// Frame assembler state, one per agent. The reader thread (or the thread that collects USB
// bytes) writes it, the polling engine reads and clears the flags on the serial job thread;
// AnswerHeld keeps the assembler off a buffer that is being read.
struct FRAME_ASSEMBLER {
    BYTE LastBytes[6] = {}; // the last six received bytes, newest last
    BYTE AwaitedFamily = NO_FAMILY;
    std::atomic<BYTE> SentFamily{NO_FAMILY};
    // Record kind of the last request: KELTA 11-14, KAVOR 1-5.
    std::atomic<BYTE> SentKind{0};
    BYTE AnswerBuffer[ANSWER_BUFFER_SIZE] = {};
    std::atomic<int> AssembledLength{0};
    int ExpectedLength = 0; // binary family: frame length from the header
    std::atomic<bool> Assembling{false};
    std::atomic<bool> AnswerHeld{false};
    std::atomic<bool> Awaiting{false};
    std::atomic<bool> NakSeen{false};
    std::atomic<bool> BadChecksum{false};
    // The answer came from another address or family than the polled device's; held, like a
    // bad check value, until the polling engine counts it against that device.
    std::atomic<bool> ForeignAnswer{false};
    // Check-value mode of each device (0 byte sum, else CRC), set from its GI answer.
    std::atomic<BYTE> ChecksumMode[MAX_UPS] = {};
};
extern FRAME_ASSEMBLER FrameAssembler;

// Decoders of the binary family's two status frames (103 bytes framed C0+A or F0+A with 67h,
// 164 bytes framed B0h A4h), filled in by the decoders module; an empty entry decodes
// nothing.
using BinaryFrameDecoder = void (*)(WORD index, const BYTE* frame);
struct BINARY_DECODERS {
    BinaryFrameDecoder Morva = nullptr;
    BinaryFrameDecoder MorvaB0 = nullptr;
};
extern BINARY_DECODERS BinaryDecoders;

// Record kind of a rotation code: 701-704 give 11-14, 801-805 give 1-5, others 0.
BYTE RequestKind(WORD code);
// Check mode of a KAVOR request or answer of that kind: GI (kind 1) always uses the byte sum,
// the others the device's mode.
BYTE RequestCheckMode(BYTE kind, BYTE deviceMode);
// Builds the request frame of a rotation code for a device of that family, frame variant
// (binary family) and address into frame (REQUEST_FRAME_MAX bytes). Returns its length, or 0
// when the code has no frame for the family.
int BuildRequestFrame(BYTE family, BYTE variant, BYTE address, WORD code, BYTE deviceMode,
                      BYTE* frame);

// 0 when the check value of an answer of length bytes is right (families without one always
// are), 1 when not, with the "BAD CRC" trace.
int CheckFrameChecksum(BYTE family, const BYTE* frame, int length, BYTE mode);

// The assembler's family rules, applied to the byte that just entered LastBytes.
bool HeaderTest(BYTE family, BYTE byte);
bool EndTest(BYTE family);
bool NakTest(BYTE family);

// Takes one received byte and advances the assembler.
void AssembleByte(BYTE byte);
// Every send starts a new answer: assembled length 0, first buffer byte 0, and no hold or
// NAK or check-value verdict left from an answer nobody took.
void ResetAnswer();
// Hands a checked answer to the decoder of the polled device.
void DispatchAnswer();
// Runs the binary decoders under the record guard (for the ASCII families it only toggles
// the guard).
void DecodeBinaryAnswer(BYTE family, int index);
