// Texts of fixed-size fields: those the viewer puts into a device record (version and system
// lines), and fields read as UTF-8 up to their end when they fill it.
#pragma once

#include "common/block/shared_memory_block.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <string_view>

// Stores text at byte at of the record, cut to size - 1 characters, the rest of the field 0.
inline void PutRecordText(SM_DEV& dev, std::size_t at, std::size_t size, std::string_view text) {
    char* field = reinterpret_cast<char*>(&dev) + at;
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// A field's text: up to its first 0, or all of it when it has none.
inline QString FieldString(const char* field, std::size_t size) {
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, size)));
}
