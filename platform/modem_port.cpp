#include "platform/modem_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

ModemPortError ApplyLineSettings(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return ModemPortError::NotTerminal;
    // Nobody else may open the line while the modem is in use.
    ioctl(fd, TIOCEXCL);
    cfmakeraw(&settings);
    settings.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) return ModemPortError::NotTerminal;
    // Raising the modem lines fails on a pseudo-terminal, which has none; that is no error.
    int lines = TIOCM_RTS | TIOCM_DTR;
    ioctl(fd, TIOCMBIS, &lines);
    return ModemPortError::None;
}

} // namespace

std::string ModemPortPath(const std::string& name) {
    if (name.size() > 3 && name.compare(0, 3, "COM") == 0 &&
        name.find_first_not_of("0123456789", 3) == std::string::npos) {
        long number = std::strtol(name.c_str() + 3, nullptr, 10);
        if (number >= 1) return "/dev/ttyS" + std::to_string(number - 1);
    }
    return name;
}

ModemPortResult ModemPortOpen(const std::string& name) {
    ModemPortResult result;
    int fd = open(ModemPortPath(name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.Error = ModemPortError::Open;
        result.SysError = errno;
        return result;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))
        result.Error = ModemPortError::NotCharDevice;
    else
        result.Error = ApplyLineSettings(fd);
    if (result.Error != ModemPortError::None) {
        close(fd);
        return result;
    }
    result.Fd = fd;
    return result;
}

int ModemPortWrite(int fd, const void* data, std::size_t size, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written > 0) {
            bytes += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) return errno;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ETIMEDOUT;
        pollfd entry{fd, POLLOUT, 0};
        poll(&entry, 1, static_cast<int>(left.count()));
    }
    return 0;
}

std::size_t ModemPortRead(int fd, void* data, std::size_t size) {
    ssize_t got = read(fd, data, size);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void ModemPortWaitInput(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, std::max(timeoutMs, 0)) > 0 && !(entry.revents & POLLIN))
        usleep(static_cast<useconds_t>(std::min(timeoutMs, 50)) * 1000); // a hung-up line
}

void ModemPortPurge(int fd) {
    tcflush(fd, TCIOFLUSH);
}

void ModemPortClose(int fd) {
    if (fd < 0) return;
    ioctl(fd, TIOCNXCL);
    close(fd);
}
