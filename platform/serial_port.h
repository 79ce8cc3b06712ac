// A serial line over termios: open, line settings, modem lines, waiting, reading and writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Line settings in the codes the configuration stores: stop bits 0 = 1, 1 = 1.5, 2 = 2;
// parity 0 none, 1 odd, 2 even, 3 mark, 4 space.
struct SERIAL_SETTINGS {
    unsigned Baudrate = 9600;
    std::uint8_t Bits = 8;
    std::uint8_t Stop = 0;
    std::uint8_t Parity = 0;
};

// Opens the device for reading and writing, non-blocking, without making it the controlling
// terminal, and claims it exclusively (TIOCEXCL). Returns the descriptor, or -1 with errno.
// "COMn" (any case) names /dev/ttyS(n-1); anything else is a path used as it is.
std::string SerialDevicePath(const std::string& name);

int SerialOpen(const char* path);
// Raw mode with the given settings, no flow control, receiver on. False when the device
// refuses them or a value has no termios counterpart (1.5 stop bits are sent as 2).
bool SerialConfigure(int fd, const SERIAL_SETTINGS& settings);
// Raises RTS and DTR. Pseudo-terminals have no modem lines; failures are ignored.
void SerialRaiseModemLines(int fd);
// Discards both queues.
void SerialPurge(int fd);
// Waits until the output has gone out.
void SerialDrainOutput(int fd);
// Waits up to timeoutMs for input: 1 readable, 0 nothing yet, -1 error or hang-up.
int SerialWaitInput(int fd, int timeoutMs);
// A wake-up for a thread that waits for input with no time limit: its descriptor, or -1.
int SerialWakeOpen();
// Ends the waits on the wake-up, this one and every later one.
void SerialWake(int wake);
void SerialWakeClose(int wake);
// Waits for input until the wake-up is given (a negative wake: at most timeoutMs): 1 readable,
// 0 woken or nothing yet, -1 error or hang-up.
int SerialWaitInputOrWake(int fd, int wake, int timeoutMs);
// Reads what is waiting, at most size bytes, without blocking: the count, 0 when nothing
// waits, -1 on error or hang-up.
int SerialRead(int fd, std::uint8_t* buffer, std::size_t size);
// Writes all bytes, waiting up to timeoutMs each time the line does not take more. False when
// the line fails or stays full.
bool SerialWrite(int fd, const std::uint8_t* bytes, std::size_t count, int timeoutMs);
void SerialClose(int fd);
