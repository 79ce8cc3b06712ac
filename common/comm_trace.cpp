/*
 * Gathers the bytes of a device line into one shared buffer and prints them as hexadecimal lines
 * at debug level 3. TraceByte is the entry for bytes and flushes and hands the buffer to
 * PrintPending when a line is full. CommTrace flushes first, so that its dated text comes after
 * the bytes that preceded it.
 */
#include "common/comm_trace.h"

#include "common/debug_print.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace {

constexpr int TRACE_LINE_BYTES = 17;

struct TRACED_BYTE {
    std::uint8_t Byte;
    bool Sent;
};

// The serial thread collects bytes while other threads may flush through CommTrace.
std::mutex PendingLock;
TRACED_BYTE Pending[TRACE_LINE_BYTES];
int PendingCount = 0;

// The caller must hold PendingLock, since this reads and resets the shared buffer.
void PrintPending(const char* tail) {
    std::string line;
    for (int i = 0; i < PendingCount; ++i) {
        char entry[8];
        std::snprintf(entry, sizeof entry, Pending[i].Sent ? "->%2.2X" : "<-%2.2X",
                      Pending[i].Byte);
        line += entry;
    }
    line += tail;
    line += "\n\r";
    PendingCount = 0;
    if (Debug.Level >= 3) DebugPrint(line.c_str());
}

} // namespace

void TraceByte(std::uint8_t byte, int mode) {
    std::lock_guard<std::mutex> lock(PendingLock);
    switch (mode) {
    case TRACE_RECEIVED:
    case TRACE_SENT:
        // The index stays in range because a full buffer is printed, and its count set back to 0,
        // before the lock is released.
        Pending[PendingCount++] = {byte, mode == TRACE_SENT};
        if (PendingCount == TRACE_LINE_BYTES) PrintPending("");
        break;
    case TRACE_FLUSH:
        PrintPending("");
        break;
    case TRACE_FLUSH_MORE:
        PrintPending(" ...");
        break;
    default:
        break;
    }
}

void CommTrace(const char* text) {
    // TraceByte takes PendingLock itself; the mutex is not recursive, so this must not run with
    // the lock held.
    TraceByte(0, TRACE_FLUSH);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%02d\\%02d", local.tm_mon + 1, local.tm_mday);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    std::string line = std::string(date) + " " + time + "  " + (text ? text : "") + " ";
    if (Debug.Level >= 1) DebugPrintf(" %s \n", line.c_str());
}
