// The device type a device's product code stands for.
#pragma once

#include "common/config/ini_structure.h"

enum DEVTYPE : BYTE {
    DEVTYPE_MORVA = 14,
    DEVTYPE_KELTA = 17,
    DEVTYPE_KAVOR = 21,
    DEVTYPE_CBX = 24,
    DEVTYPE_MORVA_LONG = 25,
    DEVTYPE_STS = 30,
    DEVTYPE_DBX = 31,
    DEVTYPE_NONE = 255,
};

// The type of a product code ([UPS_NN] Type); DEVTYPE_NONE for an unknown or short code.
// Case-sensitive.
DEVTYPE GetDeviceType(const char* code);
