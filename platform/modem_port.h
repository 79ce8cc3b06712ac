// The GSM modem's serial line over termios: 9,600 baud, 8 data bits, no parity, one stop bit,
// raw, no hardware flow control, RTS and DTR raised.
#pragma once

#include <cstddef>
#include <string>

enum class ModemPortError {
    None,
    Open,          // the device could not be opened (SysError says why)
    NotCharDevice, // the path is not a character device
    NotTerminal,   // a character device without terminal settings
};

struct ModemPortResult {
    int Fd = -1;
    ModemPortError Error = ModemPortError::None;
    int SysError = 0;
};

// "COMn" names /dev/ttyS(n-1); anything else is a path used as it is.
std::string ModemPortPath(const std::string& name);

// Opens an existing character device for exclusive use and applies the line settings.
ModemPortResult ModemPortOpen(const std::string& name);

// Writes all bytes, waiting at most timeoutMs in all. 0, or an errno.
int ModemPortWrite(int fd, const void* data, std::size_t size, int timeoutMs);

// Reads what the line holds now, at most size bytes, without waiting.
std::size_t ModemPortRead(int fd, void* data, std::size_t size);

// Waits up to timeoutMs for input.
void ModemPortWaitInput(int fd, int timeoutMs);

// Drops what is waiting in both directions.
void ModemPortPurge(int fd);

void ModemPortClose(int fd);
