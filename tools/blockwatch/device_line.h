// One device record of the shared-memory block as one line of text: index, name, link and
// state texts, the status word with the names of its bits, and the main measurements.
#pragma once

#include "common/block/shared_memory_block.h"

#include <string>

// "NN name | link | state | word XXXX NAMES | Vin ... Temp ..."; a measurement the device
// does not give (0xFFFF) reads "-".
std::string DeviceLine(int index, const SM_DEV& dev);
