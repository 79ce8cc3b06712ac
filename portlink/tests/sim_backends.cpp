// The backends of the test build of the library: an adapter in front of upssim's pseudo-
// terminal, named by PORTLINK_SIM_LINE. PORTLINK_SIM_ADAPTER says which one it plays: "hid1"
// (the kind-1 HID adapter, with its own packing of the reports) or "ftdi" (the FT230X).
#include "portlink/usb_backends.h"

#include "platform/serial_port.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

constexpr int KIND1_GROUP = 7;
constexpr std::uint8_t KIND1_FULL = 0x37;
constexpr int LINE_WRITE_MS = 1000;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool Plays(const char* adapter) {
    return Env("PORTLINK_SIM_ADAPTER") == adapter;
}

// The simulator's line, as the adapter's far side.
class Line {
  public:
    bool Open() {
        Close();
        fd = SerialOpen(Env("PORTLINK_SIM_LINE").c_str());
        if (fd >= 0 && !SerialConfigure(fd, SERIAL_SETTINGS{})) Close();
        return fd >= 0;
    }
    // Up to size bytes that arrive within the limit: the count, 0 or -1.
    int Read(std::uint8_t* buffer, int size, int limitMs) {
        if (fd < 0) return -1;
        int ready = SerialWaitInput(fd, limitMs);
        if (ready <= 0) return ready;
        return SerialRead(fd, buffer, static_cast<std::size_t>(size));
    }
    bool Write(const std::uint8_t* bytes, int size) {
        return fd >= 0 && SerialWrite(fd, bytes, static_cast<std::size_t>(size), LINE_WRITE_MS);
    }
    void Close() {
        if (fd >= 0) SerialClose(fd);
        fd = -1;
    }

  private:
    int fd = -1;
};

class SimHid final : public HidBackend {
  public:
    bool Enumerate(std::vector<HID_DEVICE_INFO>& devices) override {
        devices.clear();
        if (Plays("hid1")) devices.push_back({Env("PORTLINK_SIM_LINE"), 0x04B4, 0x5500, 1});
        return true;
    }
    bool Open(const std::string&) override { return line.Open(); }
    // An input report: the count of bytes in its first byte's low bits, then the bytes.
    int Read(std::uint8_t* report, int size, int limitMs) override {
        std::uint8_t bytes[KIND1_GROUP];
        int got = line.Read(bytes, std::min(size - 1, KIND1_GROUP), limitMs);
        if (got <= 0) return got;
        report[0] = static_cast<std::uint8_t>(0x30 + got);
        std::memcpy(report + 1, bytes, static_cast<std::size_t>(got));
        return size;
    }
    // An output report: report ID, then 37h and seven bytes, or 30h + n and n bytes.
    int Write(const std::uint8_t* report, int size) override {
        int count = report[1] == KIND1_FULL ? KIND1_GROUP : report[1] - 0x30;
        if (count < 0 || count > KIND1_GROUP || count + 2 > size) return USB_WRITE_FAILED;
        return line.Write(report + 2, count) ? size : USB_WRITE_FAILED;
    }
    int GetFeature(std::uint8_t*, int size) override { return size; }
    int SendFeature(const std::uint8_t*, int size) override { return size; }
    void Close() override { line.Close(); }
    // The simulator keeps up without the adapter's pace.
    void Pause(int) override {}

  private:
    Line line;
};

class SimFtdi final : public FtdiBackend {
  public:
    int Count() override { return Plays("ftdi") ? 1 : 0; }
    bool List(std::vector<FTDI_DEVICE_INFO>& devices) override {
        devices = {{0x04036015, "SIM00001", "FT230X Basic UART", false}};
        return true;
    }
    bool Open(int, bool) override { return line.Open(); }
    bool SetBaudRate(int) override { return true; }
    bool SetTimeouts(int readMs, int) override {
        readLimit = readMs;
        return true;
    }
    bool SetFlowControl(bool, std::uint8_t, std::uint8_t) override { return true; }
    bool SetDataCharacteristics(int, int, int) override { return true; }
    int Read(std::uint8_t* buffer, int size) override { return line.Read(buffer, size, readLimit); }
    int Write(const std::uint8_t* bytes, int size) override {
        return line.Write(bytes, size) ? size : USB_WRITE_FAILED;
    }
    void Close() override { line.Close(); }

  private:
    Line line;
    int readLimit = 0;
};

SimHid Hid;
SimFtdi Ftdi;
static_assert(std::is_trivially_destructible_v<SimHid> &&
              std::is_trivially_destructible_v<SimFtdi>);

} // namespace

USB_BACKENDS PortlinkBackends() {
    return {&Hid, &Ftdi};
}
