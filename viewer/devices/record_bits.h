// Bytes and bits of a device record by offset, as the screens name them (byte.bit: 416.1 is
// bit 1 of the byte at offset 416).
#pragma once

#include "common/block/shared_memory_block.h"

#include <cstring>

inline BYTE RecordByte(const SM_DEV& dev, std::size_t offset) {
    return reinterpret_cast<const BYTE*>(&dev)[offset];
}
inline bool RecordBit(const SM_DEV& dev, std::size_t offset, int bit) {
    return RecordByte(dev, offset) & (1u << bit);
}
