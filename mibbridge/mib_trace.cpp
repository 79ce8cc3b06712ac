/*
 * Sends trace text to standard error, the log file or both, as two independent switches say;
 * formatted calls return before formatting anything while both are off.
 */
#include "mibbridge/mib_trace.h"

#include "common/debug_print.h"
#include "common/text_format.h"

#include <cstdarg>
#include <cstdio>

std::atomic<bool> TraceConsole{false};
std::atomic<bool> TraceLog{false};

void MibTrace(const char* text) {
    if (TraceConsole) std::fputs(text, stderr);
    if (TraceLog) DebugLogAppend(MIB_TRACE_FILE, text);
}

void MibTracef(const char* format, ...) {
    if (!TraceConsole && !TraceLog) return;
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    MibTrace(text.c_str());
}
