// Texts the viewer puts at fixed offsets of a device record (version and system lines).
#pragma once

#include "common/block/shared_memory_block.h"

#include <algorithm>
#include <cstring>
#include <string_view>

// Stores text at byte at of the record, cut to size - 1 characters, the rest of the field 0.
inline void PutRecordText(SM_DEV& dev, std::size_t at, std::size_t size, std::string_view text) {
    char* field = reinterpret_cast<char*>(&dev) + at;
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}
