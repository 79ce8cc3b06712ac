// The parser of local-line answers: stamps the answering devices' records with the answer
// time and, for the two ASCII families, copies the answer into them: the KELTA family
// (type 17, four answer kinds told apart by their length) and the KAVOR record family
// (types 21, 30, 31: records GI, GN, RS, RE, RC). For types 17 and 21 it then derives the
// status flags and the state message, taken only once they have held for DelayOfAlarm.
#pragma once

#include "agent/link/decoder_state.h"

#include <span>

// ParseAsciiAnswer results.
constexpr int ASCII_PARSED = 0;
constexpr int ASCII_NAK = 2;
constexpr int ASCII_BAD_CHECK = 3;

// Answer kinds: KAVOR records 1-5, KELTA answers 11-14; 0 unknown.
enum ASCII_KIND : BYTE {
    KIND_UNKNOWN = 0,
    KAVOR_GI = 1,
    KAVOR_GN = 2,
    KAVOR_RS = 3,
    KAVOR_RE = 4,
    KAVOR_RC = 5,
    KELTA_QMD = 11,
    KELTA_QGS = 12,
    KELTA_QWS = 13,
    KELTA_QBV = 14,
};

// One complete answer of the local line, as the frame assembler hands it over, and what the
// parse tells the polling engine back.
struct ASCII_ANSWER {
    const BYTE* Bytes = nullptr;
    int Length = 0;
    BYTE SentFamily = 255; // family of the request the answer belongs to
    BYTE SentKind = 0;     // kind of that request; becomes the answer's kind when they differ
    bool NakSeen = false;  // assembler flags; the caller clears them after the parse
    bool BadChecksum = false;
    BYTE PortNumber = 0; // the local port: records with ComIndex + 1 equal to it
    // Records that took a GI, GN or QMD answer: each asks once to skip the current rotation
    // entry for a while.
    int SkipRaises = 0;
    // Bit i: record i took a GI record; its check mode is now KavorChecksumMode of it.
    DWORD GiRecords = 0;
};

// Stamps and fills every record the answer belongs to (configured, on the local port with
// connection 0, of the request's family, of the answering address, not being decoded
// elsewhere); records and states are indexed by device. ASCII_NAK or ASCII_BAD_CHECK, with
// no record touched, for an answer the assembler flagged; ASCII_BAD_CHECK too for a KELTA or
// KAVOR-family answer that no record takes; else ASCII_PARSED.
int ParseAsciiAnswer(ASCII_ANSWER& answer, std::span<SM_DEV* const> records,
                     std::span<DECODER_STATE> states, const DECODE_CONTEXT& context);

// Derives the status flags, the state message and the alarm set of a type 17 or 21 record
// from its raw status bytes, each taken once it has held for more than DelayOfAlarm seconds.
void UpdateAsciiStatus(SM_DEV& dev, DECODER_STATE& state, const DECODE_CONTEXT& context);

// The check mode (0 byte sum, else CRC) that a KAVOR-family device's GI record announced.
BYTE KavorChecksumMode(const SM_DEV& dev);
