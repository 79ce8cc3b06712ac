// How the editing programs store a typed text into a configuration field.
#pragma once

#include <QString>
#include <cstddef>

// Language slot of the message for a text that breaks the rule below.
inline constexpr int TEXT_RULE_MESSAGE = 554;

// False when the text holds a double quote, CR or LF: in an ini file the quote would end the
// value and a line break would start keys of its own.
bool StorableText(const QString& text);
// The text as zero-terminated UTF-8 in a field of size bytes, cut to size - 1 bytes at a
// character boundary, so no character is ever stored in part.
void StoreTextField(char* field, std::size_t size, const QString& text);
// A stored text as an edit shows it: the field's UTF-8 up to its first zero byte.
QString FieldText(const char* field, std::size_t size);
template <std::size_t N> QString FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}
