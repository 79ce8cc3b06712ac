/*
 * Writes trace text to stdout, to the log file or to both, as the stored switches say. One mutex
 * guards switches, path and output, so texts from different threads do not mix. Tracef formats
 * first and hands the result to Trace, which takes the mutex.
 */
#include "portlink/portlink_trace.h"

#include "platform/file_access.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The agent's debug log is created this way when we are the first to write it.
constexpr unsigned LOG_MODE = 0640;
constexpr std::size_t LOG_PATH_MAX = 300;

std::mutex SwitchMutex;
bool Console = false;
bool Log = false;
std::string LogPath;

} // namespace

void SetTraceSwitches(bool console, bool log, const std::string& path) {
    std::lock_guard lock(SwitchMutex);
    Console = console;
    Log = log;
    // A path of 320 bytes loses its last 20.
    LogPath = path.substr(0, LOG_PATH_MAX);
}

bool ConsoleTrace() {
    std::lock_guard lock(SwitchMutex);
    return Console;
}

bool LogTrace() {
    std::lock_guard lock(SwitchMutex);
    return Log;
}

std::string TracePath() {
    std::lock_guard lock(SwitchMutex);
    return LogPath;
}

void Trace(const char* text) {
    std::size_t length = std::strlen(text);
    std::lock_guard lock(SwitchMutex);
    if (Console) {
        std::fwrite(text, 1, length, stdout);
        std::fflush(stdout);
    }
    // AppendToFile refuses a symbolic link in the log's place.
    if (Log && !LogPath.empty()) AppendToFile(LogPath, text, length, LOG_MODE);
}

void Tracef(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters and the closing zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Trace(text);
}

void TraceInput(const unsigned char* a, long size, int count) {
    // Both getters release the mutex before returning; Tracef can then lock it again without a
    // deadlock.
    if (ConsoleTrace() || !LogTrace()) return;
    Tracef("\n\r Input: %X %X %X %X %X %X %X %X %X %X - Size:%li - USB count:%i", a[0], a[1], a[2],
           a[3], a[4], a[5], a[6], a[7], a[8], a[9], size, count);
}
