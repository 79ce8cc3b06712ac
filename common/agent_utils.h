// Small helpers of the agent's modules: byte order, bit arrays, a file-length probe, a
// seconds wait, a beep and the last-error printer.
#pragma once

#include <cstdint>

std::uint16_t Swap16(std::uint16_t value);
std::uint32_t Swap32(std::uint32_t value);
// 1 on a big-endian host, 0 on a little-endian one.
int IsBigEndian();
// Reserved hook for big-endian hosts; changes nothing.
void SwapDeviceData(int deviceType, void* image);

// Bit n (0-255) of a byte array: bit n % 8 of byte n / 8. A null array reads 0.
int TestBit(const std::uint8_t* bytes, int n);
// Sets (on non-zero) or clears bit n; a null array is left alone.
void SetBit(std::uint8_t* bytes, int n, int on);

// The length of the file in bytes, 0 when it cannot be opened; traced at debug level above 4.
unsigned long GetFileLength(const char* path);
// Waits until n seconds have passed; returns the whole seconds waited.
int WaitSeconds(int n);
// Rings the terminal bell when standard output is a terminal.
void DebugBeep();
// Traces the system's text for errno ("%s\n"); with show also writes "Error: text" on
// standard error, where a message box would have appeared.
void PrintLastError(int show);
