/*
 * Carries a device status from first sighting to acceptance. The time a change was first seen is
 * tested by DelayPassed and turned into a due second by ConfirmationFrom, so the two must keep the
 * same delay rule. AcceptStatus then commits the settled bits and message to the record.
 */
#include "agent/link/decoder_state.h"

#include <cstdio>
#include <cstring>

void CopyText(char* field, std::size_t size, const char* text) {
    std::memset(field, 0, size);
    if (size == 0 || !text) return;
    std::memcpy(field, text, strnlen(text, size - 1));
}

const char* StatusTextEntry(int entry) {
    return entry >= 0 && entry < STATUS_TEXTS ? StatusTexts[entry] : "";
}

void OnBatteryMessage(WORD runtime, char* message, std::size_t size) {
    if (runtime == VALUE_NOT_AVAILABLE) {
        std::snprintf(message, size, "%s", StatusTextEntry(STATE_TEXT_ON_BATTERY));
        return;
    }
    std::snprintf(message, size, "%s %s %u %s", StatusTextEntry(STATE_TEXT_ON_BATTERY),
                  StatusTextEntry(STATE_TEXT_AUTONOMY), unsigned{runtime},
                  StatusTextEntry(STATE_TEXT_MINUTES));
}

bool DelayPassed(DWORD& since, DWORD now, BYTE delay) {
    if (now < since) since = now;
    // Strictly greater, in whole seconds: since 100 with delay 5 first passes at 106.
    return delay == 0 || static_cast<long long>(now) - static_cast<long long>(since) > delay;
}

DWORD ConfirmationFrom(const DECODER_STATE& state, BYTE delay) {
    DWORD from = 0;
    for (DWORD since : {state.PendingSince, state.StatePendingSince}) {
        if (since == 0) continue;
        // The + 1 mirrors the strict comparison in DelayPassed, so 100 and delay 5 give 106 here
        // too.
        DWORD due = delay == 0 ? since : since + delay + 1;
        if (from == 0 || due < from) from = due;
    }
    return from;
}

// CommStatus, CommText and the answer time must already be in the record, since they are copied
// here as the accepted ones.
void AcceptStatus(SM_DEV& dev, DECODER_STATE& state, BYTE bits, const char* message) {
    dev.PendingStatusBits = bits;
    CopyText(dev.CurrentStateText, message);
    CopyText(state.StateMessage, message);
    dev.StatusBits = dev.PendingStatusBits;
    std::memcpy(dev.StateText, dev.CurrentStateText, sizeof dev.StateText);
    dev.Status = dev.CommStatus;
    std::memcpy(dev.StatusText, dev.CommText, sizeof dev.StatusText);
    dev.StatusTime = dev.AnswerTime;
    std::memcpy(dev.StatusTimeText, dev.AnswerTimeText, sizeof dev.StatusTimeText);
}
