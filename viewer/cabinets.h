// The cabinets of a CBX system as its [Mod_NN] entry names them.
#pragma once

#include "common/ini_structure.h"

// Device index (0-31) of cabinet 0-3 (A-D), or -1 when the entry names none: BPUIndex is a
// device number 1-32, anything else means no cabinet.
inline int CabinetDevice(const INI_MODULAR& system, int cabinet) {
    WORD number = system.BPUIndex[cabinet];
    return number >= 1 && number <= MAX_UPS ? number - 1 : -1;
}
