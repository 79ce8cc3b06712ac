// The cabinets of a CBX system as its [Mod_NN] entry names them.
#pragma once

#include "common/block/shared_memory_block.h"
#include "common/config/ini_structure.h"

// Device index (0-31) of cabinet 0-3 (A-D), or -1 when the entry names none: BPUIndex is a
// device number 1-32, anything else means no cabinet.
inline int CabinetDevice(const INI_MODULAR& system, int cabinet) {
    WORD number = system.BPUIndex[cabinet];
    return number >= 1 && number <= MAX_UPS ? number - 1 : -1;
}

// A cabinet's record shows a working link (either its link or its device status is good):
// up to 200 a device communicates, above it not.
inline bool CabinetAnswers(const SM_DEV* dev) {
    return dev && (dev->CommStatus <= COMM_NO_DATA_LIMIT || dev->Status <= COMM_NO_DATA_LIMIT);
}

// The first cabinet entry (0-3) of a system record that carries letter; -1 when none does.
inline int CabinetWithLetter(const SM_DEV& dev, char letter) {
    for (int i = 0; i < 4; ++i)
        if (dev.CbxCabinet[i].Letter == letter) return i;
    return -1;
}
