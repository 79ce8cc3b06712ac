// A USB serial adapter on an FTDI chip, used when no known HID adapter is present.
#pragma once

#include "portlink/usb_backends.h"

#include <cstdint>
#include <vector>

// Lists the devices: false when none is listed. A list whose details could not be read
// comes back empty but true.
bool FtdiList(std::vector<FTDI_DEVICE_INFO>& devices);
// The index to open: the FT230X adapter, else the first device no kernel driver holds; -1
// when every listed device is held.
int FtdiSelect(const std::vector<FTDI_DEVICE_INFO>& devices);
// Lists, chooses, opens and sets up the line: 0, 98 (nothing to open) or 6 (set-up failed).
int FtdiOpenAdapter();
bool FtdiDeviceOpen();
// Whether any FTDI device is still listed.
bool FtdiStillListed();
// Writes the frame: true when all of it went out.
bool FtdiSend(const std::uint8_t* frame, int length);
// One read of the reader thread.
void FtdiReadStep();
void FtdiCloseDevice();
