// The polling engine of the local port: the serial thread's step walks the devices of the line
// through their request rotations, back to back (each device asked once per [Serial]
// CheckRate, or at once while its decoders wait for a change seen once to be seen again; the
// next one as soon as the answer before is in or timed out), watches the answer
// time-out, keeps each device's link state and sends the raw frames that clients put into the
// request slot SM_RQ;
// the communication tick of the timer thread refreshes the link time stamps and, in USB mode,
// collects the received bytes.
#pragma once

#include "common/config/ini_structure.h"

#include <atomic>

// Rotation tables are indexed by device type.
constexpr int ROTATION_TYPES = 50;
constexpr int ROTATION_MAX = 15;
// A skip counter raised by the parser lets its request through again when it reaches this.
constexpr WORD SKIP_PERIOD = 10;
// The answer time-out is [Serial] CheckRate plus this, in seconds.
constexpr DWORD ANSWER_TIMEOUT_EXTRA = 4;
// Between an answer (or its time-out) and the next request: the pause the bus devices need.
constexpr int REQUEST_GAP_MS = 50;

// Engine state, one per agent.
struct POLL_ENGINE {
    // A request (regular or raw) was sent and is not finished.
    std::atomic<bool> Outstanding{false};
    DWORD LastSendTime = 0;           // last send, finished answer or time-out
    DWORD AnswerTimeout = 0;          // CheckRate + 4
    DWORD RequestTimes[MAX_UPS] = {}; // each device's last regular request
    // When the engine took PortLock, or first saw a value it did not write; 0 when free.
    DWORD PortLockTime = 0;
    // After a forced release: regular polls still to go out before a claim is taken again.
    int PollsOwed = 0;
    BYTE RotationLength[ROTATION_TYPES] = {};
    WORD RotationCodes[ROTATION_TYPES][ROTATION_MAX] = {};
    WORD SkipCounters[ROTATION_TYPES][ROTATION_MAX] = {};

    POLL_ENGINE();
};
extern POLL_ENGINE PollEngine;

// The agent's own remote-request road holds the request slot (PORTLOCK_AGENT) as its sender
// while it runs; only then is that value no client's, and not freed by force.
void MarkOwnPortLock(bool held);

// Parse results of a finished answer.
constexpr int PARSE_GOOD = 0;
constexpr int PARSE_NAK = 2;
constexpr int PARSE_BAD_CHECK = 3;

// What the engine hands to the decoders, filled in by the decoders module; an empty entry does
// nothing. The engine itself judges the assembler's NAK and check-value flags before the parser
// runs, and holds the answer buffer while it runs.
struct POLL_DECODERS {
    // Stores the held answer (FrameAssembler) into the records it belongs to at the agent time
    // now; a GI, GN or QMD record calls RaiseSkipCounter. Returns a PARSE_ result.
    int (*ParseAnswer)(DWORD now) = nullptr;
    // Recomputes the status word of a configured record at the start of every step.
    void (*UpdateStatusWord)(int index, DWORD now) = nullptr;
    // The state message a record shows while its link works: the one its decoders last took;
    // null or empty for the normal-state text.
    const char* (*StateMessage)(int index) = nullptr;
    // True when the record's next answer would take a change its decoders have seen once: the
    // engine then asks it again without waiting for its CheckRate.
    bool (*ConfirmationDue)(int index, DWORD now) = nullptr;
};
extern POLL_DECODERS PollDecoders;

// The agent clock: sets AgentTime to the current time and returns it (SetAgentTime); tests
// install their own.
using POLL_CLOCK = DWORD (*)();
extern POLL_CLOCK PollClock;

// The network link of the devices served by other agents has failed (their LastCommTime then
// stands still): the communication start could not open the UDP sockets.
extern std::atomic<bool> NetworkLinkFailed;

// SendRequest results.
constexpr int SEND_OK = 0;
constexpr int SEND_NO_FRAME = 1;
constexpr int SEND_UNKNOWN_TYPE = 5;

// The serial thread's step: nothing while no serial device is configured, the link failed or
// noComm (-nocomm) is set; else SerialPollCycle.
void SerialJob(bool noComm);
// PollStep, then LastCommTime = AgentTime for every configured record of the port with
// connection 0.
void SerialPollCycle();
// One step of the engine.
void PollStep();
// Builds and sends the frame of code (3001 and 3002: the raw frame of SM_RQ) to record index.
int SendRequest(BYTE index, WORD code, DWORD now);
bool ReadyToSend(DWORD now);
// The next step has a request to send at once (the serial thread then sleeps only
// REQUEST_GAP_MS): the line is free and a raw request waits or the polled device is due.
bool RequestDue();
bool AnswerComplete();
// Ends a step: with unlock frees PortLock and drains the line; with advance moves to the next
// device.
void FinishPollStep(bool advance, bool unlock);
// Selects the next configured device on the line with connection 0 (Dev_RRQ_i).
void Next_dev();
// Moves the polled record to its next request, past the entries whose skip counter runs.
void AdvanceRotation();
// Raises the skip counter of the polled record's current rotation entry (the parser does
// this for the records it need not ask again soon).
void RaiseSkipCounter();
// Called when the port opens: clears the engine's flags and the error counts of the port's
// records and starts at the first device.
void ResetPollState();
// The timer thread's tick: link time stamps, and in USB mode the bytes received meanwhile.
void CommTick();
