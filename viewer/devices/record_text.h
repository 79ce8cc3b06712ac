// Texts of a device record and of fixed-size fields: those the viewer puts at fixed offsets
// (version and system lines), texts read from their fields, and numbers in tenths.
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

// The UTF-8 text at byte at of the record, ending at its NUL or at its field's end.
inline QString RecordText(const SM_DEV& dev, std::size_t at, std::size_t size) {
    return FieldString(reinterpret_cast<const char*>(&dev) + at, size);
}

// A value in tenths as a decimal without a trailing zero: 123 is "12.3", 120 is "12".
inline QString TenthsText(unsigned tenths) {
    QString whole = QString::number(tenths / 10);
    return tenths % 10 ? whole + "." + QString::number(tenths % 10) : whole;
}
