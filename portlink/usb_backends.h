// The seam between the library's logic and the USB stacks: one HID and one FTDI backend, each
// driving at most one open device. The shipped library uses hidapi and libftdi1; tests link
// backends of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// What the HID enumeration tells of one interface.
struct HID_DEVICE_INFO {
    std::string Path;
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::uint16_t Version = 0;
};

// Write results below 0.
constexpr int USB_WRITE_FAILED = -1;
constexpr int USB_WRITE_TIMED_OUT = -2;

// The backends live in static storage and are never destroyed (their destructors are trivial),
// so a reader that outlives the library's state never calls into a dead object.
class HidBackend {
  public:
    // The present HID interfaces; false when the enumeration failed.
    virtual bool Enumerate(std::vector<HID_DEVICE_INFO>& devices) = 0;
    virtual bool Open(const std::string& path) = 0;
    // One input report (without a report ID byte); 0 when none came within the limit, -1 on
    // an error.
    virtual int Read(std::uint8_t* report, int size, int limitMs) = 0;
    // One output report, byte 0 the report ID: bytes written or USB_WRITE_*.
    virtual int Write(const std::uint8_t* report, int size) = 0;
    // Feature reports, byte 0 the report ID: bytes moved, -1 on an error.
    virtual int GetFeature(std::uint8_t* report, int size) = 0;
    virtual int SendFeature(const std::uint8_t* report, int size) = 0;
    virtual void Close() = 0;
    // Frees what the USB stack holds; called at the final close, with no device open.
    virtual void Release() {}
    // The pause between reports and after a failed read.
    virtual void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  protected:
    ~HidBackend() = default;
};

// What the FTDI listing tells of one device.
struct FTDI_DEVICE_INFO {
    std::uint32_t ID = 0; // vendor ID in the high 16 bits, product ID in the low 16
    std::string SerialNumber;
    std::string Description;
    bool KernelDriver = false; // the kernel's serial driver holds it
};

class FtdiBackend {
  public:
    // The number of listed devices, or -1 when listing failed.
    virtual int Count() = 0;
    // The listed devices; false when their details could not be read.
    virtual bool List(std::vector<FTDI_DEVICE_INFO>& devices) = 0;
    // Opens the device of that index in the last list; detach allows taking it from the
    // kernel's serial driver.
    virtual bool Open(int index, bool detach) = 0;
    virtual bool SetBaudRate(int baud) = 0;
    virtual bool SetTimeouts(int readMs, int writeMs) = 0;
    virtual bool SetFlowControl(bool on, std::uint8_t xon, std::uint8_t xoff) = 0;
    virtual bool SetDataCharacteristics(int bits, int stopBits, int parity) = 0;
    // Bytes read (0 when none waited), -1 on an error.
    virtual int Read(std::uint8_t* buffer, int size) = 0;
    // Bytes written, or USB_WRITE_*.
    virtual int Write(const std::uint8_t* bytes, int size) = 0;
    virtual void Close() = 0;
    // Frees what the USB stack holds; called at the final close, with no device open.
    virtual void Release() {}
    // The reader's pause after a read that brought nothing.
    virtual void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  protected:
    ~FtdiBackend() = default;
};

struct USB_BACKENDS {
    HidBackend* Hid;
    FtdiBackend* Ftdi;
};
// The backends the library drives; each build of the library links one definition.
USB_BACKENDS PortlinkBackends();
