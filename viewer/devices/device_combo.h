// The combo boxes of the configured devices (command page, data-log page).
#pragma once

#include "common/block/shared_memory_block.h"

class QComboBox;

// Fills the combo with the configured devices, numbered as their entries; nothing chosen.
void FillDeviceCombo(QComboBox* combo);
// The device index of the chosen item, or SM_DEV_COUNT when none is chosen.
WORD ChosenDevice(const QComboBox* combo);
