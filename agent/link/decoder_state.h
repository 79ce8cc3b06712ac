// What the device decoders keep per device between answers, what they are given with every
// answer (the agent clock and the alarm delay), and the helpers the binary and ASCII decoders
// share: record bytes by offset, bounded texts, the state messages (StatusTexts), the debounce
// clock and the acceptance of a settled status.
#pragma once

#include "common/block/shared_memory_block.h"
#include "common/language_texts.h"

#include <cstddef>

// State messages the decoders use (StatusTexts entries; entry n is language text 80 + n).
enum STATUS_TEXT_ENTRY : int {
    STATE_TEXT_NORMAL = 0,
    STATE_TEXT_OVERLOAD = 1,
    STATE_TEXT_AUTONOMY = 2, // precedes the runtime minutes
    STATE_TEXT_MINUTES = 3,  // follows them
    STATE_TEXT_ON_BATTERY = 4,
    STATE_TEXT_LOW_BATTERY = 5,
    STATE_TEXT_OUTPUT_OFF = 6,
    STATE_TEXT_BYPASS = 8,
    STATE_TEXT_LOW_BATTERY_ON_LINE = 9, // binary family: low battery, not on battery
    STATE_TEXT_BYPASS_FEED = 12,
};

// Debounce and alarm state of one device. Each device has its own, so devices polled in turn
// never restart or shorten each other's delays.
struct DECODER_STATE {
    // First sighting of a changed status (binary family) or alarm set (ASCII families); 0 none.
    DWORD PendingSince = 0;
    BYTE PendingStatus[16] = {}; // binary family: frame bytes 19-34 seen then
    BYTE AlarmPending = 0;       // ASCII families: the alarm set seen then
    // ASCII families: first sighting of changed status flags, and those flags.
    DWORD StatePendingSince = 0;
    BYTE StatePending = 0;
    // One of this device's environment sensors is in alarm (ST_SENSOR_ALARM).
    bool SensorAlarm = false;
    // The state message last taken into the record; empty before the first.
    char StateMessage[sizeof SM_DEV::CurrentStateText] = {};
};

// What every decoder call is given.
struct DECODE_CONTEXT {
    DWORD Now = 0;         // AgentTime
    BYTE DelayOfAlarm = 0; // [System] DelayOfAlarm, seconds
};

// Longest state message built before it is cut to its record field.
constexpr std::size_t STATE_MESSAGE_SIZE = 3 * STATUS_TEXT_SIZE + 16;

inline BYTE* DevBytes(SM_DEV& dev) {
    return reinterpret_cast<BYTE*>(&dev);
}
inline const BYTE* DevBytes(const SM_DEV& dev) {
    return reinterpret_cast<const BYTE*>(&dev);
}

// Bit n of a byte.
inline bool Bit(BYTE value, int bit) {
    return value >> bit & 1;
}

// Copies text into a field of size bytes, cut to size - 1 characters and zero-filled, so the
// field is always terminated.
void CopyText(char* field, std::size_t size, const char* text);
template <std::size_t N> void CopyText(char (&field)[N], const char* text) {
    CopyText(field, N, text);
}

// Entry n of the state messages.
const char* StatusTextEntry(int entry);
// The on-battery message: "<on battery> <autonomy> <runtime> <minutes>", or the on-battery
// text alone when the device does not report its runtime (0xFFFF).
void OnBatteryMessage(WORD runtime, char* message, std::size_t size);

// True when more than delay seconds have passed from since to now; with delay 0 always, so a
// change is taken at its second sighting, in the same second as the first too. A clock set
// back before since restarts the wait at now: the change is then taken delay seconds later,
// not only once the clock has caught up again.
bool DelayPassed(DWORD& since, DWORD now, BYTE delay);
// The agent second from which the device's next answer takes a change seen once (a status or
// an alarm set waiting for its delay), or 0 when none waits.
DWORD ConfirmationFrom(const DECODER_STATE& state, BYTE delay);

// Takes a settled status into the record: the status bits and the message become the
// accepted ones, with the link status and the answer time of the moment. The device's state
// keeps the message for the link state to show while the link works.
void AcceptStatus(SM_DEV& dev, DECODER_STATE& state, BYTE bits, const char* message);
