// The FTDI backend of the shipped library, over libftdi1.
#pragma once

#include "portlink/usb_backends.h"

FtdiBackend& LibftdiBackend();
