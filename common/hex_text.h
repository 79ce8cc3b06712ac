// Bytes as upper-case hexadecimal text and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::string ToHex(std::string_view bytes);
// Nothing for an odd length or a character that is no hexadecimal digit (either case).
std::optional<std::string> FromHex(std::string_view text);
