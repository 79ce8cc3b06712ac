// The device link's byte and communication traces, in one place: they forward to the
// agent's byte trace (TraceByte) and communication trace (CommTrace) once those exist; until
// then bytes are not traced and communication lines go to DebugPrint.
#pragma once

#include "common/debug_print.h"
#include "common/ini_structure.h"

enum LINK_TRACE_MODE { TRACE_RECEIVED = 0, TRACE_SENT = 1, TRACE_FLUSH = 2 };

inline void LinkTraceByte(BYTE, LINK_TRACE_MODE) {}

inline void LinkCommTrace(const char* text) {
    if (Debug.Level >= 1) DebugPrintf(" %s \n", text);
}
