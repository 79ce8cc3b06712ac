// The text that an event's actions send: the job's message, or the event's default text when
// the job has none, with its $ macros filled in from the configuration, the block and the
// sensors.
#pragma once

#include "common/config/ini_structure.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

constexpr std::size_t EVENT_MESSAGE_SIZE = 500; // at most 499 bytes of text
// An event number that no device or group has: the text handed in is expanded as it stands.
constexpr int EVENT_FREE_TEXT = 0xFFFF;

// A fixed-width text field of the configuration or the block, up to its first NUL.
template <std::size_t N> std::string Field(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

// Bit s is set for every sensor s that reported in the latest sensor condition; the sensor
// conditions write it, $SENSORNAME reads it.
extern std::atomic<std::uint32_t> SensorAlarmMask;

// The job record of an event: of the device (below 32) by its family, or of the CBX table, or
// of the group (below 10) when there is no device. Null for an event without a job.
const INI_JOB* EventJob(int event, int device, int group, bool cbx);

// Fills text with the expanded message of the event of the device or, without a device, of
// the group; with prefix it starts with name and ": ". For an event number that the device or
// group does not have (EVENT_FREE_TEXT) text holds the free text to expand on entry. name is
// what $NAME stands for. Returns 1 when the message had text, else 0.
//
// A macro is a token from a '$' to the next blank or underscore (an ending underscore is
// dropped, a blank kept) or the end; a token that begins with a macro's name becomes its value
// whole, the later name of the table winning ("$SHUTTIME1" over "$SHUTTIME"); any other token
// stays as it is. The result is cut to 499 bytes, on a whole UTF-8 character.
int BuildEventMessage(std::string& text, const std::string& name, int event, bool prefix,
                      int device, int group, bool cbx);
