/*
 * Small independent helpers with no state of their own: plain arithmetic on bytes and bits, a file
 * probe, a timed wait, and output to the trace or the terminal.
 */
#include "common/agent_utils.h"

#include "common/debug_print.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

std::uint16_t Swap16(std::uint16_t value) {
    // The shifts run in int, so 0x1234 gives 0x123412 and the cast drops the top byte, leaving
    // 0x3412.
    return static_cast<std::uint16_t>(value << 8 | value >> 8);
}

std::uint32_t Swap32(std::uint32_t value) {
    return value << 24 | (value & 0xFF00u) << 8 | (value >> 8 & 0xFF00u) | value >> 24;
}

int IsBigEndian() {
    const std::uint16_t probe = 0x1020;
    std::uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 0x10 ? 1 : 0;
}

void SwapDeviceData(int, void*) {}

// Bit 10 is bit 2 of byte 1. The array's length is not known here, so the caller must keep n
// inside it.
int TestBit(const std::uint8_t* bytes, int n) {
    if (!bytes) return 0;
    return bytes[n / 8] >> (n % 8) & 1;
}

void SetBit(std::uint8_t* bytes, int n, int on) {
    if (!bytes) return;
    auto mask = static_cast<std::uint8_t>(1u << (n % 8));
    if (on)
        bytes[n / 8] |= mask;
    else
        bytes[n / 8] &= static_cast<std::uint8_t>(~mask);
}

unsigned long GetFileLength(const char* path) {
    if (Debug.Level > 4) DebugPrintf("\n\rFile %s exist: ", path ? path : "");
    std::error_code ec;
    unsigned long length = 0;
    bool readable = path && std::ifstream(path).is_open();
    // The error code overload keeps file_size from throwing if the file vanishes after the open.
    // An empty file also returns 0, and only the trace tells it from an unreadable one.
    if (readable) length = static_cast<unsigned long>(std::filesystem::file_size(path, ec));
    if (!readable || ec) {
        if (Debug.Level > 4) DebugPrint("NO !!! ");
        return 0;
    }
    if (Debug.Level > 4) DebugPrintf("Yes - Length: %lu By", length);
    return length;
}

int WaitSeconds(int n) {
    // The steady clock keeps changes of the system time out of the result. Zero or negative n
    // returns 0 at once.
    auto start = std::chrono::steady_clock::now();
    if (n > 0) std::this_thread::sleep_for(std::chrono::seconds(n));
    auto waited = std::chrono::steady_clock::now() - start;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(waited).count());
}

void DebugBeep() {
    if (::isatty(STDOUT_FILENO)) {
        std::fputc('\a', stdout);
        std::fflush(stdout);
    }
}

void PrintLastError(int show) {
    // Copied before any output, because the calls below may change errno or the buffer strerror
    // returns.
    std::string text = std::strerror(errno);
    DebugPrintf("%s\n", text.c_str());
    if (show) std::fprintf(stderr, "Error: %s\n", text.c_str());
}
