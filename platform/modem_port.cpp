#include "platform/modem_port.h"

#include "platform/serial_port.h"

#include <cerrno>
#include <cstdlib>
#include <sys/ioctl.h>
#include <sys/stat.h>

ModemPortResult ModemPortOpen(const std::string& name) {
    ModemPortResult result;
    std::string path = SerialDevicePath(name);
    // Anything but a character device is refused before it is opened; the serial layer's
    // terminal claim refuses whatever takes its place in between.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISCHR(info.st_mode)) {
        result.Error = ModemPortError::NotCharDevice;
        return result;
    }
    int fd = SerialOpen(path.c_str());
    if (fd < 0) {
        result.Error = errno == ENOTTY ? ModemPortError::NotTerminal : ModemPortError::Open;
        result.SysError = errno;
        return result;
    }
    if (!SerialConfigure(fd, SERIAL_SETTINGS{})) {
        SerialClose(fd);
        result.Error = ModemPortError::NotTerminal;
        return result;
    }
    SerialRaiseModemLines(fd);
    result.Fd = fd;
    return result;
}

void ModemPortClose(int fd) {
    if (fd < 0) return;
    ioctl(fd, TIOCNXCL);
    SerialClose(fd);
}
