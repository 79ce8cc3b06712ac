// UTF-8 texts of the program and the UTF-16 units of the settings file.
#pragma once

#include <string>
#include <string_view>

// Malformed UTF-8 becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
// A lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);
