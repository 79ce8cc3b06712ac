/*
 * Checks texts for ini files and converts between QString and fixed-size UTF-8 fields.
 */
#include "gui/text_rule.h"

#include <QByteArray>
#include <cstring>

bool StorableText(const QString& text) {
    return !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n');
}

void StoreTextField(char* field, std::size_t size, const QString& text) {
    // Without this, size - 1 would wrap round to a huge length.
    if (size == 0) return;
    const QByteArray bytes = text.toUtf8();
    std::size_t length = std::min<std::size_t>(bytes.size(), size - 1);
    // Back off over continuation bytes (10xxxxxx) to the start of the cut character.
    if (length < static_cast<std::size_t>(bytes.size()))
        while (length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80) --length;
    std::memcpy(field, bytes.constData(), length);
    // At least one byte remains, so the field always ends in zero and no old bytes survive.
    std::memset(field + length, 0, size - length);
}

QString FieldText(const char* field, std::size_t size) {
    // A field without a zero byte is read to its full size and no further.
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, size)));
}
