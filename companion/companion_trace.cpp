/*
 * Puts the companion's trace output behind one switch and writes its own lines to a log named
 * after the user.
 */
#include "companion/companion_trace.h"

#include "common/debug_print.h"
#include "common/text_format.h"

#include <cstdarg>
#include <pwd.h>
#include <unistd.h>

namespace {

bool Tracing = false;

} // namespace

void SetCompanionTracing(bool on) {
    Tracing = on;
    Debug.Console = on;
    Debug.Log = on;
    SetDebugLogName(DEBUG_LOG_AGENT);
}

const std::string& CompanionUser() {
    // Looked up once, on the first call; a uid without a passwd entry gives its number as the
    // name.
    static const std::string name = [] {
        const passwd* entry = ::getpwuid(::getuid());
        return std::string(entry ? entry->pw_name : std::to_string(::getuid()));
    }();
    return name;
}

void DebugPrintUser(const char* text) {
    if (!Tracing || !DebugLogReady() || !text) return;
    DebugLogAppend(CompanionLogName(CompanionUser()), text);
}

void DebugPrintUserf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    // The finished text goes on as plain data, so a percent sign in it is not read as a format
    // again.
    DebugPrintUser(text.c_str());
}
