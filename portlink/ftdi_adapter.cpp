/*
 * Picks one FTDI serial adapter, opens it and moves bytes both ways through the backend from
 * PortlinkBackends. FtdiOpenAdapter lists, selects, opens and sets up the line in that order.
 * After that FtdiSend writes frames, and each FtdiReadStep adds what came in to Portlink.Received.
 * The Open flag is shared by the functions and tells FtdiCloseDevice whether there is anything to
 * close.
 */
#include "portlink/ftdi_adapter.h"

#include "portlink/portlink_state.h"
#include "portlink/portlink_trace.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr std::uint32_t FT230X_ID = 0x04036015;
constexpr const char* FT230X_DESCRIPTION = "FT230X Basic UART";
constexpr int LINE_BAUD = 1200;
constexpr int WRITE_TIMEOUT_MS = 1000;
constexpr std::uint8_t XON = 0x11;
constexpr std::uint8_t XOFF = 0x13;

bool Open = false;

FtdiBackend& Ftdi() {
    return *PortlinkBackends().Ftdi;
}

// Both must match: a device with this ID but another description counts as any other device.
bool IsFt230x(const FTDI_DEVICE_INFO& d) {
    return d.ID == FT230X_ID && d.Description == FT230X_DESCRIPTION;
}

// The line as the adapter's devices speak it. A read waits one slice at most (not the
// adapter's 5 s), so that the reader sees a stop request soon.
bool SetUpLine() {
    auto& f = Ftdi();
    // Stops at the first setting the adapter refuses, which FtdiOpenAdapter reports as
    // INIT_SETUP_FAILED.
    return f.SetBaudRate(LINE_BAUD) && f.SetTimeouts(READ_SLICE_MS, WRITE_TIMEOUT_MS) &&
           f.SetFlowControl(false, XON, XOFF) && f.SetDataCharacteristics(8, 0, 0);
}

} // namespace

bool FtdiList(std::vector<FTDI_DEVICE_INFO>& devices) {
    devices.clear();
    int count = Ftdi().Count();
    if (count >= 0) Tracef("Number of devices is %ld\n", static_cast<long>(count));
    if (count <= 0) return false;
    if (!Ftdi().List(devices)) {
        // Drops whatever was filled in before the failure, so that FtdiSelect sees an empty list
        // and falls back to index 0.
        devices.clear();
        return true;
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const FTDI_DEVICE_INFO& d = devices[i];
        Tracef("Dev %d:\n", static_cast<int>(i));
        Tracef("  ID=0x%lx\n", static_cast<unsigned long>(d.ID));
        Tracef("  SerialNumber=%s\n", d.SerialNumber.c_str());
        Tracef("  Description=%s\n", d.Description.c_str());
    }
    return true;
}

// Two passes let the FT230X win from any position: with a free other device at 0 and the FT230X at
// 1, the result is 1. The first pass does not look at KernelDriver.
int FtdiSelect(const std::vector<FTDI_DEVICE_INFO>& devices) {
    for (std::size_t i = 0; i < devices.size(); ++i) {
        Tracef("\nFOUND Devices : Types = 0x%lx - Description=%s",
               static_cast<unsigned long>(devices[i].ID), devices[i].Description.c_str());
        if (IsFt230x(devices[i])) {
            Trace("\nFOUND");
            Tracef("\nFOUND Device at index = %d", static_cast<int>(i));
            return static_cast<int>(i);
        }
    }
    // Any other device is only taken when no kernel driver holds it: that may be someone's
    // serial console.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (!devices[i].KernelDriver) return static_cast<int>(i);
        Tracef("\nDevice at index %d is held by a kernel driver, skipped", static_cast<int>(i));
    }
    // Zero for an empty list means trying the first device, as FtdiList counted at least one but
    // could not read the details.
    return devices.empty() ? 0 : -1;
}

int FtdiOpenAdapter() {
    std::vector<FTDI_DEVICE_INFO> devices;
    if (!FtdiList(devices)) return INIT_NO_ADAPTER;
    int index = FtdiSelect(devices);
    if (index < 0) return INIT_NO_ADAPTER;
    // The test for an empty list has to come first, since index 0 would then point outside the
    // vector.
    bool exact = !devices.empty() && IsFt230x(devices[static_cast<std::size_t>(index)]);
    if (!Ftdi().Open(index, exact)) return INIT_NO_ADAPTER;
    // Set before the line is set up; otherwise FtdiCloseDevice would return early on failure and
    // leave the device open.
    Open = true;
    if (!SetUpLine()) {
        FtdiCloseDevice();
        return INIT_SETUP_FAILED;
    }
    Tracef("\nOpen Device at index = %d (%d)", index, static_cast<int>(devices.size()));
    return INIT_OK;
}

bool FtdiDeviceOpen() {
    return Open;
}

bool FtdiStillListed() {
    return Ftdi().Count() > 0;
}

bool FtdiSend(const std::uint8_t* frame, int length) {
    // Every byte goes, zeros included: binary frames carry them.
    int written = Ftdi().Write(frame, length);
    std::uint8_t f[5] = {};
    // Copies five bytes at most for the trace; a shorter frame shows zeros for the rest.
    std::memcpy(f, frame, static_cast<std::size_t>(std::min(length, 5)));
    Tracef("\nWrited:%li %X %X %X %X %X", static_cast<long>(written), f[0], f[1], f[2], f[3], f[4]);
    return written == length;
}

void FtdiReadStep() {
    std::uint8_t area[INPUT_AREA] = {};
    int size = Ftdi().Read(area, INPUT_AREA);
    if (size <= 0) {
        // Covers errors as well as silence: a failing read may return at once, and without the
        // pause the reader would spin.
        Ftdi().Pause(IDLE_PAUSE_MS);
        return;
    }
    int held = Portlink.Received.Append(area, size);
    TraceInput(area, size, held);
}

void FtdiCloseDevice() {
    // Makes a second call, or one without an open device, do nothing.
    if (!Open) return;
    Ftdi().Close();
    Open = false;
}
