/*
 * Sends trace text to the console and to a log file in the data folder. DebugPrintf formats and
 * hands over to DebugPrint, which checks the console and the log separately, so either can be on
 * without the other. The log needs both Debug.Log and the ready flag.
 */
#include "common/debug_print.h"

#include "common/text_format.h"

#include "common/folders.h"
#include "platform/file_access.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

DEBUG_STATE Debug;

namespace {

// Built on first use, so traces from other modules' start-up find it.
std::string& LogName() {
    static std::string name = DEBUG_LOG_AGENT;
    return name;
}
// Atomic because it may change while other threads trace; the log name has no such protection.
std::atomic<bool> LogReady{false};

int ToConsole(const char* text) {
    if (!Debug.Console) return 0;
    int written = static_cast<int>(std::fwrite(text, 1, std::strlen(text), stdout));
    // Flushed after each trace, so the text does not wait in the buffer if the program dies.
    std::fflush(stdout);
    return written;
}

} // namespace

std::string CompanionLogName(const std::string& user) {
    std::string name = "debugapp" + user + ".log";
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

void SetDebugLogName(const std::string& name) {
    LogName() = name;
}
const std::string& DebugLogName() {
    return LogName();
}

void SetDebugLogReady(bool ready) {
    LogReady = ready;
}
bool DebugLogReady() {
    return LogReady;
}

void DebugLogAppend(const std::string& name, const char* text) {
    std::size_t length = text ? std::strlen(text) : 0;
    if (length) AppendToFile(DataFolder() + name, text, length, DEBUG_LOG_MODE);
}

int DebugPrint(const char* text) {
    if (!text) return 0;
    int written = ToConsole(text);
    if (Debug.Log && LogReady) DebugLogAppend(LogName(), text);
    return written;
}

int DebugPrintMail(const char* text) {
    if (!text) return 0;
    int written = ToConsole(text);
    // Depends on neither Debug.Log nor the ready flag.
    DebugLogAppend(DEBUG_LOG_MAIL, text);
    return written;
}

int DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    // The finished text is written as data, so a '%' that came in through an argument is not
    // interpreted again.
    return DebugPrint(text.c_str());
}
