// The GSM modem's line: its name and the checks before the serial layer takes it.
#pragma once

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

// Opens an existing character device through the serial layer, for exclusive use, at 9,600
// baud, 8 data bits, no parity, one stop bit, raw, no flow control, RTS and DTR raised.
ModemPortResult ModemPortOpen(const std::string& name);

// Gives up the exclusive claim, so the line can be opened again, and closes it.
void ModemPortClose(int fd);
