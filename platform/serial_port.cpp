/*
 * Drives a serial line through a non-blocking descriptor. A device name is turned into a path,
 * opened and configured; after that, reads return what is there, while writes and input waits use
 * poll to sleep until the line is ready. An eventfd can be polled beside the line, which lets
 * another thread end a wait that has no time limit. Reads and waits both report a hang-up as -1,
 * apart from the 0 that means nothing has come yet.
 */
#include "platform/serial_port.h"

#include <strings.h>

#include <cstdlib>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct SPEED {
    unsigned Rate;
    speed_t Code;
};

constexpr SPEED kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},   {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

// Matches exact rates only: 9600 is found, 9601 is refused rather than rounded.
bool SpeedCode(unsigned rate, speed_t& code) {
    for (const auto& speed : kSpeeds) {
        if (speed.Rate == rate) {
            code = speed.Code;
            return true;
        }
    }
    return false;
}

bool SizeFlag(std::uint8_t bits, tcflag_t& flag) {
    switch (bits) {
    case 5:
        flag = CS5;
        return true;
    case 6:
        flag = CS6;
        return true;
    case 7:
        flag = CS7;
        return true;
    case 8:
        flag = CS8;
        return true;
    default:
        return false;
    }
}

bool ParityFlags(std::uint8_t parity, tcflag_t& flags) {
    switch (parity) {
    case 0:
        flags = 0;
        return true;
    case 1:
        flags = PARENB | PARODD;
        return true;
    case 2:
        flags = PARENB;
        return true;
    case 3:
        // CMSPAR makes the parity bit constant: with PARODD it is always 1 (mark), without it
        // always 0 (space).
        flags = PARENB | CMSPAR | PARODD;
        return true;
    case 4:
        flags = PARENB | CMSPAR;
        return true;
    default:
        return false;
    }
}

bool WaitWritable(int fd, int timeoutMs) {
    pollfd p{fd, POLLOUT, 0};
    int n;
    // An interrupted poll starts again with the full timeout, so signals can stretch the wait.
    do n = poll(&p, 1, timeoutMs);
    while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLOUT);
}

} // namespace

std::string SerialDevicePath(const std::string& name) {
    // Needs at least one digit and nothing else after the prefix: "com3" becomes /dev/ttyS2, while
    // "COM", "COM3x" and, through the check below, "COM0" are returned unchanged.
    bool com = name.size() > 3 && strncasecmp(name.c_str(), "COM", 3) == 0 &&
               name.find_first_not_of("0123456789", 3) == std::string::npos;
    if (!com) return name;
    long number = std::strtol(name.c_str() + 3, nullptr, 10);
    if (number < 1) return name;
    return "/dev/ttyS" + std::to_string(number - 1);
}

int SerialOpen(const char* path) {
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (ioctl(fd, TIOCEXCL) != 0) {
        // close may change errno, which the caller reads after -1.
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool SerialConfigure(int fd, const SERIAL_SETTINGS& settings) {
    speed_t speed;
    tcflag_t size, parity;
    if (!SpeedCode(settings.Baudrate, speed) || !SizeFlag(settings.Bits, size) ||
        !ParityFlags(settings.Parity, parity) || settings.Stop > 2)
        return false;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    // Old bits are cleared before new ones are set. cfmakeraw leaves CS8, whose bits cover those
    // of CS7, so adding CS7 alone would keep 8 data bits.
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    // CLOCAL ignores the modem status lines, so the port works without a carrier signal.
    tio.c_cflag |= size | parity | CLOCAL | CREAD;
    if (settings.Stop != 0) tio.c_cflag |= CSTOPB;
    if (parity != 0) tio.c_iflag |= INPCK;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1; // with O_NONBLOCK: EAGAIN when nothing waits, 0 only at a hang-up
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return false;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

void SerialRaiseModemLines(int fd) {
    int lines = TIOCM_RTS | TIOCM_DTR;
    (void)ioctl(fd, TIOCMBIS, &lines);
}

void SerialPurge(int fd) {
    tcflush(fd, TCIOFLUSH);
}

void SerialDrainOutput(int fd) {
    tcdrain(fd);
}

int SerialWaitInput(int fd, int timeoutMs) {
    return SerialWaitInputOrWake(fd, -1, timeoutMs);
}

int SerialWakeOpen() {
    return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void SerialWake(int wake) {
    if (wake < 0) return;
    std::uint64_t one = 1;
    // The counter is never read back, so the eventfd stays readable and later waits end at once
    // too.
    while (write(wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void SerialWakeClose(int wake) {
    if (wake >= 0) close(wake);
}

int SerialWaitInputOrWake(int fd, int wake, int timeoutMs) {
    // A negative descriptor is left out by poll.
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    // With a wake-up the timeout is ignored and poll waits without limit.
    int n = poll(p, 2, wake >= 0 ? -1 : timeoutMs);
    if (n < 0) return errno == EINTR ? 0 : -1;
    // The wake-up is tested first, so it wins even when input is waiting.
    if (p[1].revents) return 0;
    if (n == 0) return 0;
    // Input is tested before hang-up, so bytes that arrived before the line dropped can still be
    // read.
    if (p[0].revents & POLLIN) return 1;
    return -1; // POLLHUP, POLLERR or POLLNVAL without data
}

int SerialRead(int fd, std::uint8_t* buffer, std::size_t size) {
    ssize_t n;
    do n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno == EAGAIN ? 0 : -1;
    // Nothing waiting gives EAGAIN (VMIN 1), so nothing read means the line hung up.
    return n == 0 && size > 0 ? -1 : static_cast<int>(n);
}

bool SerialWrite(int fd, const std::uint8_t* bytes, std::size_t count, int timeoutMs) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n > 0) {
            // A write may take only part: if 60 of 100 bytes go out, the loop continues with the
            // remaining 40.
            bytes += n;
            count -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!WaitWritable(fd, timeoutMs)) return false;
        } else {
            return false;
        }
    }
    return true;
}

void SerialClose(int fd) {
    if (fd >= 0) close(fd);
}
