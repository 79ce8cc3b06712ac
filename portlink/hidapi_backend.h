// The HID backend of the shipped library, over hidapi's hidraw build.
#pragma once

#include "portlink/usb_backends.h"

HidBackend& HidapiBackend();
