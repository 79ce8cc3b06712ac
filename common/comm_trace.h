// Traces of the bytes on a device line, for the serial polling thread only.
#pragma once

#include <cstdint>

enum TRACE_BYTE_MODE {
    TRACE_RECEIVED = 0,
    TRACE_SENT = 1,
    TRACE_FLUSH = 2,      // prints what is pending
    TRACE_FLUSH_MORE = 3, // the same, ending in " ..."
};

// Collects received and sent bytes and prints them 17 to a line ("<-%2.2X" received,
// "->%2.2X" sent, then "\n\r") at debug level 3 and above; a flush prints the pending bytes,
// possibly none. The buffer empties whatever the level.
void TraceByte(std::uint8_t byte, int mode);
// Flushes TraceByte, then at debug level 1 and above prints " mm\dd hh:mm:ss  text  \n".
void CommTrace(const char* text);
