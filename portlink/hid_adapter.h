// USB HID adapters of three kinds, each packing serial bytes into reports its own way.
#pragma once

#include <cstdint>
#include <vector>

// One output report: its bytes (report ID first) and how many of them are written.
struct HID_REPORT {
    std::uint8_t Bytes[9] = {};
    int Size = 0;
};

// The reports that carry a frame on an adapter of that kind (0-2).
std::vector<HID_REPORT> HidReports(int kind, const std::uint8_t* frame, int length);

// Looks through the present HID interfaces and opens the first known adapter. True when one
// is open or none is present; false when the enumeration failed.
bool HidSearch();
// The kind of the open adapter, or -1 when none is open.
int HidKnownKind();
// Whether the open adapter is still listed as a known adapter.
bool HidStillAttached();
void HidCloseDevice();
bool HidDeviceOpen();
// Sends the frame as reports of the open adapter's kind: true when every report went out.
bool HidSend(const std::uint8_t* frame, int length);
// One read of the reader thread: an input report's bytes go to the receive buffer.
void HidReadStep();
