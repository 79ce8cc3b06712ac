/*
 * Formats in two passes: the first only measures the text, the second writes it into a buffer of
 * that length plus the terminator.
 */
#include "common/text_format.h"

#include <cstdio>
#include <vector>

std::string FormatTextV(const char* format, va_list args) {
    va_list copy;
    // Measuring uses up the va_list it is given, so it gets a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return buffer.data();
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}
